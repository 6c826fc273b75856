// The simulated card behaves as a driver would, and records what it is asked.
#include "SimulatedCard.h"
#include "ComPtr.h"
#include "MediaSubtypes.h"
#include "SimTrace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <uuids.h>

using testing::ElementsAre;

namespace {

// The returned pointer owns the reference that QueryInterface added and releases it when it goes
// out of scope. Both calls go into the card's record, so tests that check Calls() or References()
// must allow for them.
ComPtr<ICaptureCardControl> ControlOf(SimulatedCard& card)
{
    ComPtr<ICaptureCardControl> control;
    EXPECT_EQ(card.Filter()->QueryInterface(IID_ICaptureCardControl, reinterpret_cast<void**>(control.Receive())),
              S_OK);
    return control;
}

TEST(SimulatedCardTest, KeepsWhatItIsSetUnlessTheCallFails)
{
    SimulatedCard card;
    auto control = ControlOf(card);
    control->SetRate(50.0);
    control->SetParam2(-7);
    card.SetResult(SimMethod::SetParam3, E_FAIL);
    control->SetParam3(9);
    double rate = 0;
    int second = 0;
    // Starts at 1 so that the 0 expected below proves GetParam3 wrote the card's unchanged value,
    // rather than leaving the variable alone.
    int third = 1;
    control->GetRate(&rate);
    control->GetParam2(&second);
    control->GetParam3(&third);
    EXPECT_EQ(rate, 50.0);
    EXPECT_EQ(second, -7);
    EXPECT_EQ(third, 0);
}

TEST(SimulatedCardTest, SilentMethodWritesNothingAndAnswersAsTold)
{
    SimulatedCard card;
    auto control = ControlOf(card);
    // Silence and SetResult are independent: the first stops the method writing its output, the
    // second picks what it returns. The -5.0 below is a marker that must survive the call.
    card.Silence(SimMethod::GetRate);
    card.SetResult(SimMethod::GetRate, S_FALSE);
    double rate = -5.0;
    EXPECT_EQ(control->GetRate(&rate), S_FALSE);
    EXPECT_EQ(rate, -5.0);
}

TEST(SimulatedCardTest, RecordsEveryCallInTheTraceForm)
{
    SimulatedCard card;
    {
        auto control = ControlOf(card);
        auto encoder = ComPtr<ICaptureCardEncoder>::Query(card.Filter(), IID_ICaptureCardEncoder);
        card.SetResult(SimMethod::SetGopSize, E_FAIL);
        control->SetSubtype(MEDIASUBTYPE_RGB32);
        control->SetSubtype(MEDIASUBTYPE_MP4S);
        // A subtype without a known name is written out as a GUID, with the first two of its eight
        // trailing bytes forming the fourth group.
        control->SetSubtype(GUID{0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}});
        control->SetRate(59.94);
        control->SetFrameSize(4, 704, 480);
        encoder->SetGopSize(4294967295u);
        // Returns E_NOTIMPL without any SetResult, and the call is recorded all the same.
        control->Unused7();
    }
    EXPECT_THAT(card.Calls(),
                ElementsAre("filter.QueryInterface(ICaptureCardControl)", "filter.QueryInterface(ICaptureCardEncoder)",
                            "control.SetSubtype(MEDIASUBTYPE_RGB32)", "control.SetSubtype(MEDIASUBTYPE_MP4S)",
                            "control.SetSubtype({0123ABCD-4567-89EF-FEDC-BA9876543210})", "control.SetRate(59.94)",
                            "control.SetFrameSize(4, 704, 480)", "encoder.SetGopSize(4294967295) -> 0x80004005 E_FAIL",
                            "control.Unused7() -> 0x80004001 E_NOTIMPL", "encoder.Release()", "control.Release()"));
    EXPECT_EQ(card.References(), 0u);
}

