// The one recorder of driver calls: what its stand-in records, and that a
// caller cannot tell the stand-in from the card but by the record.
#include "Recorder.h"
#include "ComPtr.h"
#include "DriverSlots.h"
#include "MediaSubtypes.h"
#include "SimulatedCard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <uuids.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// A card behind a stand-in, as the tools and tests put one in a host's way.
struct Wrapped {
    Wrapped() : standIn(recorder.StandIn(card.Filter())) {}

    template <class Interface>
    ComPtr<Interface> Query()
    {
        return ComPtr<Interface>::Query(standIn.Get());
    }
    std::vector<std::string> Calls() const { return CallLines(recorder.Calls()); }

    SimulatedCard card;
    Recorder recorder;
    ComPtr<IBaseFilter> standIn;
};

TEST(RecorderTest, RecordsEveryCardCallInTheTraceForm)
{
    Wrapped wrapped;
    {
        auto control = wrapped.Query<ICaptureCardControl>();
        auto encoder = wrapped.Query<ICaptureCardEncoder>();
        wrapped.card.SetResult(DriverMethod::SetGopSize, E_FAIL);
        wrapped.card.SetRate(25);
        control->SetSubtype(MEDIASUBTYPE_RGB32);
        control->SetSubtype(MEDIASUBTYPE_MP4S);
        control->SetSubtype(GUID{0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}});
        control->SetRate(59.94);
        double rate = -1;
        control->GetRate(&rate);
        control->SetFrameSize(4, 704, 480);
        encoder->SetGopSize(4294967295u);
        control->Unused7();
        encoder->Unused12();
    }
    EXPECT_THAT(wrapped.Calls(),
                ElementsAre("filter.QueryInterface(ICaptureCardControl)", "filter.QueryInterface(ICaptureCardEncoder)",
                            "control.SetSubtype(MEDIASUBTYPE_RGB32)", "control.SetSubtype(MEDIASUBTYPE_MP4S)",
                            "control.SetSubtype({0123ABCD-4567-89EF-FEDC-BA9876543210})", "control.SetRate(59.94)",
                            "control.GetRate() = 59.94", "control.SetFrameSize(4, 704, 480)",
                            "encoder.SetGopSize(4294967295) -> 0x80004005 E_FAIL",
                            "control.Unused7() -> 0x80004001 E_NOTIMPL", "encoder.Unused12() -> 0x80004001 E_NOTIMPL",
                            "encoder.Release()", "control.Release()"));
}

// A tracing device writes each call as it happens: the observer hears every
// call the record keeps, in its order, as it is recorded.
TEST(RecorderTest, TellsTheObserverOfEachCallAsItIsRecorded)
{
    Wrapped wrapped;
    std::vector<std::string> heard;
    wrapped.recorder.Observe([&heard](const DriverCall& call) { heard.push_back(CallLines({call}).front()); });
    auto control = wrapped.Query<ICaptureCardControl>();
    ASSERT_TRUE(control);
    EXPECT_EQ(heard.size(), 1u) << "heard as it happened, before the next call";
    double rate = 0;
    EXPECT_EQ(control->GetRate(&rate), S_OK);
    wrapped.card.SetResult(DriverMethod::SetParam2, E_FAIL);
    EXPECT_EQ(control->SetParam2(-7), E_FAIL);
    control.Reset();
    EXPECT_EQ(heard, wrapped.Calls());
    EXPECT_THAT(heard, ElementsAre("filter.QueryInterface(ICaptureCardControl)", "control.GetRate() = 29.97",
                                   "control.SetParam2(-7) -> 0x80004005 E_FAIL", "control.Release()"));
}

