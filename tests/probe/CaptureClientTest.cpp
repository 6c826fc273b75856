// A DirectShow program of the kind that captures from any card, against the
// registered simulated card: it finds the card in the system device
// enumerator, binds it, builds its graph with the platform's capture graph
// builder or by hand, picks a format through IAMStreamConfig, runs the graph
// and looks at what arrives, and takes each call's result as such programs
// do: S_OK is S_OK.
#include "CardIdentifiers.h"
#include "ComPtr.h"
#include "FramePixels.h"
#include "GrabbedFrames.h"
#include "ICaptureCardControl.h"
#include "KCVsCaptureDevices.h"
#include "MediaType.h"
#include "RegisteredServer.h"
#include "SystemObjects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dshow.h>
#include <qedit.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The capture device of the friendly name, bound as programs bind one.
ComPtr<IBaseFilter> Bind(const std::wstring& name)
{
    const auto enumerator = Make<ICreateDevEnum>(CLSID_SystemDeviceEnum, IID_ICreateDevEnum);
    ComPtr<IEnumMoniker> monikers;
    if (!enumerator ||
        enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Receive(), 0) != S_OK) {
        return {};
    }
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Receive(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> properties;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, properties.ReceiveVoid()))) {
            continue;
        }
        VARIANT friendly;
        VariantInit(&friendly);
        const bool named = SUCCEEDED(properties->Read(L"FriendlyName", &friendly, nullptr)) && friendly.vt == VT_BSTR &&
                           name == friendly.bstrVal;
        VariantClear(&friendly);
        ComPtr<IBaseFilter> filter;
        if (named && moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid()) == S_OK) {
            return filter;
        }
    }
    return {};
}

std::pair<LONG, LONG> SizeOf(const AM_MEDIA_TYPE& type)
{
    const BITMAPINFOHEADER& header = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    return {header.biWidth, header.biHeight};
}

// One card in a graph of its own, into a sample grabber and a null renderer.
// Without a renderer the grabber's output stays open, as a program that only
// takes the frames leaves it.
struct Capture {
    Capture(const std::wstring& name, bool rendered, bool keepBytes = false)
        : card(Bind(name)), graph(Make<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder)),
          grabber(Make<IBaseFilter>(CLSID_SampleGrabber, IID_IBaseFilter)),
          renderer(rendered ? Make<IBaseFilter>(CLSID_NullRenderer, IID_IBaseFilter) : ComPtr<IBaseFilter>()),
          arrivals(new GrabbedFrames(keepBytes))
    {
        if (!card || !graph || !grabber || (rendered && !renderer)) {
            return;
        }
        EXPECT_EQ(graph->AddFilter(card.Get(), name.c_str()), S_OK);
        EXPECT_EQ(graph->AddFilter(grabber.Get(), L"Sample Grabber"), S_OK);
        if (rendered) {
            EXPECT_EQ(graph->AddFilter(renderer.Get(), L"Null Renderer"), S_OK);
        }
        const auto grabbing = ComPtr<ISampleGrabber>::Query(grabber.Get(), IID_ISampleGrabber);
        EXPECT_EQ(grabbing->SetCallback(arrivals, 0), S_OK);
        control = ComPtr<IMediaControl>::Query(graph.Get(), IID_IMediaControl);
    }
    ~Capture()
    {
        if (control) {
            control->Stop();
        }
        if (const auto grabbing = ComPtr<ISampleGrabber>::Query(grabber.Get(), IID_ISampleGrabber)) {
            grabbing->SetCallback(nullptr, 0);
        }
        arrivals->Release();
    }

    // What the grabber was connected with.
    std::pair<LONG, LONG> ConnectedSize() const
    {
        const auto grabbing = ComPtr<ISampleGrabber>::Query(grabber.Get(), IID_ISampleGrabber);
        AM_MEDIA_TYPE type{};
        EXPECT_EQ(grabbing->GetConnectedMediaType(&type), S_OK);
        const auto size = SizeOf(type);
        CoTaskMemFree(type.pbFormat);
        return size;
    }

    ComPtr<IBaseFilter> card;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> grabber;
    ComPtr<IBaseFilter> renderer;
    GrabbedFrames* arrivals;
    ComPtr<IMediaControl> control;
};

