// The simulated card's capture pin in Wine's filter graph: connected to the
// platform's sample grabber, it carries the card's format; a format change
// waits for the graph to stop, then connects again with the new type.
#include "ComPtr.h"
#include "MediaSubtypes.h"
#include "MediaType.h"
#include "Recorder.h"
#include "SimCapturePin.h"
#include "SimulatedCard.h"

#include <gtest/gtest.h>

#include <dshow.h>

// Only declared here: the definition of the class id has to come from a library given to the
// linker.
extern "C" const CLSID CLSID_SampleGrabber;

namespace {

// Hands each test a card whose pin is already connected to the grabber's input pin, both filters
// sitting in a fresh graph. SetUp stops at the first failed step, because each step uses what the
// one before created.
class CapturePinTest : public testing::Test {
protected:
    void SetUp() override
    {
        // SUCCEEDED rather than S_OK: COM answers S_FALSE when the thread is already initialised,
        // and that call too must be balanced by the CoUninitialize in TearDown.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(graph.Receive())),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(grabber.Receive())),
                  S_OK);
        ASSERT_EQ(graph->AddFilter(card.Filter(), L"Card"), S_OK);
        ASSERT_EQ(graph->AddFilter(grabber.Get(), L"Grabber"), S_OK);
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(grabber->EnumPins(pins.Receive()), S_OK);
        ASSERT_EQ(pins->Next(1, grabberIn.Receive(), nullptr), S_OK);
        // A null type leaves the pins to settle the format between them; the first test pins what
        // they settle on.
        ASSERT_EQ(card.Pin()->Connect(grabberIn.Get(), nullptr), S_OK);
    }

    void TearDown() override
    {
        // The pin, the grabber and the graph go before the count is read, since the graph and the
        // connection hold references to the card, and before CoUninitialize, after which COM
        // objects may no longer be used.
        grabberIn.Reset();
        grabber.Reset();
        graph.Reset();
        EXPECT_EQ(card.References(), 0u) << "the graph and the grabber let the card go";
        CoUninitialize();
    }

    // The connection's frame size, as the grabber sees it.
    std::pair<LONG, LONG> ConnectedSize()
    {
        AM_MEDIA_TYPE type{};
        EXPECT_EQ(grabberIn->ConnectionMediaType(&type), S_OK);
        // A copy of the header, taken while the format block is still there: FreeMediaType
        // releases the block that pbFormat points to.
        const BITMAPINFOHEADER header = reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
        FreeMediaType(type);
        return {header.biWidth, header.biHeight};
    }

    // Declared first and so destroyed last: the card outlives the pointers to the filters that
    // refer to it.
    SimulatedCard card;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> grabber;
    ComPtr<IPin> grabberIn;
};

TEST_F(CapturePinTest, ConnectsWithTheCardsFormatAndStreamConfigSaysIt)
{
    EXPECT_EQ(ConnectedSize(), std::make_pair(LONG{704}, LONG{480}));
    EXPECT_EQ(card.Pin()->Connect(grabberIn.Get(), nullptr), VFW_E_ALREADY_CONNECTED);
    AM_MEDIA_TYPE* format = nullptr;
    ASSERT_EQ(card.Pin()->GetFormat(&format), S_OK);
    EXPECT_EQ(format->subtype, MEDIASUBTYPE_RGB32);
    // In units of 100 ns: 10,000,000 / 29.97 gives 333667.
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(format->pbFormat)->AvgTimePerFrame, 333667);
    // GetFormat hands over two allocations: the format block, freed here, and the structure
    // itself, freed on the next line.
    FreeMediaType(*format);
    CoTaskMemFree(format);
}

TEST_F(CapturePinTest, FormatChangeWaitsForTheGraphToStop)
{
    auto control = ComPtr<IMediaControl>::Query(graph.Get(), IID_IMediaControl);
    ASSERT_TRUE(control);
    Recorder recorder;
    const auto driver =
        ComPtr<ICaptureCardControl>::Query(recorder.StandIn(card.Filter()).Get(), IID_ICaptureCardControl);
    ASSERT_TRUE(driver);
    // Selects mode 2 but changes nothing yet: the card stays 704 wide until an ApplyFormat
    // succeeds.
    driver->SetFrameSize(2, 0, 0);

    // Nothing downstream of the grabber waits for a frame: S_OK.
    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_EQ(driver->ApplyFormat(0, 0), VFW_E_NOT_STOPPED);
    EXPECT_EQ(card.Format().width, 704) << "the card keeps what it streams";
    ASSERT_EQ(control->Stop(), S_OK);

    EXPECT_EQ(driver->ApplyFormat(0, 0), S_OK);
    EXPECT_EQ(card.Format().width, 352);
    EXPECT_EQ(ConnectedSize(), std::make_pair(LONG{352}, LONG{240})) << "connected again with the new type";
    const std::vector<std::string> calls = CallLines(recorder.Calls());
    // Stops here on a shorter record, where size() - 2 would wrap round to a huge index.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.back(), "control.ApplyFormat(0, 0)");
    // 0x80040224 is VFW_E_NOT_STOPPED, from the call made while the graph ran. The later success
    // is recorded without an arrow.
    EXPECT_EQ(calls[calls.size() - 2], "control.ApplyFormat(0, 0) -> 0x80040224") << "the refusal is in the record";
}