// A log holds calls as lines; read back, each is the call it was, its values
// typed as its slot takes them.
TEST(RecorderTest, EachCallsLineReadsBackAsTheCall)
{
    Wrapped wrapped;
    wrapped.card.SetResult(DriverMethod::SetGopSize, E_NOTIMPL);
    wrapped.card.SetResult(DriverMethod::GetParam2, static_cast<HRESULT>(0x80040200u));
    auto control = wrapped.Query<ICaptureCardControl>();
    auto encoder = wrapped.Query<ICaptureCardEncoder>();
    ASSERT_TRUE(control && encoder);
    double rate = 0;
    int param = 0;
    control->SetRate(1e-300);
    control->GetRate(&rate);
    control->SetFrameSize(4, -704, 2147483647);
    control->GetParam2(&param);
    control->SetSubtype(MEDIASUBTYPE_MP4S);
    const GUID other = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    control->SetSubtype(other);
    encoder->SetGopSize(4294967295u);
    void* none = nullptr;
    control->QueryInterface(other, &none);
    control.Reset();
    encoder.Reset();
    const std::vector<DriverCall> calls = wrapped.recorder.Calls();
    ASSERT_GE(calls.size(), 10u);
    for (const DriverCall& call : calls) {
        const std::optional<DriverCall> read = DriverCall::Read(call.Line());
        ASSERT_TRUE(read) << call.Line();
        EXPECT_EQ(read->Line(), call.Line());
        EXPECT_EQ(read->via, call.via);
        EXPECT_EQ(read->method, call.method);
        EXPECT_EQ(read->position, call.position);
        EXPECT_EQ(read->args, call.args) << call.Line();
        EXPECT_EQ(read->out, call.out) << call.Line();
        EXPECT_EQ(read->result, call.result) << call.Line();
    }
    for (const char* text :
         {"", "control.GetRate(", "camera.GetRate()", "control.Fly()", "control.SetRate(fast)", "control.SetRate(25",
          "control.GetRate() = 25 and more", "control.SetStandard(1)", "control.SetSubtype(MEDIASUBTYPE_YUY2)",
          "# filter released", "control.Unused2()", "encoder.SetGopSize(-1)", "control.GetRate() -> 0xZZ"}) {
        EXPECT_FALSE(DriverCall::Read(text)) << text;
    }
    EXPECT_EQ(DriverCall::Read("control.Unused7()")->position, 7);
}

TEST(RecorderTest, KeepsTheValuesAsTheyCrossedTheSlot)
{
    Wrapped wrapped;
    auto control = wrapped.Query<ICaptureCardControl>();
    wrapped.recorder.Clear();
    wrapped.card.Silence(DriverMethod::GetParam2);
    int value = 41;
    control->GetParam2(&value);
    control->SetStandard(1, 0);
    const std::vector<DriverCall> calls = wrapped.recorder.Take();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].via, DriverInterface::Control);
    EXPECT_EQ(calls[0].method, DriverMethod::GetParam2);
    EXPECT_EQ(calls[0].position, 11);
    EXPECT_THAT(calls[0].args, IsEmpty());
    ASSERT_TRUE(calls[0].out.has_value()) << "an unwritten out-value is what the caller got back";
    EXPECT_EQ(std::get<int>(*calls[0].out), 41);
    EXPECT_EQ(calls[1].method, DriverMethod::SetStandard);
    ASSERT_EQ(calls[1].args.size(), 2u);
    EXPECT_EQ(std::get<int>(calls[1].args[0]), 1);
    EXPECT_FALSE(calls[1].out.has_value());
    EXPECT_THAT(wrapped.recorder.Take(), IsEmpty()) << "taken once";
}

TEST(RecorderTest, HoldsOnTheCardJustWhatItsCallersHold)
{
    SimulatedCard card;
    Recorder recorder;
    {
        ComPtr<IBaseFilter> standIn = recorder.StandIn(card.Filter());
        EXPECT_EQ(card.References(), 1u);
        EXPECT_EQ(recorder.Outstanding(), 1u);
        EXPECT_EQ(recorder.Alive(), 1u);
        auto control = ComPtr<ICaptureCardControl>::Query(standIn.Get());
        auto again = control;
        EXPECT_EQ(card.References(), 3u);
        EXPECT_EQ(recorder.Outstanding(), 3u);
        // One identity: the stand-in's, never the card's own.
        auto identity = ComPtr<IUnknown>::Query(control.Get());
        EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(standIn.Get()));
        EXPECT_NE(identity.Get(), static_cast<IUnknown*>(card.Filter()));
        control.Reset();
        again.Reset();
        EXPECT_EQ(card.References(), 2u) << "the filter and the identity";
        // The face can be taken again after its last reference went.
        control = ComPtr<ICaptureCardControl>::Query(standIn.Get());
        EXPECT_EQ(control->SetParam1(3), S_OK);
        EXPECT_EQ(card.Param(0), 3);
    }
    EXPECT_EQ(recorder.Outstanding(), 0u) << "no caller holds the stand-in";
    EXPECT_EQ(recorder.Alive(), 0u) << "the stand-in went with its last reference";
    EXPECT_EQ(card.References(), 0u);
    EXPECT_THAT(CallLines(recorder.Take()),
                ElementsAre("filter.QueryInterface(ICaptureCardControl)", "control.AddRef()",
                            "control.QueryInterface({00000000-0000-0000-C000-000000000046})", "control.Release()",
                            "control.Release()", "filter.QueryInterface(ICaptureCardControl)", "control.SetParam1(3)",
                            "control.Release()"));
}