TEST(SimulatedCardTest, WithheldInterfaceIsRefusedWithNull)
{
    SimulatedCard card;
    card.Withhold(SimInterface::Encoder);
    // Starts non-null so that the check below can tell a pointer set to null from one left
    // untouched. COM requires a failed QueryInterface to clear it.
    void* encoder = &card;
    EXPECT_EQ(card.Filter()->QueryInterface(IID_ICaptureCardEncoder, &encoder), E_NOINTERFACE);
    EXPECT_EQ(encoder, nullptr);
    EXPECT_EQ(card.References(), 0u);
    EXPECT_THAT(card.Calls(), ElementsAre("filter.QueryInterface(ICaptureCardEncoder) -> 0x80004002 E_NOINTERFACE"));
}

TEST(SimulatedCardTest, CountsReferencesAcrossItsInterfaces)
{
    SimulatedCard card;
    auto filter = ComPtr<IBaseFilter>::Share(card.Filter());
    {
        auto control = ControlOf(card);
        auto identity = ComPtr<IUnknown>::Query(control.Get(), IID_IUnknown);
        // COM identity rule: asking any interface of an object for IUnknown must give the same
        // pointer, so callers can compare objects by it.
        EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(card.Filter()));
        // One count covers all the interfaces: filter, control and identity each hold a reference.
        // Only the filter's is left after the scope.
        EXPECT_EQ(card.References(), 3u);
    }
    EXPECT_EQ(card.References(), 1u);
}

TEST(SimulatedCardTest, MethodsAreNamedForOptions)
{
    EXPECT_EQ(SimMethodNamed("SetGopSize"), SimMethod::SetGopSize);
    EXPECT_EQ(SimMethodNamed("QueryInterface"), SimMethod::QueryInterface);
    EXPECT_STREQ(SimMethodName(SimMethod::ApplyFormat), "ApplyFormat");
    // Letter case is ignored, but the whole name must match: a name one letter short gives
    // nullopt. So does Release, even though releases appear in the record.
    EXPECT_EQ(SimMethodNamed("setgopsize"), SimMethod::SetGopSize);
    EXPECT_EQ(SimMethodNamed("SetGopSiz"), std::nullopt);
    EXPECT_EQ(SimMethodNamed("Release"), std::nullopt);
}

} // namespace

namespace {

struct ResultCase {
    HRESULT result;
    // The text expected after the closing parenthesis, including its leading space; empty when the
    // result adds nothing.
    const char* written;
};

class TraceResultTest : public testing::TestWithParam<ResultCase> {};

TEST_P(TraceResultTest, NamesTheCommonCodes)
{
    // Only the result varies between cases. The nullopt means the call has no answer to show, so
    // no " = " part appears.
    const SimCall call{"encoder", "SetGopSize", {"10"}, std::nullopt, GetParam().result};
    EXPECT_EQ(call.Line(), std::string("encoder.SetGopSize(10)") + GetParam().written);
}

TEST(TraceLineTest, PutsTheAnswerBeforeTheResult)
{
    const SimCall call{"control", "GetRate", {}, "25", E_FAIL};
    EXPECT_EQ(call.Line(), "control.GetRate() = 25 -> 0x80004005 E_FAIL");
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ((SimCall{"control", "SetFrameSize", {"4", "704", "480"}, std::nullopt, S_OK}).Line(),
              "control.SetFrameSize(4, 704, 480)");
}

// Only S_OK is left out of the line. Other success codes, such as S_FALSE and 2, are written too,
// and a code without a known name appears as hex alone. The casts are needed because these
// constants are unsigned and don't fit the signed HRESULT, which braces would reject as narrowing.
INSTANTIATE_TEST_SUITE_P(Codes, TraceResultTest,
                         testing::Values(ResultCase{S_OK, ""}, ResultCase{S_FALSE, " -> 0x00000001 S_FALSE"},
                                         ResultCase{2, " -> 0x00000002"}, ResultCase{E_FAIL, " -> 0x80004005 E_FAIL"},
                                         ResultCase{static_cast<HRESULT>(0x80070057u), " -> 0x80070057 E_INVALIDARG"},
                                         ResultCase{static_cast<HRESULT>(0x8000FFFFu), " -> 0x8000FFFF E_UNEXPECTED"},
                                         ResultCase{static_cast<HRESULT>(0xC0041234u), " -> 0xC0041234"}));

} // namespace
