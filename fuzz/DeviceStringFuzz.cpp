/*
 * Checks that a device string given to either card reaches the driver as exactly three parameter
 * calls. The expected numbers come from Read, a separate parse of the same text, and are compared
 * with the recorded calls, with the values the simulated card holds, and with the string the
 * configuration then reports. One World serves all inputs, so the card still holds the previous
 * input's values when the next arrives.
 */
#include "FuzzInput.h"
#include "FuzzTargets.h"

#include "KCTamaTamaroConfiguration.h"
#include "KCTamaVideoSourceTamaro.h"
#include "KCTamaVideoSourceTamaroDiligent.h"
#include "KCVsCaptureDevices.h"
#include "Recorder.h"
#include "SimulatedCard.h"

#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Both cards, built once: a device string changes nothing but the parameters.
struct World {
    World()
    {
        KCVsCaptureDevices::Register(kName, recorder.StandIn(card.Filter()).Get());
        sources[0] = std::make_unique<KCTamaVideoSourceTamaro>(kName);
        sources[1] = std::make_unique<KCTamaVideoSourceTamaroDiligent>(kName);
        for (auto& source : sources) {
            source->AddSourceFilter(nullptr);
        }
    }
    ~World()
    {
        // The sources go while their device is still registered; only then is the name withdrawn.
        for (auto& source : sources) {
            source.reset();
        }
        KCVsCaptureDevices::Unregister(kName);
    }

    static constexpr const char* kName = "Fuzzed Tamaro";
    SimulatedCard card;
    Recorder recorder;
    std::unique_ptr<KCTamaVideoSourceTamaro> sources[2];
};

// The zeros matter: once an extraction fails, the later ones leave their values untouched. "5 x 7"
// gives 5, 0, 0, and "99999999999 4" gives 2147483647, 0, 0, because an overflow stores the
// nearest limit and stops the stream.
struct Values {
    int v[3] = {0, 0, 0};
};

// The plain reading a device string is promised: formatted extraction from a
// string stream, in the classic locale.
Values Read(const std::string& text)
{
    Values values;
    std::istringstream in(text);
    // A new stream takes the global locale, whose digit grouping could change how a number is
    // read.
    in.imbue(std::locale::classic());
    in >> values.v[0] >> values.v[1] >> values.v[2];
    return values;
}

std::string Written(const Values& values)
{
    return std::to_string(values.v[0]) + ' ' + std::to_string(values.v[1]) + ' ' + std::to_string(values.v[2]);
}

} // namespace

void FuzzDeviceStrings(const std::uint8_t* data, std::size_t size)
{
    static World world;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (auto& source : world.sources) {
        auto* configuration = static_cast<KCTamaTamaroConfiguration*>(source->GetConfiguration());
        // Drops whatever was recorded before this point, so that the count of three below covers
        // SetDeviceString alone.
        world.recorder.Clear();
        configuration->SetDeviceString(text);
        const std::vector<std::string> calls = CallLines(world.recorder.Calls());
        if (text.empty()) {
            FUZZ_CHECK(calls.empty(), "an empty text reaches the card");
            // The card keeps its earlier values here, so there is nothing to compare them with.
            continue;
        }
        const Values expected = Read(text);
        FUZZ_CHECK(calls.size() == 3, text);
        const char* names[3] = {"control.SetParam1(", "control.SetParam2(", "control.SetParam3("};
        for (std::size_t i = 0; i < 3; ++i) {
            FUZZ_CHECK(calls[i] == names[i] + std::to_string(expected.v[i]) + ")", calls[i]);
            FUZZ_CHECK(world.card.Param(i) == expected.v[i], text);
        }

        // What the card now holds is written in the plain form and reads back the same.
        const std::string written = configuration->GetVideoSettings().deviceString;
        FUZZ_CHECK(written == Written(expected), written);
        const Values again = Read(written);
        for (int i = 0; i < 3; ++i) {
            FUZZ_CHECK(again.v[i] == expected.v[i], written);
        }
    }
}
