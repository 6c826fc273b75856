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
#include "ICaptureCardEncoder.h"
#include "KCVsCaptureDevices.h"
#include "MediaType.h"
#include "RegisteredServer.h"
#include "SimFormat.h"
#include "SystemObjects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dshow.h>
#include <qedit.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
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
        const auto grabbing = ComPtr<ISampleGrabber>::Query(grabber.Get());
        EXPECT_EQ(grabbing->SetCallback(arrivals, 0), S_OK);
        control = ComPtr<IMediaControl>::Query(graph.Get());
    }
    ~Capture()
    {
        if (control) {
            control->Stop();
        }
        if (const auto grabbing = ComPtr<ISampleGrabber>::Query(grabber.Get())) {
            grabbing->SetCallback(nullptr, 0);
        }
        arrivals->Release();
    }

    // The preview stream rendered through the builder into the grabber, set
    // to take the subtype alone, as a library that wants one sets it.
    HRESULT RenderPreviewAs(ICaptureGraphBuilder2& builder, const GUID& subtype)
    {
        AM_MEDIA_TYPE wanted{};
        wanted.majortype = MEDIATYPE_Video;
        wanted.subtype = subtype;
        EXPECT_EQ(ComPtr<ISampleGrabber>::Query(grabber.Get())->SetMediaType(&wanted), S_OK);
        return builder.RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, card.Get(), grabber.Get(), renderer.Get());
    }

    // What the grabber was connected with.
    std::pair<LONG, LONG> ConnectedSize() const
    {
        const auto grabbing = ComPtr<ISampleGrabber>::Query(grabber.Get());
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
        const auto driver = ComPtr<ICaptureCardControl>::Query(capture.card.Get());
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
            // Four layouts of each size, then MPEG-4 at each, the encoder's.
            const GUID layouts[] = {MEDIASUBTYPE_RGB32, MEDIASUBTYPE_RGB24, MEDIASUBTYPE_YUY2, MEDIASUBTYPE_UYVY};
            EXPECT_EQ(type->subtype, i < 16 ? layouts[i % 4] : kCardMp4s) << i;
            EXPECT_EQ(caps.MinFrameInterval, 398010) << "0.5 % faster than 25 frames a second";
            EXPECT_EQ(caps.MaxFrameInterval, 10000000) << "one frame a second";
            EXPECT_EQ(caps.MaxOutputSize.cx, SizeOf(*type).first);
            if (i < 16 && i % 4 == 0) {
                offered.push_back(SizeOf(*type));
            }
            if (SizeOf(*type) == std::make_pair(LONG{352}, LONG{288}) && type->subtype == MEDIASUBTYPE_RGB32) {
                chosen = type;
            } else {
                DeleteMediaType(type);
            }
        }
        EXPECT_EQ(count, 20) << "four layouts of each size, and MPEG-4 at each";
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
    const auto flags = ComPtr<IAMFilterMiscFlags>::Query(card.Get());
    ASSERT_TRUE(flags);
    EXPECT_EQ(flags->GetMiscFlags(), static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_SOURCE));
}

// What a widely used capture library does with a card whose preview pin it
// does not configure: it chooses a size through the capture pin's
// IAMStreamConfig, asking for 30 frames a second,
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

        EXPECT_EQ(preview.RenderPreviewAs(*builder.Get(), MEDIASUBTYPE_RGB24), S_OK);
        const auto grabbing = ComPtr<ISampleGrabber>::Query(preview.grabber.Get());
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
        const auto capturing = ComPtr<ISampleGrabber>::Query(grabber.Get());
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

// What a widely used vision library does with any card: it looks for
// IAMStreamConfig on the preview pin first, else on the capture pin; takes
// the type GetFormat gives and changes only its width, height, subtype and
// frame interval, leaving its image size stale; sets its sample grabber to
// RGB24, and renders the preview stream. The frames have the size asked, and
// their numbers step as the rate asks on the card's 29.97 grid.
struct LibraryCase {
    LONG width;
    LONG height;
    REFERENCE_TIME interval; // asked
    std::uint32_t step;      // of the frame numbers
};

class VisionLibraryTest : public CaptureClientTest,
                          public testing::WithParamInterface<std::tuple<const GUID*, LibraryCase>> {};

