#include "DeviceList.h"
#include "InputReaders.h"
#include "KCTamaEncoderRegistry.h"
#include "ProbeError.h"
#include "ProbeOptionTable.h"
#include "TextEncoding.h"

namespace probe_system {

const bool kHasDirectShow = true;

void ReadRegistryValue(const std::string& text, OptionTarget)
{
    throw InputError("on Windows the plug-in reads the real registry; set the value with reg add \"HKLM\\" +
                     KCTamaEncoderRegistry::Key() + "\" /v " +
                     TextEncoding::Quoted(text.substr(0, text.find('=')), TextEncoding::kShownBytes) +
                     " /t REG_DWORD /d VALUE /f /reg:32");
}

void NameTheSimulatedCard(ProbeOptions& options, const std::string& card)
{
    const std::string inProcess = InProcessPath("");
    // rfind from position 0 matches only a prefix; the remainder must then name a simulated card.
    const std::optional<int> simulated = options.devicePath && options.devicePath->rfind(inProcess, 0) == 0
                                             ? SimulatedKind(options.devicePath->substr(inProcess.size()))
                                             : std::nullopt;
    if (!simulated) {
        return;
    }
    // A --card that agrees with the path passes.
    if (options.cardGiven && options.typeCode != *simulated) {
        throw ProbeUsageError("--card " + card + " is not the card of " + SimulatedName(*simulated));
    }
    options.typeCode = *simulated;
    options.cardGiven = true;
    // With the path cleared, SimulatedCardAnswers holds unless a name or index was also given.
    options.devicePath.reset();
}

bool SimulatedCardAnswers(const ProbeOptions& options)
{
    return !options.device && !options.deviceIndex && !options.devicePath;
}

} // namespace probe_system