void Wait(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

class CaptureClientTest : public RegisteredServerTest {};

TEST_F(CaptureClientTest, ChoosesASizeThroughTheCaptureGraphBuilderAndGetsIt)
{
    {
        Capture capture(L"Simulated Tamaro Davuvuri", true);
        ASSERT_TRUE(capture.card && capture.control);
        // The card under standard index 0, as the plug-in leaves it for a
        // standard 1 record.
        const auto driver = ComPtr<ICaptureCardControl>::Query(capture.card.Get(), IID_ICaptureCardControl);
        ASSERT_TRUE(driver);
        EXPECT_EQ(driver->SetStandard(0, 0), S_OK);
        EXPECT_EQ(driver->ApplyFormat(0, 0), S_OK);

        const auto builder = Make<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
        ASSERT_TRUE(builder);
        EXPECT_EQ(builder->SetFiltergraph(capture.graph.Get()), S_OK);
        ComPtr<IAMStreamConfig> config;
        ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, capture.card.Get(),
                                         IID_IAMStreamConfig, config.ReceiveVoid()),
                  S_OK);

        int count = 0;
        int size = 0;
        ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
        EXPECT_EQ(size, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
        std::vector<std::pair<LONG, LONG>> offered;
        AM_MEDIA_TYPE* chosen = nullptr;
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE* type = nullptr;
            VIDEO_STREAM_CONFIG_CAPS caps{};
            ASSERT_EQ(config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
            const GUID layouts[] = {MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY};
            EXPECT_EQ(type->subtype, layouts[i % 4]) << i;
            EXPECT_EQ(caps.MinFrameInterval, 398010) << "0.5 % faster than 25 frames a second";
            EXPECT_EQ(caps.MaxFrameInterval, 10000000) << "one frame a second";
            EXPECT_EQ(caps.MaxOutputSize.cx, SizeOf(*type).first);
            if (i % 4 == 0) {
                offered.push_back(SizeOf(*type));
            }
            if (SizeOf(*type) == std::make_pair(LONG{352}, LONG{288}) && type->subtype == MEDIASUBTYPE_RGB32) {
                chosen = type;
            } else {
                DeleteMediaType(type);
            }
        }
        EXPECT_EQ(count, 16) << "four layouts of each size";
        EXPECT_THAT(offered,
                    testing::ElementsAre(std::make_pair(LONG{704}, LONG{576}), std::make_pair(LONG{704}, LONG{288}),
                                         std::make_pair(LONG{352}, LONG{288}), std::make_pair(LONG{176}, LONG{144})));
        AM_MEDIA_TYPE* none = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        EXPECT_EQ(config->GetStreamCaps(count, &none, reinterpret_cast<BYTE*>(&caps)), S_FALSE);
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(config->SetFormat(chosen), S_OK);
        // A size the card has not got is refused.
        reinterpret_cast<VIDEOINFOHEADER*>(chosen->pbFormat)->bmiHeader.biWidth = 320;
        EXPECT_EQ(config->SetFormat(chosen), VFW_E_INVALIDMEDIATYPE);
        DeleteMediaType(chosen);
        AM_MEDIA_TYPE* current = nullptr;
        ASSERT_EQ(config->GetFormat(&current), S_OK);
        EXPECT_EQ(SizeOf(*current), std::make_pair(LONG{352}, LONG{288}));
        DeleteMediaType(current);

        EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, capture.card.Get(),
                                        capture.grabber.Get(), capture.renderer.Get()),
                  S_OK);
        EXPECT_EQ(capture.ConnectedSize(), std::make_pair(LONG{352}, LONG{288}));

        // Paused first. The graph's answer to that is its renderer's, which
        // waits for a first frame (S_FALSE under Wine); the card cannot cue and
        // says so, and the graph then runs without waiting for that frame.
        EXPECT_TRUE(SUCCEEDED(capture.control->Pause()));
        OAFilterState state = State_Stopped;
        EXPECT_EQ(capture.control->GetState(1000, &state), VFW_S_CANT_CUE) << "a live source cannot cue";
        EXPECT_EQ(state, State_Paused);
        EXPECT_EQ(capture.control->Run(), S_OK);
        Wait(0.6);
        EXPECT_EQ(capture.control->Pause(), S_OK);
        EXPECT_EQ(capture.control->GetState(1000, &state), VFW_S_CANT_CUE) << "a live source cannot cue";
        EXPECT_EQ(state, State_Paused);
        const std::size_t beforePause = capture.arrivals->Frames().size();
        Wait(0.2);
        EXPECT_EQ(capture.control->Run(), S_OK);
        Wait(0.6);
        EXPECT_EQ(capture.control->Stop(), S_OK);

        const std::vector<GrabbedFrames::Frame> samples = capture.arrivals->Frames();
        ASSERT_GT(beforePause, 2u);
        ASSERT_GT(samples.size(), beforePause + 2) << "frames after the pause too";
        for (std::size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(samples[i].size, 352 * 288 * 4) << i;
            if (i > 0) {
                EXPECT_GT(samples[i].start, samples[i - 1].start) << "time never goes back: sample " << i;
                EXPECT_EQ((samples[i].start - samples[i - 1].start) % 400000, 0) << i;
            }
        }
        EXPECT_GE(samples[beforePause].start - samples[beforePause - 1].start, 400000);
    }
    EXPECT_EQ(Server("DllCanUnloadNow"), S_OK) << "the program gave every reference back";
}

