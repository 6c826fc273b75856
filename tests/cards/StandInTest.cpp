// The recorder's stand-in between the plug-in and a card must be invisible:
// the plug-in reads back the same and leaves the card as it leaves it
// without one, for cards that answer in every way a test can make them.
#include "CallText.h"
#include "KCTamaCardKinds.h"
#include "KCTamaVideoSourceTamaroDiligent.h"
#include "Record.h"
#include "RegisteredCard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace {

struct StandInCase {
    const char* name;
    int code;
    KCVsVideoSettings record;
    std::function<void(SimulatedCard&)> answers;
};

// What the plug-in read back and what the card was left holding.
struct Outcome {
    std::string readBack;
    int params[3];
    double rate;
    SimFormat format;
    // Counted after the source is destroyed and the device unregistered, so anything above zero
    // was left unreleased.
    ULONG references;
};

// Builds a new card and recorder on each call, so the second run can't see state left by the
// first.
Outcome Drive(const StandInCase& c, bool throughStandIn)
{
    SimulatedCard card;
    // The simulated card offers an encoder unless told otherwise, so it is withheld here for the
    // Tamaro type. The case's own answers are applied afterwards and come on top of this.
    if (c.code == kTamaroCard.typeCode) {
        card.Withhold(DriverInterface::Encoder);
    }
    c.answers(card);
    Recorder recorder;
    const std::string name = "Stand-in Card";
    // The only point where the two runs differ. From here on the source finds its filter by name
    // and takes the same steps either way.
    KCVsCaptureDevices::Register(name, throughStandIn ? recorder.StandIn(card.Filter()).Get() : card.Filter());
    Outcome outcome{};
    {
        // Lives in an inner scope so that its filter and configuration are released before the
        // card is examined below.
        std::unique_ptr<KCTamaVideoSourceTamaro> source = c.code == kDavuvuriCard.typeCode
                                                              ? std::make_unique<KCTamaVideoSourceTamaroDiligent>(name)
                                                              : std::make_unique<KCTamaVideoSourceTamaro>(name);
        source->AddSourceFilter(nullptr);
        KCVsSourceConfiguration* configuration = source->GetConfiguration();
        configuration->SetVideoSettings(c.record);
        const KCVsVideoSettings back = configuration->GetVideoSettings();
        // Four answers are joined into one text, so a single comparison covers them and a failure
        // prints them together.
        outcome.readBack = std::string(configuration->IsDeviceOk() ? "ok" : "not ok") + ", " +
                           CallText::Text(configuration->GetFrameRate()) + " fps, " +
                           std::to_string(configuration->GetMicrosPerFrame()) + " us, \"" + back.deviceString + "\"";
    }
    // Comes before the reference count is read, so the count describes the card after both the
    // source and the registration are gone.
    KCVsCaptureDevices::Unregister(name);
    for (std::size_t i = 0; i < 3; ++i) {
        outcome.params[i] = card.Param(i);
    }
    outcome.rate = card.Rate();
    outcome.format = card.Format();
    outcome.references = card.References();
    return outcome;
}

class StandInTest : public testing::TestWithParam<StandInCase> {};

TEST_P(StandInTest, IsInvisibleToThePlugIn)
{
    const Outcome direct = Drive(GetParam(), false);
    const Outcome traced = Drive(GetParam(), true);
    EXPECT_EQ(traced.readBack, direct.readBack);
    // EXPECT_EQ on two built-in arrays would compare their addresses, so the elements are compared
    // with std::equal.
    EXPECT_TRUE(std::equal(std::begin(traced.params), std::end(traced.params), direct.params));
    EXPECT_EQ(traced.rate, direct.rate);
    EXPECT_TRUE(traced.format == direct.format);
    // Both runs are held to zero and not merely to each other, because the same leak in both would
    // pass as equal.
    EXPECT_EQ(traced.references, 0u);
    EXPECT_EQ(direct.references, 0u);
}

// The cases range from a card that answers normally to ones that fail, lack an interface or report
// success without delivering anything. Each function runs before the card is registered, so the
// plug-in meets the changed answers from its first call.
INSTANTIATE_TEST_SUITE_P(
    Cards, StandInTest,
    testing::Values(StandInCase{"CompressedUnderStandardTwo", kDavuvuriCard.typeCode, Record(2, 0, true, "5 -3 120"),
                                [](SimulatedCard&) {}},
                    StandInCase{"DoubledRate", kTamaroCard.typeCode, Record(1, 3, false),
                                [](SimulatedCard& card) { card.SetRate(25); }},
                    StandInCase{"FailedGopSizeAndSilentParameter", kDavuvuriCard.typeCode, Record(1, 0, true, "1 2 3"),
                                [](SimulatedCard& card) {
                                    card.SetResult(DriverMethod::SetGopSize, E_FAIL);
                                    card.Silence(DriverMethod::GetParam2);
                                }},
                    StandInCase{"WithoutEncoder", kDavuvuriCard.typeCode, Record(2, 1, true),
                                [](SimulatedCard& card) { card.Withhold(DriverInterface::Encoder); }},
                    StandInCase{"WithoutControl", kDavuvuriCard.typeCode, Record(2, 2, false, "4 5 6"),
                                [](SimulatedCard& card) {
                                    card.Withhold(DriverInterface::Control);
                                    // With the control interface withheld, this status can reach
                                    // the plug-in only if something bypasses the missing
                                    // interface, and then the read-back would show it.
                                    card.SetResult(DriverMethod::GetStatus, S_FALSE);
                                }},
                    StandInCase{"RefusingAndScribbling", kDavuvuriCard.typeCode, Record(1, 0, false),
                                [](SimulatedCard& card) {
                                    card.SetResult(DriverMethod::QueryInterface, E_NOINTERFACE);
                                    card.ScribbleOnRefusal();
                                }},
                    StandInCase{"SOkWithNothing", kDavuvuriCard.typeCode, Record(1, 0, false),
                                [](SimulatedCard& card) { card.Silence(DriverMethod::QueryInterface); }}),
    [](const testing::TestParamInfo<StandInCase>& info) { return info.param.name; });

} // namespace
