#include "DeviceList.h"
#include "KCTamaEncoderRegistry.h"
#include "ProbeOptionTable.h"
#include "TraceText.h"

namespace probe_system {

const bool kHasCapturePins = false;

void ReadRegistryValue(const std::string& text, OptionTarget into)
{
    const std::size_t equals = text.find('=');
    const std::string name = text.substr(0, equals);
    if (!TraceText::SameName(name, KCTamaEncoderRegistry::kGopSize) &&
        !TraceText::SameName(name, KCTamaEncoderRegistry::kQuality)) {
        throw TraceTextError("the plug-in reads GopSize and VideoQuality, not " +
                             TraceText::Quoted(name, TraceText::kShownBytes));
    }
    if (equals == std::string::npos) {
        throw TraceTextError(TraceText::Quoted(text, TraceText::kShownBytes) + " has no value; NAME=VALUE");
    }
    into.options.registry.emplace_back(
        name, static_cast<DWORD>(TraceText::ReadInteger(text.substr(equals + 1), 0, 0xFFFFFFFFLL)));
}

void NameTheSimulatedCard(ProbeOptions& options, const std::string&)
{
    if (options.device && SimulatedKind(*options.device)) {
        options.devicePath = InProcessPath(*options.device);
        options.device.reset();
    }
}

bool SimulatedCardAnswers(const ProbeOptions& options) { return !options.device; }

} // namespace probe_system