// Two cards, each in a graph built by hand: its one output pin to a sample
// grabber, whose output a program that only takes the frames leaves open. No
// filter there waits for a frame, so Run is S_OK from the start.
TEST_F(CaptureClientTest, TwoCardsStreamInOneProcess)
{
    {
        Capture tamaro(L"Simulated Tamaro", false);
        Capture davuvuri(L"Simulated Tamaro Davuvuri", false);
        for (Capture* capture : {&tamaro, &davuvuri}) {
            ASSERT_TRUE(capture->card && capture->control);
            ComPtr<IEnumPins> pins;
            ASSERT_EQ(capture->card->EnumPins(pins.Receive()), S_OK);
            ComPtr<IPin> output;
            ASSERT_EQ(pins->Next(1, output.Receive(), nullptr), S_OK);
            ComPtr<IPin> grabberIn;
            ASSERT_EQ(capture->grabber->FindPin(L"In", grabberIn.Receive()), S_OK);
            EXPECT_EQ(capture->graph->ConnectDirect(output.Get(), grabberIn.Get(), nullptr), S_OK);
        }
        EXPECT_EQ(tamaro.control->Run(), S_OK);
        EXPECT_EQ(davuvuri.control->Run(), S_OK);
        Wait(0.8);
        EXPECT_EQ(tamaro.control->Stop(), S_OK);
        EXPECT_EQ(davuvuri.control->Stop(), S_OK);
        for (Capture* capture : {&tamaro, &davuvuri}) {
            EXPECT_EQ(capture->ConnectedSize(), std::make_pair(LONG{704}, LONG{480}));
            EXPECT_GT(capture->arrivals->Frames().size(), 5u);
        }
    }
    EXPECT_EQ(Server("DllCanUnloadNow"), S_OK);
}

// A source filter says so.
TEST_F(CaptureClientTest, TheCardIsASourceFilter)
{
    const ComPtr<IBaseFilter> card = Bind(L"Simulated Tamaro");
    ASSERT_TRUE(card);
    const auto flags = ComPtr<IAMFilterMiscFlags>::Query(card.Get(), IID_IAMFilterMiscFlags);
    ASSERT_TRUE(flags);
    EXPECT_EQ(flags->GetMiscFlags(), static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_SOURCE));
}