TEST_P(VisionLibraryTest, ThePreviewStreamHasTheSizeAndRateAsked)
{
    const auto& [category, c] = GetParam();
    {
        Capture capture(L"Simulated Tamaro Davuvuri", true, true);
        ASSERT_TRUE(capture.card && capture.control);
        const auto builder = Make<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
        ASSERT_EQ(builder->SetFiltergraph(capture.graph.Get()), S_OK);
        ComPtr<IAMStreamConfig> config;
        ASSERT_EQ(builder->FindInterface(category, &MEDIATYPE_Video, capture.card.Get(), IID_IAMStreamConfig,
                                         config.ReceiveVoid()),
                  S_OK);
        AM_MEDIA_TYPE* got = nullptr;
        ASSERT_EQ(config->GetFormat(&got), S_OK);
        const OwnedMediaType type(got);
        auto& video = *reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
        video.bmiHeader.biWidth = c.width;
        video.bmiHeader.biHeight = c.height;
        video.AvgTimePerFrame = c.interval;
        type->subtype = MEDIASUBTYPE_RGB24;
        EXPECT_EQ(config->SetFormat(type.get()), S_OK);

        ASSERT_EQ(capture.RenderPreviewAs(*builder.Get(), MEDIASUBTYPE_RGB24), S_OK);
        EXPECT_EQ(capture.ConnectedSize(), std::make_pair(c.width, c.height));
        EXPECT_TRUE(SUCCEEDED(capture.control->Run()));
        Wait(0.3 + 3.0 * c.step / 29.97);
        EXPECT_EQ(capture.control->Stop(), S_OK);

        const std::vector<GrabbedFrames::Frame> frames = capture.arrivals->Frames();
        ASSERT_GE(frames.size(), 3u);
        const SimFormat rgb24{c.width, c.height, SimSubtype::Rgb24};
        for (std::size_t i = 0; i < frames.size(); ++i) {
            ASSERT_EQ(frames[i].bytes.size(), rgb24.MaxSampleSize()) << i;
            if (i > 0) {
                EXPECT_EQ(StripNumber(rgb24, frames[i].bytes.data()),
                          StripNumber(rgb24, frames[i - 1].bytes.data()) + c.step)
                    << i;
            }
        }
    }
    EXPECT_EQ(Server("DllCanUnloadNow"), S_OK) << "the program gave every reference back";
}

INSTANTIATE_TEST_SUITE_P(
    SizesAndRates, VisionLibraryTest,
    testing::Combine(testing::Values(&PIN_CATEGORY_PREVIEW, &PIN_CATEGORY_CAPTURE),
                     testing::Values(LibraryCase{352, 240, 1000000, 3}, LibraryCase{704, 480, 333333, 1},
                                     LibraryCase{176, 112, 666667, 2}, LibraryCase{704, 240, 2000000, 6})));

// The checks that crashed the platform's conformance test for capture
// filters, on both registered devices: the capture graph builder finds
// IAMStreamConfig on each pin of its category, and every output pin answers
// IAMStreamConfig and IAMStreamControl; IAMDroppedFrames is the filter's,
// not a pin's, and its counts grow while the capture pin streams.
TEST_F(CaptureClientTest, EachPinIsConfigurableAndTheFilterCountsItsFrames)
{
    for (const wchar_t* name : {L"Simulated Tamaro", L"Simulated Tamaro Davuvuri"}) {
        Capture capture(name, true);
        ASSERT_TRUE(capture.card && capture.control);
        const auto builder = Make<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
        ASSERT_EQ(builder->SetFiltergraph(capture.graph.Get()), S_OK);
        for (const GUID* category : {&PIN_CATEGORY_PREVIEW, &PIN_CATEGORY_CAPTURE}) {
            ComPtr<IAMStreamConfig> config;
            EXPECT_EQ(builder->FindInterface(category, &MEDIATYPE_Video, capture.card.Get(), IID_IAMStreamConfig,
                                             config.ReceiveVoid()),
                      S_OK);
            ComPtr<IAMStreamControl> control;
            EXPECT_EQ(builder->FindInterface(category, &MEDIATYPE_Video, capture.card.Get(), IID_IAMStreamControl,
                                             control.ReceiveVoid()),
                      S_OK);
            ComPtr<IPin> pin;
            ASSERT_EQ(builder->FindPin(capture.card.Get(), PINDIR_OUTPUT, category, &MEDIATYPE_Video, FALSE, 0,
                                       pin.Receive()),
                      S_OK);
            EXPECT_FALSE(ComPtr<IAMDroppedFrames>::Query(pin.Get()));
        }
        const auto dropped = ComPtr<IAMDroppedFrames>::Query(capture.card.Get());
        ASSERT_TRUE(dropped) << "the filter's";
        ComPtr<IAMDroppedFrames> found;
        EXPECT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, capture.card.Get(),
                                         IID_IAMDroppedFrames, found.ReceiveVoid()),
                  S_OK);
        ASSERT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, capture.card.Get(),
                                        capture.grabber.Get(), capture.renderer.Get()),
                  S_OK);
        EXPECT_TRUE(SUCCEEDED(capture.control->Run()));
        Wait(0.5);
        long early = -1;
        EXPECT_EQ(dropped->GetNumNotDropped(&early), S_OK);
        Wait(0.5);
        long later = -1;
        EXPECT_EQ(dropped->GetNumNotDropped(&later), S_OK);
        EXPECT_EQ(capture.control->Stop(), S_OK);
        EXPECT_GT(early, 0);
        EXPECT_GE(later, early + 10) << "half a second of frames more";
        long lost = -1;
        EXPECT_EQ(dropped->GetNumDropped(&lost), S_OK);
        EXPECT_EQ(lost, 0);
    }
    EXPECT_EQ(Server("DllCanUnloadNow"), S_OK);
}

