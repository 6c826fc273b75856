#include "DeviceList.h"
#include "InputReaders.h"
#include "KCTamaEncoderRegistry.h"
#include "ProbeOptionTable.h"
#include "TextEncoding.h"

namespace probe_system {

const bool kHasDirectShow = false;

void ReadRegistryValue(const std::string& text, OptionTarget into)
{
    // Without an equals sign the name is the whole text, so an unknown name is reported before a
    // missing value.
    const std::size_t equals = text.find('=');
    const std::string name = text.substr(0, equals);
    if (!InputReaders::SameName(name, KCTamaEncoderRegistry::kGopSize) &&
        !InputReaders::SameName(name, KCTamaEncoderRegistry::kQuality)) {
        throw InputError("the plug-in reads GopSize and VideoQuality, not " +
                         TextEncoding::Quoted(name, TextEncoding::kShownBytes));
    }
    if (equals == std::string::npos) {
        throw InputError(TextEncoding::Quoted(text, TextEncoding::kShownBytes) + " has no value; NAME=VALUE");
    }
    // The upper bound is the largest DWORD, so the cast loses nothing.
    into.options.registry.emplace_back(
        name, static_cast<DWORD>(InputReaders::ReadInteger(text.substr(equals + 1), 0, 0xFFFFFFFFLL)));
}

void NameTheSimulatedCard(ProbeOptions& options, const std::string&)
{
    // Other device names stay as they are.
    if (options.device && SimulatedKind(*options.device)) {
        options.devicePath = InProcessPath(*options.device);
        options.device.reset();
    }
}

bool SimulatedCardAnswers(const ProbeOptions& options) { return !options.device; }

} // namespace probe_system