// What a widely used capture library does with any card: it chooses a size
// through the capture pin's IAMStreamConfig, asking for 30 frames a second,
// sets its sample grabber to 24-bit RGB, and renders the preview stream
// through the capture graph builder. The card's preview pin connects to the
// grabber directly with RGB24 of that size; the capture pin streams at the
// same time, at 29.97, each frame stamped when captured.
TEST_F(CaptureClientTest, ALibraryWantingRgb24RendersThePreviewStreamBesideTheCapture)
{
    {
        Capture preview(L"Simulated Tamaro Davuvuri", true, true);
        ASSERT_TRUE(preview.card && preview.control);
        const auto builder = Make<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
        ASSERT_TRUE(builder);
        EXPECT_EQ(builder->SetFiltergraph(preview.graph.Get()), S_OK);
        ComPtr<IAMStreamConfig> config;
        ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, preview.card.Get(),
                                         IID_IAMStreamConfig, config.ReceiveVoid()),
                  S_OK);
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_EQ(config->GetStreamCaps(8, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
        const OwnedMediaType chosen(type);
        ASSERT_EQ(SizeOf(*chosen), std::make_pair(LONG{352}, LONG{240}));
        ASSERT_LE(caps.MinFrameInterval, 333333) << "30 fps is in the range a program checks first";
        reinterpret_cast<VIDEOINFOHEADER*>(chosen->pbFormat)->AvgTimePerFrame = 333333;
        EXPECT_EQ(config->SetFormat(chosen.get()), S_OK);
        ComPtr<IAMStreamConfig> none;
        EXPECT_TRUE(FAILED(builder->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, preview.card.Get(),
                                                  IID_IAMStreamConfig, none.ReceiveVoid())))
            << "a preview pin takes its size from the capture pin";

        const auto grabbing = ComPtr<ISampleGrabber>::Query(preview.grabber.Get(), IID_ISampleGrabber);
        AM_MEDIA_TYPE wanted{};
        wanted.majortype = MEDIATYPE_Video;
        wanted.subtype = MEDIASUBTYPE_RGB24;
        ASSERT_EQ(grabbing->SetMediaType(&wanted), S_OK);
        EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, preview.card.Get(),
                                        preview.grabber.Get(), preview.renderer.Get()),
                  S_OK);
        AM_MEDIA_TYPE connected{};
        ASSERT_EQ(grabbing->GetConnectedMediaType(&connected), S_OK);
        EXPECT_EQ(connected.subtype, MEDIASUBTYPE_RGB24);
        EXPECT_EQ(SizeOf(connected), std::make_pair(LONG{352}, LONG{240}));
        FreeMediaType(connected);
        ComPtr<IPin> previewPin;
        ASSERT_EQ(builder->FindPin(preview.card.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, FALSE, 0,
                                   previewPin.Receive()),
                  S_OK);
        ComPtr<IPin> grabberIn;
        ASSERT_EQ(preview.grabber->FindPin(L"In", grabberIn.Receive()), S_OK);
        ComPtr<IPin> upstream;
        ASSERT_EQ(grabberIn->ConnectedTo(upstream.Receive()), S_OK);
        EXPECT_EQ(upstream.Get(), previewPin.Get()) << "directly, with no Smart Tee between";

        // The capture stream into a grabber and null renderer of its own.
        const auto grabber = Make<IBaseFilter>(CLSID_SampleGrabber, IID_IBaseFilter);
        const auto renderer = Make<IBaseFilter>(CLSID_NullRenderer, IID_IBaseFilter);
        ASSERT_EQ(preview.graph->AddFilter(grabber.Get(), L"Capture Grabber"), S_OK);
        ASSERT_EQ(preview.graph->AddFilter(renderer.Get(), L"Capture Renderer"), S_OK);
        auto* captured = new GrabbedFrames;
        const auto capturing = ComPtr<ISampleGrabber>::Query(grabber.Get(), IID_ISampleGrabber);
        ASSERT_EQ(capturing->SetCallback(captured, 0), S_OK);
        EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, preview.card.Get(), grabber.Get(),
                                        renderer.Get()),
                  S_OK);

        EXPECT_TRUE(SUCCEEDED(preview.control->Run()));
        Wait(0.8);
        EXPECT_EQ(preview.control->Stop(), S_OK);
        capturing->SetCallback(nullptr, 0);
        const std::vector<GrabbedFrames::Frame> captures = captured->Frames();
        captured->Release();

        const std::vector<GrabbedFrames::Frame> previews = preview.arrivals->Frames();
        ASSERT_GE(previews.size(), 5u);
        SimFormat rgb24{352, 240, SimSubtype::Rgb24};
        std::vector<unsigned char> expected(rgb24.MaxSampleSize());
        for (const GrabbedFrames::Frame& frame : previews) {
            EXPECT_FALSE(frame.timed) << "preview samples carry no times";
            ASSERT_EQ(frame.bytes.size(), 352u * 240 * 3);
            rgb24.Fill(StripNumber(rgb24, frame.bytes.data()), expected.data());
            EXPECT_TRUE(frame.bytes == expected) << "the bars in place";
        }
        ASSERT_GE(captures.size(), 5u);
        EXPECT_GT(captures.front().start, 0) << "the first frame starts when it was captured, not at 0";
        for (std::size_t i = 0; i < captures.size(); ++i) {
            EXPECT_EQ(captures[i].size, 352 * 240 * 4) << i;
            EXPECT_EQ(captures[i].start, (captures[i].number + 1) * 333667) << "on the 29.97 grid: " << i;
            if (i > 0) {
                EXPECT_EQ(captures[i].start - captures[i - 1].start, 333667) << i;
            }
        }
    }
    EXPECT_EQ(Server("DllCanUnloadNow"), S_OK) << "the program gave every reference back";
}

// The host's own lookup of a source's device among the system's video
// capture devices: each registered card by its friendly name, and for a name
// no device has, nothing, once the enumerator has said it has no more.
TEST_F(CaptureClientTest, TheHostsLookupFindsEachCardByNameAndNoneForAnotherName)
{
    {
        const ComPtr<IBaseFilter> davuvuri = KCVsCaptureDevices::Find("Simulated Tamaro Davuvuri");
        ASSERT_TRUE(davuvuri);
        EXPECT_TRUE(ComPtr<IUnknown>::Query(davuvuri.Get(), kCardEncoderIid));
        const ComPtr<IBaseFilter> tamaro = KCVsCaptureDevices::Find("Simulated Tamaro");
        ASSERT_TRUE(tamaro);
        EXPECT_FALSE(ComPtr<IUnknown>::Query(tamaro.Get(), kCardEncoderIid)) << "the Tamaro card has no encoder";
        for (const char* none : {"Simulated Tamaro Davuvuri 2", "Simulated", ""}) {
            EXPECT_FALSE(KCVsCaptureDevices::Find(none)) << none;
        }
    }
    EXPECT_EQ(Server("DllCanUnloadNow"), S_OK);
}

} // namespace