// A capture program saves the device's state as COM saves an object: its
// class, then its IPersistStream, and re-creates the filter from that class
// on a later run. The format chosen streams again; the other device's state
// is refused, with nothing changed.
TEST_F(CaptureClientTest, AFilterSavedThroughPersistStreamIsMadeAgainFromItsClass)
{
    {
        ComPtr<IStream> saved;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, saved.Receive()), S_OK);
        const auto pinConfig = [](IBaseFilter* filter) {
            ComPtr<IPin> pin;
            EXPECT_EQ(filter->FindPin(L"Capture", pin.Receive()), S_OK);
            return ComPtr<IAMStreamConfig>::Query(pin.Get());
        };
        const auto current = [&](IBaseFilter* filter) {
            AM_MEDIA_TYPE* type = nullptr;
            EXPECT_EQ(pinConfig(filter)->GetFormat(&type), S_OK);
            return OwnedMediaType(type);
        };
        {
            const ComPtr<IBaseFilter> card = Bind(L"Simulated Tamaro Davuvuri");
            ASSERT_TRUE(card);
            AM_MEDIA_TYPE* type = nullptr;
            VIDEO_STREAM_CONFIG_CAPS caps{};
            ASSERT_EQ(pinConfig(card.Get())->GetStreamCaps(10, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
            const OwnedMediaType chosen(type);
            ASSERT_EQ(chosen->subtype, MEDIASUBTYPE_YUY2);
            reinterpret_cast<VIDEOINFOHEADER*>(chosen->pbFormat)->AvgTimePerFrame = 1000000;
            ASSERT_EQ(pinConfig(card.Get())->SetFormat(chosen.get()), S_OK);
            const auto persist = ComPtr<IPersistStream>::Query(card.Get());
            ASSERT_TRUE(persist);
            ASSERT_EQ(OleSaveToStream(persist.Get(), saved.Get()), S_OK);
        }
        const LARGE_INTEGER begin{};
        ASSERT_EQ(saved->Seek(begin, STREAM_SEEK_SET, nullptr), S_OK);
        ComPtr<IBaseFilter> loaded;
        ASSERT_EQ(OleLoadFromStream(saved.Get(), IID_IBaseFilter, loaded.ReceiveVoid()), S_OK);
        CLSID id{};
        EXPECT_EQ(loaded->GetClassID(&id), S_OK);
        EXPECT_EQ(id, CLSID({0x6B1E2F40, 0x3C7D, 0x4E2A, {0x9F, 0x51, 0x2D, 0x8B, 0x7A, 0x10, 0xC3, 0x02}}));
        const OwnedMediaType restored = current(loaded.Get());
        EXPECT_EQ(restored->subtype, MEDIASUBTYPE_YUY2);
        EXPECT_EQ(SizeOf(*restored), std::make_pair(LONG{352}, LONG{240}));
        EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(restored->pbFormat)->AvgTimePerFrame, 1001001);
        {
            const auto graph = Make<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
            const auto grabber = Make<IBaseFilter>(CLSID_SampleGrabber, IID_IBaseFilter);
            ASSERT_EQ(graph->AddFilter(loaded.Get(), L"Card"), S_OK);
            ASSERT_EQ(graph->AddFilter(grabber.Get(), L"Grabber"), S_OK);
            auto* frames = new GrabbedFrames(true);
            const auto grabbing = ComPtr<ISampleGrabber>::Query(grabber.Get());
            ASSERT_EQ(grabbing->SetCallback(frames, 0), S_OK);
            ComPtr<IPin> output;
            ComPtr<IPin> input;
            ASSERT_EQ(loaded->FindPin(L"Capture", output.Receive()), S_OK);
            ASSERT_EQ(grabber->FindPin(L"In", input.Receive()), S_OK);
            ASSERT_EQ(graph->ConnectDirect(output.Get(), input.Get(), nullptr), S_OK);
            const auto control = ComPtr<IMediaControl>::Query(graph.Get());
            EXPECT_EQ(control->Run(), S_OK);
            Wait(0.8);
            EXPECT_EQ(control->Stop(), S_OK);
            grabbing->SetCallback(nullptr, 0);
            const std::vector<GrabbedFrames::Frame> got = frames->Frames();
            frames->Release();
            ASSERT_GE(got.size(), 3u);
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].size, 352 * 240 * 2) << i;
                if (i > 0) {
                    EXPECT_EQ(got[i].number, got[i - 1].number + 3) << "every third frame: " << i;
                }
            }
            EXPECT_EQ(graph->RemoveFilter(loaded.Get()), S_OK);
        }

        // Into the other device, past the class COM wrote first.
        const ComPtr<IBaseFilter> tamaro = Bind(L"Simulated Tamaro");
        ASSERT_TRUE(tamaro);
        const OwnedMediaType before = current(tamaro.Get());
        ASSERT_EQ(saved->Seek(begin, STREAM_SEEK_SET, nullptr), S_OK);
        CLSID written{};
        ASSERT_EQ(ReadClassStm(saved.Get(), &written), S_OK);
        const auto other = ComPtr<IPersistStream>::Query(tamaro.Get());
        EXPECT_EQ(other->Load(saved.Get()), E_FAIL);
        const OwnedMediaType after = current(tamaro.Get());
        EXPECT_EQ(after->subtype, before->subtype);
        EXPECT_EQ(SizeOf(*after), SizeOf(*before)) << "nothing changed";
    }
    EXPECT_EQ(Server("DllCanUnloadNow"), S_OK);
}