TEST(RecorderTest, RefusesWithNullAndKeepsTheDriversOwnAnswer)
{
    Wrapped wrapped;
    wrapped.card.Withhold(DriverInterface::Encoder);
    wrapped.card.ScribbleOnRefusal();
    void* object = &wrapped;
    EXPECT_EQ(wrapped.standIn->QueryInterface(IID_ICaptureCardEncoder, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr) << "the card's scribble is not handed on";
    // An interface of neither the filter nor the card: the card's own would
    // break the stand-in's identity. Asked of the filter, it is a graph's
    // business and not recorded; asked of a card face, it is.
    const IID other = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    object = &wrapped;
    EXPECT_EQ(wrapped.standIn->QueryInterface(other, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    auto control = wrapped.Query<ICaptureCardControl>();
    EXPECT_EQ(control->QueryInterface(other, &object), E_NOINTERFACE);
    EXPECT_EQ(wrapped.standIn->QueryInterface(IID_ICaptureCardControl, nullptr), E_POINTER);
    control.Reset();
    EXPECT_THAT(
        wrapped.Calls(),
        ElementsAre("filter.QueryInterface(ICaptureCardEncoder) -> 0x80004002 E_NOINTERFACE",
                    "filter.QueryInterface(ICaptureCardControl)",
                    "control.QueryInterface({11111111-2222-3333-4444-555555555555}) -> 0x80004002 E_NOINTERFACE",
                    "filter.QueryInterface(ICaptureCardControl) -> 0x80004003 E_POINTER", "control.Release()"));
    EXPECT_EQ(wrapped.card.References(), 1u) << "the test's own stand-in";
}

// A driver that says S_OK and hands out nothing: the caller gets the same.
TEST(RecorderTest, ADriverThatAnswersSOkWithNothingIsPassedOnAsItIs)
{
    Wrapped wrapped;
    // A silenced QueryInterface still answers S_OK but writes no pointer.
    wrapped.card.Silence(DriverMethod::QueryInterface);
    void* object = nullptr;
    EXPECT_EQ(wrapped.standIn->QueryInterface(IID_ICaptureCardControl, &object), S_OK);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(wrapped.recorder.Outstanding(), 1u);
    EXPECT_THAT(wrapped.Calls(), ElementsAre("filter.QueryInterface(ICaptureCardControl)"));
}

struct ResultCase {
    HRESULT result;
    // What follows the closing parenthesis, with its leading space. It is empty for S_OK.
    const char* written;
};

class TraceResultTest : public testing::TestWithParam<ResultCase> {};

TEST_P(TraceResultTest, NamesTheCommonCodes)
{
    // Built by hand, so only the writing of the line is tested, with no card or recorder. The
    // argument is a DWORD because that is the type SetGopSize takes.
    const DriverCall call{DriverInterface::Encoder, DriverMethod::SetGopSize, 14, {DWORD{10}}, {}, GetParam().result};
    EXPECT_EQ(call.Line(), std::string("encoder.SetGopSize(10)") + GetParam().written);
}

// Codes without a known name, such as 2 and 0xC0041234, get the hex alone, padded to eight digits.
// The casts are needed because these values do not fit a signed HRESULT, and braces do not allow
// narrowing.
INSTANTIATE_TEST_SUITE_P(Codes, TraceResultTest,
                         testing::Values(ResultCase{S_OK, ""}, ResultCase{S_FALSE, " -> 0x00000001 S_FALSE"},
                                         ResultCase{2, " -> 0x00000002"}, ResultCase{E_FAIL, " -> 0x80004005 E_FAIL"},
                                         ResultCase{static_cast<HRESULT>(0x80070057u), " -> 0x80070057 E_INVALIDARG"},
                                         ResultCase{static_cast<HRESULT>(0x8000FFFFu), " -> 0x8000FFFF E_UNEXPECTED"},
                                         ResultCase{static_cast<HRESULT>(0xC0041234u), " -> 0xC0041234"}));

TEST(TraceLineTest, PutsTheAnswerBeforeTheResult)
{
    // A whole number in a double is written without decimals, so 25.0 gives 25. A failed call
    // keeps its out-value in the line.
    const DriverCall call{DriverInterface::Control, DriverMethod::GetRate, 5, {}, DriverValue{25.0}, E_FAIL};
    EXPECT_EQ(call.Line(), "control.GetRate() = 25 -> 0x80004005 E_FAIL");
    // The 4 in the written name comes from the position, as the method value says only that it is
    // a placeholder.
    const DriverCall placeholder{DriverInterface::Encoder, DriverMethod::Unused, 4, {}, {}, E_NOTIMPL};
    EXPECT_EQ(placeholder.Line(), "encoder.Unused4() -> 0x80004001 E_NOTIMPL");
}

} // namespace