TEST_F(CapturePinTest, StateChangesAreSOkAndAPausedCardCannotCue)
{
    IBaseFilter* filter = card.Filter();
    EXPECT_EQ(filter->Pause(), S_OK);
    FILTER_STATE state = State_Stopped;
    // A success code, not an error: a live source has no frame to show while paused. The state is
    // filled in all the same.
    EXPECT_EQ(filter->GetState(0, &state), VFW_S_CANT_CUE);
    EXPECT_EQ(state, State_Paused);
    EXPECT_EQ(filter->Run(0), S_OK);
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    EXPECT_EQ(filter->Stop(), S_OK);
    EXPECT_EQ(filter->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Stopped);
}

// Only a whole type the pin delivers; what Connect takes with parts left
// open is not an answer to QueryAccept.
TEST_F(CapturePinTest, QueryAcceptTakesOnlyWholeTypesItDelivers)
{
    SimCapturePin& pin = *card.Pin();
    EXPECT_EQ(pin.QueryAccept(nullptr), E_POINTER);
    AM_MEDIA_TYPE zeros{};
    EXPECT_EQ(pin.QueryAccept(&zeros), S_FALSE);
    AM_MEDIA_TYPE video{};
    video.majortype = MEDIATYPE_Video;
    EXPECT_EQ(pin.QueryAccept(&video), S_FALSE);

    AM_MEDIA_TYPE* whole = nullptr;
    ASSERT_EQ(pin.GetFormat(&whole), S_OK);
    EXPECT_EQ(pin.QueryAccept(whole), S_OK);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(whole->pbFormat);
    // The height stays negative from here on, which the pin accepts, so it does not disturb the
    // cases that follow.
    info->bmiHeader.biHeight = -info->bmiHeader.biHeight;
    EXPECT_EQ(pin.QueryAccept(whole), S_OK) << "top-down, the same size";
    info->AvgTimePerFrame = 0;
    EXPECT_EQ(pin.QueryAccept(whole), S_OK) << "no rate given";
    // 400000 units of 100 ns are 40 ms, which is 25 frames a second; the card's own interval is
    // 333667.
    info->AvgTimePerFrame = 400000;
    EXPECT_EQ(pin.QueryAccept(whole), S_FALSE) << "25 frames a second where the card gives 29.97";
    // From here each case first puts back the field the previous one changed, so that a refusal
    // has a single cause.
    info->AvgTimePerFrame = 333667;
    info->bmiHeader.biWidth = 352;
    EXPECT_EQ(pin.QueryAccept(whole), S_FALSE) << "another size";
    info->bmiHeader.biWidth = 704;
    whole->subtype = MEDIASUBTYPE_MP4S;
    EXPECT_EQ(pin.QueryAccept(whole), S_FALSE) << "another subtype";
    whole->subtype = MEDIASUBTYPE_RGB32;
    whole->cbFormat = sizeof(VIDEOINFOHEADER) - 1;
    EXPECT_EQ(pin.QueryAccept(whole), S_FALSE) << "a format block too short";
    whole->cbFormat = sizeof(VIDEOINFOHEADER);
    whole->formattype = FORMAT_VideoInfo2;
    EXPECT_EQ(pin.QueryAccept(whole), S_FALSE) << "another format type";
    FreeMediaType(*whole);
    CoTaskMemFree(whole);
}

// A program's choice goes through the connection, and holds until the
// driver's next ApplyFormat.
TEST_F(CapturePinTest, AChosenSizeHoldsUntilTheDriversNextFormat)
{
    auto* config = static_cast<IAMStreamConfig*>(card.Pin());
    AM_MEDIA_TYPE* type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    // Entry 3 is the 176x112 type. The caller owns it and frees the block and the structure once
    // SetFormat has been called.
    ASSERT_EQ(config->GetStreamCaps(3, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(config->SetFormat(type), S_OK);
    FreeMediaType(*type);
    CoTaskMemFree(type);
    EXPECT_EQ(ConnectedSize(), std::make_pair(LONG{176}, LONG{112})) << "connected again with the choice";
    EXPECT_EQ(card.Format().width, 176);
    // No frame size was sent to the driver in this test, so applying returns the card to its
    // starting 704x480.
    EXPECT_EQ(card.Control()->ApplyFormat(0, 0), S_OK);
    EXPECT_EQ(ConnectedSize(), std::make_pair(LONG{704}, LONG{480})) << "the driver's calls again";
}

} // namespace