// The registered Davuvuri card's MPEG-4, reached both ways: the driver's
// SetSubtype(MEDIASUBTYPE_MP4S) and ApplyFormat, as the plug-in sends it,
// and a program's SetFormat with the encoder's type. The type carries the
// stream's headers, the first sample begins with them, sync points are the
// I-VOPs, and the stream is written beside the tests, where mpeg4_streams
// decodes it with Debian's ffmpeg. The Tamaro card offers no MPEG-4.
TEST_F(CaptureClientTest, TheDavuvuriCardsMpeg4ReachesAnyProgram)
{
    {
        for (const bool byTheDriver : {true, false}) {
            Capture capture(L"Simulated Tamaro Davuvuri", true, true);
            ASSERT_TRUE(capture.card && capture.control);
            const auto builder = Make<ICaptureGraphBuilder2>(CLSID_CaptureGraphBuilder2, IID_ICaptureGraphBuilder2);
            ASSERT_EQ(builder->SetFiltergraph(capture.graph.Get()), S_OK);
            ComPtr<IAMStreamConfig> config;
            ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, capture.card.Get(),
                                             IID_IAMStreamConfig, config.ReceiveVoid()),
                      S_OK);
            if (byTheDriver) {
                const auto driver = ComPtr<ICaptureCardControl>::Query(capture.card.Get());
                const auto encoder = ComPtr<ICaptureCardEncoder>::Query(capture.card.Get());
                ASSERT_TRUE(driver && encoder);
                EXPECT_EQ(driver->SetSubtype(kCardMp4s), S_OK);
                EXPECT_EQ(encoder->SetGopSize(5), S_OK);
                EXPECT_EQ(driver->ApplyFormat(0, 0), S_OK);
            } else {
                AM_MEDIA_TYPE* type = nullptr;
                VIDEO_STREAM_CONFIG_CAPS caps{};
                ASSERT_EQ(config->GetStreamCaps(18, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
                const OwnedMediaType chosen(type);
                ASSERT_EQ(chosen->subtype, kCardMp4s);
                EXPECT_EQ(config->SetFormat(chosen.get()), S_OK);
            }
            AM_MEDIA_TYPE* format = nullptr;
            ASSERT_EQ(config->GetFormat(&format), S_OK);
            const OwnedMediaType current(format);
            ASSERT_EQ(current->subtype, kCardMp4s);
            const SimFormat model{SizeOf(*current).first,
                                  SizeOf(*current).second,
                                  SimSubtype::Mp4s,
                                  29.97,
                                  1,
                                  byTheDriver ? 5u : 10u,
                                  85};
            const std::vector<unsigned char> headers = model.Mpeg4Headers();
            ASSERT_EQ(current->cbFormat, sizeof(VIDEOINFOHEADER) + headers.size());
            EXPECT_EQ(std::vector<unsigned char>(current->pbFormat + sizeof(VIDEOINFOHEADER),
                                                 current->pbFormat + current->cbFormat),
                      headers)
                << "the stream's headers, as codec data";
            EXPECT_EQ(builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, capture.card.Get(),
                                            capture.grabber.Get(), capture.renderer.Get()),
                      S_OK);
            EXPECT_TRUE(SUCCEEDED(capture.control->Run()));
            Wait(1.5);
            EXPECT_EQ(capture.control->Stop(), S_OK);
            const std::vector<GrabbedFrames::Frame> frames = capture.arrivals->Frames();
            ASSERT_GE(frames.size(), 20u);
            ASSERT_GE(frames[0].bytes.size(), headers.size());
            EXPECT_TRUE(std::equal(headers.begin(), headers.end(), frames[0].bytes.begin()))
                << "the stream begins with its headers";
            std::ofstream file(byTheDriver ? "davuvuri-driver.m4v" : "davuvuri-program.m4v", std::ios::binary);
            for (std::size_t k = 0; k < frames.size(); ++k) {
                EXPECT_EQ(frames[k].sync, model.SyncPoint(k)) << "an I-VOP every GOP length: " << k;
                EXPECT_EQ(frames[k].number, static_cast<LONGLONG>(k)) << "no frame lost";
                file.write(reinterpret_cast<const char*>(frames[k].bytes.data()),
                           static_cast<std::streamsize>(frames[k].bytes.size()));
            }
        }
        const ComPtr<IBaseFilter> tamaro = Bind(L"Simulated Tamaro");
        ASSERT_TRUE(tamaro);
        ComPtr<IPin> pin;
        ASSERT_EQ(tamaro->FindPin(L"Capture", pin.Receive()), S_OK);
        const auto config = ComPtr<IAMStreamConfig>::Query(pin.Get());
        int count = 0;
        int size = 0;
        ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
        EXPECT_EQ(count, 16) << "no encoder, no MPEG-4";
    }
    EXPECT_EQ(Server("DllCanUnloadNow"), S_OK);
}

// The host's own lookup of a source's device among the system's video
// capture devices: each registered card by its friendly name, and for a name
// no device has, nothing, once the enumerator has said it has no more.
TEST_F(CaptureClientTest, TheHostsLookupFindsEachCardByNameAndNoneForAnotherName)
{
    {
        const ComPtr<IBaseFilter> davuvuri = KCVsCaptureDevices::Find("Simulated Tamaro Davuvuri");
        ASSERT_TRUE(davuvuri);
        EXPECT_TRUE(OffersInterface(davuvuri.Get(), kCardEncoderIid));
        const ComPtr<IBaseFilter> tamaro = KCVsCaptureDevices::Find("Simulated Tamaro");
        ASSERT_TRUE(tamaro);
        EXPECT_FALSE(OffersInterface(tamaro.Get(), kCardEncoderIid)) << "the Tamaro card has no encoder";
        for (const char* none : {"Simulated Tamaro Davuvuri 2", "Simulated", ""}) {
            EXPECT_FALSE(KCVsCaptureDevices::Find(none)) << none;
        }
    }
    EXPECT_EQ(Server("DllCanUnloadNow"), S_OK);
}

} // namespace
