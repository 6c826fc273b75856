// The Tamaro card: the order in which a record reaches the card, the media
// subtype and the frame size modes.
#include "CardFixture.h"
#include "KCTamaCardKinds.h"

#include <gmock/gmock.h>

#include <climits>

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

class TamaroTest : public CardTest {
protected:
    // Hides the fixture's Configure, so a test here passes no type code and gets the Tamaro type
    // back.
    KCTamaTamaroConfiguration* Configure() { return CardTest::Configure(kTamaroCard.typeCode); }
};

struct SequenceCase {
    const char* name;
    KCVsVideoSettings record;
    // The complete list in order: an extra or missing call fails the case just as a changed
    // argument does.
    Calls calls;
};

class TamaroSequenceTest : public TamaroTest, public testing::WithParamInterface<SequenceCase> {};

TEST_P(TamaroSequenceTest, RecordReachesTheCardInItsFixedOrder)
{
    Configure()->SetVideoSettings(GetParam().record);
    EXPECT_THAT(CardCalls(), ElementsAreArray(GetParam().calls));
}

// The first two numbers of a record are the standard and the frame size code: Record(2, 1, false)
// ends in SetStandard(1, 0) and SetFrameSize(2, 0, 0). Standards 0 and 3 bring no second
// SetStandard call. The string feeds the three parameters in turn, so "7" leaves the last two at
// 0, and without a string no parameter is sent.
INSTANTIATE_TEST_SUITE_P(
    Records, TamaroSequenceTest,
    testing::Values(
        SequenceCase{"StandardOne",
                     Record(1, 0, false, "5 -3 120"),
                     {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_RGB32)",
                      "control.SetStandard(0, 0)", "control.SetFrameSize(0, 0, 0)", "control.ApplyFormat(0, 0)",
                      "control.SetParam1(5)", "control.SetParam2(-3)", "control.SetParam3(120)"}},
        SequenceCase{"StandardTwo",
                     Record(2, 1, false),
                     {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_RGB32)",
                      "control.SetStandard(1, 0)", "control.SetFrameSize(2, 0, 0)", "control.ApplyFormat(0, 0)"}},
        SequenceCase{"StandardZero",
                     Record(0, 2, false),
                     {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_RGB32)",
                      "control.SetFrameSize(3, 0, 0)", "control.ApplyFormat(0, 0)"}},
        // The Tamaro card has no encoder: compression changes nothing.
        SequenceCase{"StandardThreeCompressed",
                     Record(3, 3, true, "7"),
                     {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_RGB32)",
                      "control.SetFrameSize(1, 0, 0)", "control.ApplyFormat(0, 0)", "control.SetParam1(7)",
                      "control.SetParam2(0)", "control.SetParam3(0)"}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

TEST_F(TamaroTest, FailuresDoNotStopTheSequence)
{
    // SetParam3 is left out, so it succeeds and its expected line below carries no failure; that
    // it is reached shows the sequence ran to its end.
    for (DriverMethod method : {DriverMethod::SetStandard, DriverMethod::SetSubtype, DriverMethod::SetFrameSize,
                                DriverMethod::ApplyFormat, DriverMethod::SetParam1, DriverMethod::SetParam2}) {
        device.card.SetResult(method, E_FAIL);
    }
    Configure()->SetVideoSettings(Record(1, 1, false, "1 2 3"));
    EXPECT_THAT(CardCalls(), ElementsAre("control.SetStandard(0, 0) -> 0x80004005 E_FAIL",
                                         "control.SetSubtype(MEDIASUBTYPE_RGB32) -> 0x80004005 E_FAIL",
                                         "control.SetStandard(0, 0) -> 0x80004005 E_FAIL",
                                         "control.SetFrameSize(2, 0, 0) -> 0x80004005 E_FAIL",
                                         "control.ApplyFormat(0, 0) -> 0x80004005 E_FAIL",
                                         "control.SetParam1(1) -> 0x80004005 E_FAIL",
                                         "control.SetParam2(2) -> 0x80004005 E_FAIL", "control.SetParam3(3)"));
}

TEST_F(TamaroTest, MediaSubtypeSucceedsForAnyNonNegativeResult)
{
    auto* configuration = Configure();
    const struct {
        HRESULT result;
        bool applied;
    } cases[] = {{S_OK, true}, {S_FALSE, true}, {E_FAIL, false}, {E_NOTIMPL, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        device.card.SetResult(DriverMethod::SetSubtype, c.result);
        // Without this, calls from the round before would still be counted and the check for a
        // single call would fail.
        device.recorder.Clear();
        // S_FALSE is 1 and so counts as applied, while the two E_ codes are negative as an
        // HRESULT.
        EXPECT_EQ(configuration->ApplyMediaSubtype(), c.applied);
        EXPECT_EQ(CardCalls().size(), 1u);
    }
}

TEST_F(TamaroTest, FrameSizeCodesMapToModesAndTheFormatDecides)
{
    auto* configuration = Configure();
    const struct {
        int frameSize;
        // Codes 1, 2 and 3 become modes 2, 3 and 1; every other code tried, negative or too large,
        // falls back to mode 0.
        int mode;
    } cases[] = {{0, 0}, {1, 2}, {2, 3}, {3, 1}, {4, 0}, {-1, 0}, {INT_MIN, 0}, {INT_MAX, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameSize);
        // Gives the configuration the frame size that ApplyFrameSize() uses below. The calls this
        // makes itself are cleared next, so only those of ApplyFrameSize() are compared.
        configuration->SetVideoSettings(Record(1, c.frameSize, false));
        device.recorder.Clear();
        device.card.SetResult(DriverMethod::ApplyFormat, E_NOTIMPL);
        // The answer is the result of ApplyFormat, passed on unchanged; the second round with
        // S_FALSE shows that success codes are not flattened to S_OK either.
        EXPECT_EQ(configuration->ApplyFrameSize(), E_NOTIMPL);
        EXPECT_THAT(CardCalls(), ElementsAre("control.SetFrameSize(" + std::to_string(c.mode) + ", 0, 0)",
                                             "control.ApplyFormat(0, 0) -> 0x80004001 E_NOTIMPL"));
        device.card.SetResult(DriverMethod::ApplyFormat, S_FALSE);
        EXPECT_EQ(configuration->ApplyFrameSize(), S_FALSE);
        // Restores success, so the next round's SetVideoSettings does not run with this round's
        // result.
        device.card.SetResult(DriverMethod::ApplyFormat, S_OK);
    }
}

} // namespace
