// The simulated card's pins in Wine's filter graph, as DirectShow programs
// use a capture card: connected to the platform's sample grabber, the capture
// pin carries the card's format and offers every format the card has; a
// format change waits for the graph to stop, then connects again with the
// new type; the frames carry the picture, the times and the numbers the
// card's model gives, in each layout and at each rate a program may ask for.
#include "ComPtr.h"
#include "FramePixels.h"
#include "GrabbedFrames.h"
#include "MediaSubtypes.h"
#include "MediaType.h"
#include "Recorder.h"
#include "SimClasses.h"
#include "SimMediaType.h"
#include "SimOutputPin.h"
#include "SimulatedCard.h"
#include "SystemObjects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dshow.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

const VIDEOINFOHEADER& VideoInfo(const AM_MEDIA_TYPE& type)
{
    return *reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
}
VIDEOINFOHEADER& VideoInfo(AM_MEDIA_TYPE& type) { return *reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat); }

std::pair<LONG, LONG> SizeOf(const AM_MEDIA_TYPE& type)
{
    return {VideoInfo(type).bmiHeader.biWidth, VideoInfo(type).bmiHeader.biHeight};
}

void Wait(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Whether two types are the same, field by field and their format blocks.
bool SameType(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b)
{
    return a.majortype == b.majortype && a.subtype == b.subtype && a.bFixedSizeSamples == b.bFixedSizeSamples &&
           a.bTemporalCompression == b.bTemporalCompression && a.lSampleSize == b.lSampleSize &&
           a.formattype == b.formattype && a.cbFormat == b.cbFormat &&
           std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0;
}

// The format of a type the card offers, in the model's terms.
SimFormat FormatOf(const AM_MEDIA_TYPE& type, double rate)
{
    SimFormat format;
    format.width = VideoInfo(type).bmiHeader.biWidth;
    format.height = VideoInfo(type).bmiHeader.biHeight;
    format.subtype = SubtypeOf(type.subtype).value();
    format.rate = rate;
    return format;
}

// A card in a graph of its own, its capture pin connected to a sample
// grabber whose output stays open, as a program that only takes the frames
// leaves it; nothing downstream waits for a frame, so Run is S_OK.
class CapturePinTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        graph = Make<IGraphBuilder>(CLSID_FilterGraph, IID_IGraphBuilder);
        grabber = Make<IBaseFilter>(CLSID_SampleGrabber, IID_IBaseFilter);
        ASSERT_TRUE(graph && grabber);
        ASSERT_EQ(graph->AddFilter(card.Filter(), L"Card"), S_OK);
        ASSERT_EQ(graph->AddFilter(grabber.Get(), L"Grabber"), S_OK);
        ASSERT_EQ(grabber->FindPin(L"In", grabberIn.Receive()), S_OK);
        ASSERT_EQ(card.CapturePin()->Connect(grabberIn.Get(), nullptr), S_OK);
        control = ComPtr<IMediaControl>::Query(graph.Get());
        config = ComPtr<IAMStreamConfig>::Query(card.CapturePin());
        ASSERT_TRUE(control && config);
    }

    void TearDown() override
    {
        if (control) {
            control->Stop();
        }
        if (grabbed) {
            if (auto grabbing = ComPtr<ISampleGrabber>::Query(grabber.Get())) {
                grabbing->SetCallback(nullptr, 0);
            }
            grabbed->Release();
        }
        config.Reset();
        control.Reset();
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
        const auto size = SizeOf(type);
        FreeMediaType(type);
        return size;
    }

    // Every capability, in order.
    std::vector<OwnedMediaType> Caps(std::vector<VIDEO_STREAM_CONFIG_CAPS>* caps = nullptr)
    {
        int count = 0;
        int size = 0;
        EXPECT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
        std::vector<OwnedMediaType> types;
        for (int i = 0; i < count; ++i) {
            AM_MEDIA_TYPE* type = nullptr;
            VIDEO_STREAM_CONFIG_CAPS one{};
            EXPECT_EQ(config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&one)), S_OK);
            types.emplace_back(type);
            if (caps) {
                caps->push_back(one);
            }
        }
        return types;
    }

    // The grabber's frames, with their bytes, from now on.
    GrabbedFrames& Grab(IReferenceClock* clock = nullptr)
    {
        grabbed = new GrabbedFrames(true, clock);
        const auto grabbing = ComPtr<ISampleGrabber>::Query(grabber.Get());
        EXPECT_EQ(grabbing->SetCallback(grabbed, 0), S_OK);
        return *grabbed;
    }

    SimulatedCard card;
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> grabber;
    ComPtr<IPin> grabberIn;
    ComPtr<IMediaControl> control;
    ComPtr<IAMStreamConfig> config;
    GrabbedFrames* grabbed = nullptr;
};

TEST_F(CapturePinTest, ConnectsWithTheCardsFormatAndStreamConfigSaysIt)
{
    EXPECT_EQ(ConnectedSize(), std::make_pair(LONG{704}, LONG{480}));
    EXPECT_EQ(card.CapturePin()->Connect(grabberIn.Get(), nullptr), VFW_E_ALREADY_CONNECTED);
    AM_MEDIA_TYPE* format = nullptr;
    ASSERT_EQ(config->GetFormat(&format), S_OK);
    const OwnedMediaType owned(format);
    EXPECT_EQ(format->subtype, MEDIASUBTYPE_RGB32);
    EXPECT_EQ(VideoInfo(*format).AvgTimePerFrame, 333667);
}

TEST_F(CapturePinTest, FormatChangeWaitsForTheGraphToStop)
{
    Recorder recorder;
    const auto driver = ComPtr<ICaptureCardControl>::Query(recorder.StandIn(card.Filter()).Get());
    ASSERT_TRUE(driver);
    driver->SetFrameSize(2, 0, 0);

    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_EQ(driver->ApplyFormat(0, 0), VFW_E_NOT_STOPPED);
    EXPECT_EQ(card.Format().width, 704) << "the card keeps what it streams";
    ASSERT_EQ(control->Stop(), S_OK);

    EXPECT_EQ(driver->ApplyFormat(0, 0), S_OK);
    EXPECT_EQ(card.Format().width, 352);
    EXPECT_EQ(ConnectedSize(), std::make_pair(LONG{352}, LONG{240})) << "connected again with the new type";
    const std::vector<std::string> calls = CallLines(recorder.Calls());
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.back(), "control.ApplyFormat(0, 0)");
    EXPECT_EQ(calls[calls.size() - 2], "control.ApplyFormat(0, 0) -> 0x80040224") << "the refusal is in the record";
}

// A live source cannot cue while paused, where a connection would carry
// frames; a filter that delivers to nothing has nothing to cue, as the
// platform's own capture filter answers.
TEST_F(CapturePinTest, StateChangesAreSOkAndAPausedCardCannotCueWhileConnected)
{
    SimulatedCard unconnected;
    for (const auto& [filter, paused] :
         {std::make_pair(card.Filter(), VFW_S_CANT_CUE), std::make_pair(unconnected.Filter(), S_OK)}) {
        EXPECT_EQ(filter->Pause(), S_OK);
        FILTER_STATE state = State_Stopped;
        EXPECT_EQ(filter->GetState(0, &state), paused);
        EXPECT_EQ(state, State_Paused);
        EXPECT_EQ(filter->Run(0), S_OK);
        EXPECT_EQ(filter->GetState(0, &state), S_OK);
        EXPECT_EQ(state, State_Running);
        EXPECT_EQ(filter->Stop(), S_OK);
        EXPECT_EQ(filter->GetState(0, &state), S_OK);
        EXPECT_EQ(state, State_Stopped);
    }
}

// Exactly the types the pin offers: each field of the format block the card
// decides is checked, and a rate outside the range is refused. What Connect
// takes with parts left open is not an answer to QueryAccept.
// As Windows' capture filters decide a type: by its major type, subtype,
// format type, size and rate; what the subtype and size fix may be stale.
TEST_F(CapturePinTest, QueryAcceptAndSetFormatTakeTheOfferedTypesWhateverTheirStaleFields)
{
    SimOutputPin& pin = *card.CapturePin();
    EXPECT_EQ(pin.QueryAccept(nullptr), E_POINTER);
    AM_MEDIA_TYPE zeros{};
    EXPECT_EQ(pin.QueryAccept(&zeros), S_FALSE);
    AM_MEDIA_TYPE video{};
    video.majortype = MEDIATYPE_Video;
    EXPECT_EQ(pin.QueryAccept(&video), S_FALSE);

    struct Change {
        const char* what;
        void (*apply)(AM_MEDIA_TYPE&);
        HRESULT accepted;
    };
    const Change changes[] = {
        {"as offered", [](AM_MEDIA_TYPE&) {}, S_OK},
        {"no rate given", [](AM_MEDIA_TYPE& t) { VideoInfo(t).AvgTimePerFrame = 0; }, S_OK},
        {"30 fps for 29.97", [](AM_MEDIA_TYPE& t) { VideoInfo(t).AvgTimePerFrame = 333333; }, S_OK},
        {"10 fps", [](AM_MEDIA_TYPE& t) { VideoInfo(t).AvgTimePerFrame = 1000000; }, S_OK},
        {"an RGB image size of 0", [](AM_MEDIA_TYPE& t) { VideoInfo(t).bmiHeader.biSizeImage = 0; }, S_OK},
        {"a bit count of 123", [](AM_MEDIA_TYPE& t) { VideoInfo(t).bmiHeader.biBitCount = 123; }, S_OK},
        {"a compression of 0xdeadbeef", [](AM_MEDIA_TYPE& t) { VideoInfo(t).bmiHeader.biCompression = 0xdeadbeef; },
         S_OK},
        {"an image size of 456", [](AM_MEDIA_TYPE& t) { VideoInfo(t).bmiHeader.biSizeImage = 456; }, S_OK},
        {"a sample size of 7, variable and compressed",
         [](AM_MEDIA_TYPE& t) {
             t.lSampleSize = 7;
             t.bFixedSizeSamples = FALSE;
             t.bTemporalCompression = TRUE;
         },
         S_OK},
        {"60 fps", [](AM_MEDIA_TYPE& t) { VideoInfo(t).AvgTimePerFrame = 166833; }, S_FALSE},
        {"slower than a frame a second", [](AM_MEDIA_TYPE& t) { VideoInfo(t).AvgTimePerFrame = 10000001; }, S_FALSE},
        {"top-down", [](AM_MEDIA_TYPE& t) { VideoInfo(t).bmiHeader.biHeight = -480; }, S_FALSE},
        {"another size", [](AM_MEDIA_TYPE& t) { VideoInfo(t).bmiHeader.biWidth = 352; }, S_FALSE},
        {"another subtype", [](AM_MEDIA_TYPE& t) { t.subtype = MEDIASUBTYPE_RGB565; }, S_FALSE},
        {"a format block too short", [](AM_MEDIA_TYPE& t) { t.cbFormat = sizeof(VIDEOINFOHEADER) - 1; }, S_FALSE},
        {"another format type", [](AM_MEDIA_TYPE& t) { t.formattype = FORMAT_VideoInfo2; }, S_FALSE},
    };
    const std::vector<OwnedMediaType> caps = Caps();
    for (const bool set : {false, true}) {
        for (const Change& change : changes) {
            OwnedMediaType type(NewMediaTypeOf(FormatOf(*caps[0], 29.97)));
            change.apply(*type);
            if (set) {
                EXPECT_EQ(config->SetFormat(type.get()), change.accepted == S_OK ? S_OK : VFW_E_INVALIDMEDIATYPE)
                    << change.what;
                if (change.accepted == S_OK) {
                    AM_MEDIA_TYPE* now = nullptr;
                    ASSERT_EQ(config->GetFormat(&now), S_OK);
                    const OwnedMediaType owned(now);
                    SimFormat clean = FormatOf(*caps[0], 29.97);
                    clean = clean.At(VideoInfo(*type).AvgTimePerFrame).value_or(clean);
                    EXPECT_TRUE(SameType(*now, *OwnedMediaType(NewMediaTypeOf(clean)))) << change.what;
                }
            } else {
                EXPECT_EQ(pin.QueryAccept(type.get()), change.accepted) << change.what;
            }
        }
        // The other layouts of the card's size are offered too, until a
        // program chose one.
        for (std::size_t i = 1; i < 4; ++i) {
            EXPECT_EQ(pin.QueryAccept(caps[i].get()), set ? S_FALSE : S_OK) << i;
        }
    }
}

// Once a program chose a format, the capture pin offers that one alone, as
// DirectShow has a pin after SetFormat, until the driver's next ApplyFormat.
TEST_F(CapturePinTest, AfterSetFormatThePinOffersTheChosenTypeAlone)
{
    const auto count = [&] {
        ComPtr<IEnumMediaTypes> types;
        EXPECT_EQ(card.CapturePin()->EnumMediaTypes(types.Receive()), S_OK);
        std::vector<GUID> subtypes;
        AM_MEDIA_TYPE* type = nullptr;
        while (types->Next(1, &type, nullptr) == S_OK) {
            subtypes.push_back(type->subtype);
            DeleteMediaType(type);
        }
        return subtypes;
    };
    EXPECT_EQ(count().size(), 20u);
    const std::vector<OwnedMediaType> caps = Caps();
    ASSERT_EQ(config->SetFormat(caps[1].get()), S_OK);
    EXPECT_THAT(count(), testing::ElementsAre(MEDIASUBTYPE_RGB24));
    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(grabberIn->ConnectionMediaType(&connected), S_OK);
    EXPECT_EQ(connected.subtype, MEDIASUBTYPE_RGB24) << "connected again with it";
    FreeMediaType(connected);
    EXPECT_EQ(Caps().size(), 20u) << "IAMStreamConfig offers every choice still";
    ASSERT_EQ(card.Control()->ApplyFormat(0, 0), S_OK);
    EXPECT_EQ(count().size(), 20u);
}

// A program that lists the media types sees what IAMStreamConfig offers, in
// its order: under either standard, four layouts of each of its four sizes,
// then on the Davuvuri card MPEG-4 at each size; MPEG-4 alone while the
// output is compressed.
TEST_F(CapturePinTest, MediaTypesAreTheStreamCapsInTheirOrder)
{
    const auto listed = [&] {
        ComPtr<IEnumMediaTypes> types;
        EXPECT_EQ(card.CapturePin()->EnumMediaTypes(types.Receive()), S_OK);
        std::vector<OwnedMediaType> all;
        AM_MEDIA_TYPE* got[5] = {};
        ULONG fetched = 0;
        while (types->Next(5, got, &fetched) == S_OK || fetched > 0) {
            for (ULONG i = 0; i < fetched; ++i) {
                all.emplace_back(got[i]);
            }
            fetched = 0;
        }
        return all;
    };
    struct Standard {
        int index;
        bool compressed;
        std::size_t count;
        std::pair<LONG, LONG> first;
    };
    control->Stop();
    ASSERT_EQ(grabberIn->Disconnect(), S_OK);
    ASSERT_EQ(card.CapturePin()->Disconnect(), S_OK);
    for (const Standard& standard :
         {Standard{1, false, 20, {704, 480}}, Standard{0, false, 20, {704, 576}}, Standard{0, true, 4, {704, 576}}}) {
        card.Control()->SetStandard(standard.index, 0);
        card.Control()->SetSubtype(standard.compressed ? MEDIASUBTYPE_MP4S : MEDIASUBTYPE_RGB32);
        ASSERT_EQ(card.Control()->ApplyFormat(0, 0), S_OK);
        const std::vector<OwnedMediaType> types = listed();
        const std::vector<OwnedMediaType> caps = Caps();
        ASSERT_EQ(types.size(), standard.count) << standard.index;
        ASSERT_EQ(caps.size(), standard.count) << standard.index;
        for (std::size_t i = 0; i < types.size(); ++i) {
            EXPECT_TRUE(SameType(*types[i], *caps[i])) << standard.index << " " << i;
        }
        EXPECT_EQ(SizeOf(*types[0]), standard.first);
        EXPECT_EQ(types[0]->subtype, standard.compressed ? MEDIASUBTYPE_MP4S : MEDIASUBTYPE_RGB32);
        if (!standard.compressed) {
            EXPECT_EQ(types[1]->subtype, MEDIASUBTYPE_RGB24);
            EXPECT_EQ(types[2]->subtype, MEDIASUBTYPE_YUY2);
            EXPECT_EQ(types[3]->subtype, MEDIASUBTYPE_UYVY);
        }
    }
}

// A program's choice goes through the connection, and holds until the
// driver's next ApplyFormat.
TEST_F(CapturePinTest, AChosenSizeHoldsUntilTheDriversNextFormat)
{
    const std::vector<OwnedMediaType> caps = Caps();
    ASSERT_EQ(caps.size(), 20u);
    EXPECT_EQ(config->SetFormat(caps[12].get()), S_OK);
    EXPECT_EQ(ConnectedSize(), std::make_pair(LONG{176}, LONG{112})) << "connected again with the choice";
    EXPECT_EQ(card.Format().width, 176);
    EXPECT_EQ(card.Control()->ApplyFormat(0, 0), S_OK);
    EXPECT_EQ(ConnectedSize(), std::make_pair(LONG{704}, LONG{480})) << "the driver's calls again";
}

// The range each capability gives, the rate the card delivers for what a
// program asks, and what it refuses.
TEST_F(CapturePinTest, RatesFromTheCardsOwnToOneFrameASecond)
{
    std::vector<VIDEO_STREAM_CONFIG_CAPS> ranges;
    const std::vector<OwnedMediaType> caps = Caps(&ranges);
    for (const VIDEO_STREAM_CONFIG_CAPS& range : ranges) {
        EXPECT_EQ(range.MinFrameInterval, 332007) << "0.5 % faster than 29.97";
        EXPECT_EQ(range.MaxFrameInterval, 10000000);
    }
    struct Asked {
        REFERENCE_TIME interval;
        HRESULT result;
        REFERENCE_TIME delivered;
    };
    // 10 fps is every third frame at 29.97, which come every 1001001.
    for (const Asked& asked : {Asked{333333, S_OK, 333667}, Asked{333666, S_OK, 333667}, Asked{1000000, S_OK, 1001001},
                               Asked{166833, VFW_E_INVALIDMEDIATYPE, 1001001}}) {
        AM_MEDIA_TYPE type = MediaTypeOf(FormatOf(*caps[0], 29.97));
        VideoInfo(type).AvgTimePerFrame = asked.interval;
        EXPECT_EQ(config->SetFormat(&type), asked.result) << asked.interval;
        FreeMediaType(type);
        AM_MEDIA_TYPE* now = nullptr;
        ASSERT_EQ(config->GetFormat(&now), S_OK);
        const OwnedMediaType owned(now);
        EXPECT_EQ(VideoInfo(*now).AvgTimePerFrame, asked.delivered) << asked.interval;
        AM_MEDIA_TYPE connected{};
        ASSERT_EQ(grabberIn->ConnectionMediaType(&connected), S_OK);
        EXPECT_EQ(VideoInfo(connected).AvgTimePerFrame, asked.delivered) << "the connection says it too";
        FreeMediaType(connected);
    }
}

// Each layout and size a program may choose: frames of that size and
// layout, each the picture the card's model gives for the number its strip
// shows, the numbers counting up by one, the times the model's.
class CapturePinLayoutTest : public CapturePinTest, public testing::WithParamInterface<int> {};

TEST_P(CapturePinLayoutTest, FramesCarryTheChosenLayoutAndTheModelsPicture)
{
    const std::vector<OwnedMediaType> caps = Caps();
    const AM_MEDIA_TYPE& chosen = *caps[static_cast<std::size_t>(GetParam())];
    ASSERT_EQ(config->SetFormat(const_cast<AM_MEDIA_TYPE*>(&chosen)), S_OK);
    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(grabberIn->ConnectionMediaType(&connected), S_OK);
    EXPECT_EQ(connected.subtype, chosen.subtype);
    EXPECT_EQ(SizeOf(connected), SizeOf(chosen));
    FreeMediaType(connected);

    const SimFormat format = FormatOf(chosen, 29.97);
    GrabbedFrames& frames = Grab();
    ASSERT_EQ(control->Run(), S_OK);
    Wait(0.4);
    ASSERT_EQ(control->Stop(), S_OK);
    const std::vector<GrabbedFrames::Frame> got = frames.Frames();
    ASSERT_GE(got.size(), 3u);
    std::vector<unsigned char> expected(format.MaxSampleSize());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const GrabbedFrames::Frame& frame = got[i];
        ASSERT_EQ(frame.bytes.size(), format.SampleSize(0)) << i;
        const std::uint32_t number = StripNumber(format, frame.bytes.data());
        EXPECT_EQ(frame.number, number) << "the media time is the number the picture shows";
        if (i > 0) {
            EXPECT_EQ(number, StripNumber(format, got[i - 1].bytes.data()) + 1) << i;
        }
        format.Fill(number, expected.data());
        EXPECT_TRUE(frame.bytes == expected) << "frame " << number << " is not the model's picture";
        EXPECT_EQ(frame.start, format.Start(number));
        EXPECT_EQ(frame.stop, format.Start(number + 1));
        EXPECT_EQ(frame.discontinuity, i == 0);
        EXPECT_TRUE(frame.sync);
    }
}

INSTANTIATE_TEST_SUITE_P(EachOffered, CapturePinLayoutTest, testing::Range(0, 16));

// The picture's controls on the filter, as capture programs find an analog
// decoder's: each one's range, step, default and manual flag; a value past
// either end, an automatic setting and another property refused with
// nothing changed; and on neither pin.
TEST_F(CapturePinTest, VideoProcAmpGivesEachControlsRangeAndRefusesWhatIsOutsideIt)
{
    const auto amp = ComPtr<IAMVideoProcAmp>::Query(card.Filter());
    ASSERT_TRUE(amp);
    for (SimOutputPin* pin : {card.CapturePin(), card.PreviewPin()}) {
        IAMVideoProcAmp* none = nullptr;
        EXPECT_EQ(pin->QueryInterface(IID_IAMVideoProcAmp, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
    }
    struct Expected {
        long property, least, most, step, byDefault;
    };
    for (const Expected& e :
         {Expected{VideoProcAmp_Brightness, -128, 127, 1, 0}, Expected{VideoProcAmp_Contrast, 0, 200, 1, 100},
          Expected{VideoProcAmp_Hue, -180, 180, 1, 0}, Expected{VideoProcAmp_Saturation, 0, 200, 1, 100},
          Expected{VideoProcAmp_Sharpness, 0, 15, 1, 0}}) {
        long least = 0, most = 0, step = 0, byDefault = 0, flags = 0;
        ASSERT_EQ(amp->GetRange(e.property, &least, &most, &step, &byDefault, &flags), S_OK) << e.property;
        EXPECT_EQ(std::vector<long>({least, most, step, byDefault, flags}),
                  std::vector<long>({e.least, e.most, e.step, e.byDefault, VideoProcAmp_Flags_Manual}))
            << e.property;
        long value = -1;
        ASSERT_EQ(amp->Get(e.property, &value, &flags), S_OK);
        EXPECT_EQ(value, e.byDefault);
        EXPECT_EQ(flags, VideoProcAmp_Flags_Manual);
        EXPECT_EQ(amp->Set(e.property, e.most, VideoProcAmp_Flags_Manual), S_OK);
        EXPECT_EQ(amp->Set(e.property, e.most + 1, VideoProcAmp_Flags_Manual), E_INVALIDARG);
        EXPECT_EQ(amp->Set(e.property, e.least - 1, VideoProcAmp_Flags_Manual), E_INVALIDARG);
        EXPECT_EQ(amp->Set(e.property, e.least, VideoProcAmp_Flags_Auto), E_INVALIDARG) << "no automatic control";
        ASSERT_EQ(amp->Get(e.property, &value, &flags), S_OK);
        EXPECT_EQ(value, e.most) << "nothing changed by a refusal";
        EXPECT_EQ(amp->GetRange(e.property, nullptr, &most, &step, &byDefault, &flags), E_POINTER);
        EXPECT_EQ(amp->Get(e.property, nullptr, &flags), E_POINTER);
    }
    long value = 0, flags = 0;
    for (const long other : {long{VideoProcAmp_Gamma}, long{VideoProcAmp_Gain}, -1L}) {
        EXPECT_EQ(amp->Get(other, &value, &flags), E_PROP_ID_UNSUPPORTED);
        EXPECT_EQ(amp->Set(other, 0, VideoProcAmp_Flags_Manual), E_PROP_ID_UNSUPPORTED);
        EXPECT_EQ(amp->GetRange(other, &value, &value, &value, &value, &flags), E_PROP_ID_UNSUPPORTED);
    }
}

// A brightness set while the card streams reaches a later frame, and every
// frame is the model's picture under the old brightness or the new, whole:
// none is half one and half the other, and none after the first new one is
// old again.
TEST_F(CapturePinTest, ABrightnessSetWhileStreamingReachesALaterFrameWhole)
{
    const auto amp = ComPtr<IAMVideoProcAmp>::Query(card.Filter());
    ASSERT_TRUE(amp);
    const SimFormat format = card.Format();
    GrabbedFrames& frames = Grab();
    ASSERT_EQ(control->Run(), S_OK);
    Wait(0.3);
    ASSERT_EQ(amp->Set(VideoProcAmp_Brightness, 60, VideoProcAmp_Flags_Manual), S_OK);
    Wait(0.3);
    ASSERT_EQ(control->Stop(), S_OK);
    const std::vector<GrabbedFrames::Frame> got = frames.Frames();
    ASSERT_GE(got.size(), 6u);
    SimPictureControls brighter;
    ASSERT_TRUE(brighter.Set(SimControl::Brightness, 60));
    std::vector<unsigned char> old(format.MaxSampleSize());
    std::vector<unsigned char> now(format.MaxSampleSize());
    bool changed = false;
    bool firstOld = false;
    for (const GrabbedFrames::Frame& frame : got) {
        const std::uint32_t number = StripNumber(format, frame.bytes.data());
        format.Fill(number, old.data());
        format.Fill(number, now.data(), brighter, brighter);
        const bool isOld = frame.bytes == old;
        const bool isNew = frame.bytes == now;
        EXPECT_TRUE(isOld || isNew) << "frame " << number << " is neither picture whole";
        EXPECT_FALSE(changed && isOld) << "frame " << number << " is old again";
        firstOld = firstOld || (&frame == &got.front() && isOld);
        changed = changed || isNew;
    }
    EXPECT_TRUE(firstOld) << "the first frame, before the change, is the old picture";
    EXPECT_TRUE(changed) << "no frame shows the new brightness";
}

// 10 frames a second from a card at 29.97: every third frame of its grid,
// each stamped where the grid has it.
TEST_F(CapturePinTest, ASlowerRateIsDeliveredOnTheCardsGrid)
{
    const std::vector<OwnedMediaType> caps = Caps();
    AM_MEDIA_TYPE type = MediaTypeOf(FormatOf(*caps[0], 29.97));
    VideoInfo(type).AvgTimePerFrame = 1000000;
    ASSERT_EQ(config->SetFormat(&type), S_OK);
    FreeMediaType(type);
    GrabbedFrames& frames = Grab();
    ASSERT_EQ(control->Run(), S_OK);
    Wait(0.75);
    ASSERT_EQ(control->Stop(), S_OK);
    const std::vector<GrabbedFrames::Frame> got = frames.Frames();
    ASSERT_GE(got.size(), 4u);
    const SimFormat grid = FormatOf(*caps[0], 29.97);
    for (std::size_t i = 1; i < got.size(); ++i) {
        const std::uint32_t number = StripNumber(grid, got[i].bytes.data());
        EXPECT_EQ(number, StripNumber(grid, got[i - 1].bytes.data()) + 3) << i;
        EXPECT_EQ(got[i].start, grid.Start(number)) << "on the grid";
        EXPECT_EQ(got[i].start - got[i - 1].start, 1001001) << i;
        EXPECT_EQ(got[i - 1].stop, got[i].start) << "each ends where the next starts";
    }
}

// The filters run by hand, as a graph runs them, on a clock of the test's:
// each frame starts at the stream time the card captured it, never at 0,
// and arrives no sooner.
TEST_F(CapturePinTest, FramesStartWhenCapturedAndNeverArriveBefore)
{
    const auto clock = Make<IReferenceClock>(CLSID_SystemClock, IID_IReferenceClock);
    ASSERT_TRUE(clock);
    GrabbedFrames& frames = Grab(clock.Get());
    ASSERT_EQ(card.Filter()->SetSyncSource(clock.Get()), S_OK);
    ASSERT_EQ(grabber->SetSyncSource(clock.Get()), S_OK);
    // A stream time that starts a little ahead, as a graph gives its filters.
    REFERENCE_TIME start = 0;
    ASSERT_EQ(clock->GetTime(&start), S_OK);
    start += 1000000;
    ASSERT_EQ(grabber->Run(start), S_OK);
    ASSERT_EQ(card.Filter()->Run(start), S_OK);
    Wait(0.6);
    EXPECT_EQ(card.Filter()->Stop(), S_OK);
    EXPECT_EQ(grabber->Stop(), S_OK);
    const std::vector<GrabbedFrames::Frame> got = frames.Frames();
    ASSERT_GE(got.size(), 5u);
    EXPECT_EQ(got.front().start, 333667) << "frame 0, captured a frame's time after the start";
    for (const GrabbedFrames::Frame& frame : got) {
        EXPECT_GT(frame.start, 0);
        EXPECT_GE(frame.arrival, start + frame.start) << "frame " << frame.number << " arrived before it was captured";
    }
    card.Filter()->SetSyncSource(nullptr);
    grabber->SetSyncSource(nullptr);
}

// Without a clock, a run after a pause goes on from the last frame
// delivered: its stamps never go back to 0.
TEST_F(CapturePinTest, WithoutAClockARunAfterAPauseGoesOnFromTheLastFrame)
{
    GrabbedFrames& frames = Grab();
    ASSERT_EQ(grabber->Run(0), S_OK);
    ASSERT_EQ(card.Filter()->Run(0), S_OK);
    Wait(0.3);
    ASSERT_EQ(card.Filter()->Pause(), S_OK);
    const std::size_t before = frames.Frames().size();
    Wait(0.1);
    ASSERT_EQ(card.Filter()->Run(0), S_OK);
    Wait(0.3);
    EXPECT_EQ(card.Filter()->Stop(), S_OK);
    EXPECT_EQ(grabber->Stop(), S_OK);
    const std::vector<GrabbedFrames::Frame> got = frames.Frames();
    ASSERT_GE(before, 3u);
    ASSERT_GE(got.size(), before + 3) << "frames after the pause too";
    for (std::size_t i = 1; i < got.size(); ++i) {
        EXPECT_EQ(got[i].number, got[i - 1].number + 1) << i;
        EXPECT_EQ(got[i].start, got[i - 1].stop) << "time never goes back: " << i;
    }
    EXPECT_TRUE(got[before].discontinuity) << "a new run";
}

// Frames the downstream pin refuses are dropped, counted and numbered, and
// the stream goes on: behind the grabber, a null renderer stopped on its own
// refuses every sample, and the grabber answers with its refusal.
// The filter answers IAMDroppedFrames for its capture pin, as Windows'
// capture filters do, and neither pin does.
TEST_F(CapturePinTest, DroppedFramesAreCountedWhenTheDownstreamPinRefuses)
{
    const auto dropped = ComPtr<IAMDroppedFrames>::Query(card.Filter());
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(ComPtr<IAMDroppedFrames>::Query(card.CapturePin()));
    EXPECT_FALSE(ComPtr<IAMDroppedFrames>::Query(card.PreviewPin()));
    const auto renderer = Make<IBaseFilter>(CLSID_NullRenderer, IID_IBaseFilter);
    ASSERT_EQ(graph->AddFilter(renderer.Get(), L"Null Renderer"), S_OK);
    ComPtr<IPin> grabberOut;
    ComPtr<IPin> rendererIn;
    ASSERT_EQ(grabber->FindPin(L"Out", grabberOut.Receive()), S_OK);
    ASSERT_EQ(renderer->FindPin(L"In", rendererIn.Receive()), S_OK);
    ASSERT_EQ(graph->ConnectDirect(grabberOut.Get(), rendererIn.Get(), nullptr), S_OK);
    GrabbedFrames& frames = Grab();
    // The platform graph's answer, its null renderer's: S_FALSE under Wine, which
    // waits for a first frame, S_OK where it does not.
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    Wait(0.4);
    ASSERT_EQ(renderer->Stop(), S_OK);
    Wait(0.4);
    // S_FALSE under Wine, whose graph finds the renderer stopped already.
    ASSERT_TRUE(SUCCEEDED(control->Stop()));
    long delivered = -1;
    long lost = -1;
    EXPECT_EQ(dropped->GetNumNotDropped(&delivered), S_OK) << "the counts stay until the next stream";
    EXPECT_EQ(dropped->GetNumDropped(&lost), S_OK);
    const std::vector<GrabbedFrames::Frame> got = frames.Frames();
    ASSERT_GE(got.size(), 2u);
    // Each frame the grabber saw was delivered or refused, but for one the
    // renderer refused as the graph stopped the card, which is no drop.
    const auto counted = static_cast<std::size_t>(delivered) + static_cast<std::size_t>(lost);
    EXPECT_LE(counted, got.size());
    EXPECT_GE(counted + 1, got.size());
    EXPECT_GE(lost, 5) << "0.4 s of frames refused";
    long numbers[4] = {};
    long copied = 0;
    EXPECT_EQ(dropped->GetDroppedInfo(4, numbers, &copied), S_OK);
    EXPECT_EQ(copied, 4);
    const LONGLONG firstLost = got[static_cast<std::size_t>(delivered)].number;
    EXPECT_THAT(numbers, testing::ElementsAre(firstLost, firstLost + 1, firstLost + 2, firstLost + 3))
        << "the frames after the last one taken";
    EXPECT_EQ(dropped->GetDroppedInfo(0, numbers, &copied), E_INVALIDARG);
    EXPECT_EQ(dropped->GetDroppedInfo(4, nullptr, &copied), E_POINTER);
    long average = 0;
    EXPECT_EQ(dropped->GetAverageFrameSize(&average), S_OK);
    EXPECT_EQ(average, 704 * 480 * 4);
    EXPECT_EQ(dropped->GetNumDropped(nullptr), E_POINTER);
}

// Each stream is counted from its own start: a run after a stop counts its
// own frames, not the last stream's too; a pause and a run go on counting.
TEST_F(CapturePinTest, EachStreamIsCountedFromItsStart)
{
    const auto dropped = ComPtr<IAMDroppedFrames>::Query(card.Filter());
    ASSERT_TRUE(dropped);
    const auto delivered = [&] {
        long count = -1;
        EXPECT_EQ(dropped->GetNumNotDropped(&count), S_OK);
        return count;
    };
    ASSERT_EQ(control->Run(), S_OK);
    Wait(0.6);
    ASSERT_EQ(control->Pause(), S_OK);
    const long first = delivered();
    ASSERT_EQ(control->Run(), S_OK);
    Wait(0.3);
    ASSERT_EQ(control->Stop(), S_OK);
    const long paused = delivered();
    EXPECT_GE(first, 10);
    EXPECT_GE(paused, first + 5) << "a pause goes on counting";
    ASSERT_EQ(control->Run(), S_OK);
    Wait(0.5);
    ASSERT_EQ(control->Stop(), S_OK);
    const long second = delivered();
    EXPECT_GE(second, 5);
    EXPECT_LT(second, paused) << "the next stream counts from its start";
}

// A window on the capture pin, set as the capture graph builder's
// ControlStream sets one (the pin of the category, its IAMStreamControl, the
// stop first with one frame more, then the start), in the graph's reference
// time: frames outside it are not delivered, and the graph hears of each
// end with its cookie.
TEST_F(CapturePinTest, StreamControlDeliversOnlyInsideItsWindow)
{
    const auto clock = Make<IReferenceClock>(CLSID_SystemClock, IID_IReferenceClock);
    ASSERT_TRUE(clock);
    GrabbedFrames& frames = Grab(clock.Get());
    ComPtr<IPin> pin;
    ASSERT_EQ(card.Filter()->FindPin(L"Capture", pin.Receive()), S_OK);
    const auto streamControl = ComPtr<IAMStreamControl>::Query(pin.Get());
    ASSERT_TRUE(streamControl);
    const auto previewControl = ComPtr<IAMStreamControl>::Query(card.PreviewPin());
    ASSERT_TRUE(previewControl) << "the preview pin has a window of its own";

    REFERENCE_TIME start = 0;
    ASSERT_EQ(clock->GetTime(&start), S_OK);
    REFERENCE_TIME from = start + 3000000;
    REFERENCE_TIME to = start + 6000000;
    EXPECT_EQ(streamControl->StopAt(&to, TRUE, 0x5702), S_OK);
    EXPECT_EQ(streamControl->StartAt(&from, 0x5701), S_OK);
    AM_STREAM_INFO info{};
    EXPECT_EQ(streamControl->GetInfo(&info), S_OK);
    EXPECT_EQ(info.tStart, from);
    EXPECT_EQ(info.tStop, to);
    EXPECT_EQ(info.dwStartCookie, 0x5701u);
    EXPECT_EQ(info.dwStopCookie, 0x5702u);
    EXPECT_EQ(info.dwFlags, static_cast<DWORD>(AM_STREAM_INFO_START_DEFINED | AM_STREAM_INFO_STOP_DEFINED |
                                               AM_STREAM_INFO_STOP_SEND_EXTRA));

    ASSERT_EQ(card.Filter()->SetSyncSource(clock.Get()), S_OK);
    ASSERT_EQ(grabber->Run(start), S_OK);
    ASSERT_EQ(card.Filter()->Run(start), S_OK);
    Wait(0.9);
    EXPECT_EQ(card.Filter()->Stop(), S_OK);
    EXPECT_EQ(grabber->Stop(), S_OK);
    card.Filter()->SetSyncSource(nullptr);

    // Frames of 333667: the one that holds the start, up to the one that
    // holds the stop and one more.
    std::vector<LONGLONG> numbers;
    for (const GrabbedFrames::Frame& frame : frames.Frames()) {
        numbers.push_back(frame.number);
    }
    EXPECT_THAT(numbers, testing::ElementsAre(7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17));
    EXPECT_EQ(streamControl->GetInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags & AM_STREAM_INFO_DISCARDING, static_cast<DWORD>(AM_STREAM_INFO_DISCARDING));
    EXPECT_EQ(previewControl->GetInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, 0u) << "the capture pin's window is not the preview pin's";

    const auto events = ComPtr<IMediaEvent>::Query(graph.Get());
    ASSERT_TRUE(events);
    std::vector<std::pair<long, LONG_PTR>> heard;
    long code = 0;
    LONG_PTR first = 0;
    LONG_PTR second = 0;
    while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
        if (code == EC_STREAM_CONTROL_STARTED || code == EC_STREAM_CONTROL_STOPPED) {
            EXPECT_EQ(first, reinterpret_cast<LONG_PTR>(static_cast<IPin*>(card.CapturePin()))) << "the pin is named";
            heard.emplace_back(code, second);
        }
        events->FreeEventParams(code, first, second);
    }
    EXPECT_THAT(heard, testing::ElementsAre(std::make_pair(long{EC_STREAM_CONTROL_STARTED}, LONG_PTR{0x5701}),
                                            std::make_pair(long{EC_STREAM_CONTROL_STOPPED}, LONG_PTR{0x5702})));

    // Null is now, MAXLONGLONG cancels: flowing again.
    EXPECT_EQ(streamControl->StopAt(nullptr, FALSE, 0), S_OK);
    EXPECT_EQ(streamControl->StartAt(nullptr, 0), S_OK);
    const REFERENCE_TIME never = MAXLONGLONG;
    EXPECT_EQ(streamControl->StopAt(&never, FALSE, 0), S_OK);
    EXPECT_EQ(streamControl->StartAt(&never, 0), S_OK);
    EXPECT_EQ(streamControl->GetInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, 0u);
    EXPECT_EQ(streamControl->GetInfo(nullptr), E_POINTER);
}

// The frame rates of each format, no modes but the plain one, and the rate
// it delivers while running.
TEST_F(CapturePinTest, VideoControlListsTheRatesOfEachFormat)
{
    const auto video = ComPtr<IAMVideoControl>::Query(card.Filter());
    ASSERT_TRUE(video);
    IPin* pin = card.CapturePin();
    long flags = -1;
    EXPECT_EQ(video->GetCaps(pin, &flags), S_OK);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(video->GetMode(pin, &flags), S_OK);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(video->SetMode(pin, 0), S_OK);
    EXPECT_EQ(video->SetMode(pin, VideoControlFlag_FlipHorizontal), E_INVALIDARG);
    EXPECT_EQ(video->GetCaps(grabberIn.Get(), &flags), E_INVALIDARG) << "not the card's pin";

    const SIZE full{704, 480};
    long count = 0;
    LONGLONG* rates = nullptr;
    EXPECT_EQ(video->GetFrameRateList(pin, 0, full, &count, nullptr), S_OK);
    EXPECT_EQ(count, 5);
    ASSERT_EQ(video->GetFrameRateList(pin, 0, full, &count, &rates), S_OK);
    ASSERT_NE(rates, nullptr);
    EXPECT_THAT(std::vector<LONGLONG>(rates, rates + count),
                testing::ElementsAre(333667, 667334, 1001001, 1668335, 10000000));
    CoTaskMemFree(rates);
    EXPECT_EQ(video->GetFrameRateList(pin, 0, SIZE{352, 240}, &count, nullptr), E_INVALIDARG) << "not format 0's size";
    EXPECT_EQ(video->GetFrameRateList(pin, 20, full, &count, nullptr), E_INVALIDARG);
    EXPECT_EQ(video->GetFrameRateList(card.PreviewPin(), 8, SIZE{352, 240}, &count, nullptr), S_OK);
    LONGLONG fastest = 0;
    EXPECT_EQ(video->GetMaxAvailableFrameRate(pin, 4, SIZE{704, 240}, &fastest), S_OK);
    EXPECT_EQ(fastest, 333667);

    LONGLONG actual = 0;
    EXPECT_EQ(video->GetCurrentActualFrameRate(pin, &actual), VFW_E_NOT_RUNNING);
    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_EQ(video->GetCurrentActualFrameRate(pin, &actual), S_OK);
    EXPECT_EQ(actual, 333667);
    EXPECT_EQ(video->GetCurrentActualFrameRate(card.PreviewPin(), &actual), VFW_E_NOT_RUNNING)
        << "the preview pin delivers nothing unconnected";
    ASSERT_EQ(control->Stop(), S_OK);
}

// The card's two standards as an analog decoder's TV formats: set by the
// driver or by a program, and the formats follow.
TEST_F(CapturePinTest, TheTvFormatIsTheCardsStandard)
{
    const auto decoder = ComPtr<IAMAnalogVideoDecoder>::Query(card.Filter());
    ASSERT_TRUE(decoder);
    long value = 0;
    EXPECT_EQ(decoder->get_AvailableTVFormats(&value), S_OK);
    EXPECT_EQ(value, AnalogVideo_NTSC_M | AnalogVideo_PAL_B);
    EXPECT_EQ(decoder->get_TVFormat(&value), S_OK);
    EXPECT_EQ(value, AnalogVideo_NTSC_M);
    EXPECT_EQ(decoder->get_HorizontalLocked(&value), S_OK);
    EXPECT_EQ(value, TRUE);
    EXPECT_EQ(decoder->get_NumberOfLines(&value), S_OK);
    EXPECT_EQ(value, 525);

    EXPECT_EQ(decoder->put_TVFormat(AnalogVideo_PAL_B), S_OK);
    EXPECT_EQ(decoder->get_TVFormat(&value), S_OK);
    EXPECT_EQ(value, AnalogVideo_PAL_B);
    std::vector<OwnedMediaType> caps = Caps();
    ASSERT_EQ(caps.size(), 20u);
    EXPECT_EQ(SizeOf(*caps[0]), std::make_pair(LONG{704}, LONG{576})) << "GetStreamCaps follows";
    EXPECT_EQ(ConnectedSize(), std::make_pair(LONG{704}, LONG{576})) << "and the connection";

    card.Control()->SetStandard(1, 0);
    EXPECT_EQ(decoder->get_TVFormat(&value), S_OK);
    EXPECT_EQ(value, AnalogVideo_NTSC_M) << "the driver's SetStandard too";
    EXPECT_EQ(decoder->put_TVFormat(AnalogVideo_SECAM_L), E_INVALIDARG);
    card.SetResult(DriverMethod::SetStandard, E_FAIL);
    EXPECT_EQ(decoder->put_TVFormat(AnalogVideo_PAL_B), E_FAIL) << "as SetStandard answers";
    card.SetResult(DriverMethod::SetStandard, S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_EQ(decoder->put_TVFormat(AnalogVideo_NTSC_M), VFW_E_NOT_STOPPED);
    EXPECT_EQ(decoder->put_TVFormat(AnalogVideo_PAL_B), VFW_E_NOT_STOPPED)
        << "nor one whose format the pin carries already: the standard does not change under a running stream";
    EXPECT_EQ(decoder->get_TVFormat(&value), S_OK);
    EXPECT_EQ(value, AnalogVideo_NTSC_M);
    ASSERT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(decoder->put_TVFormat(AnalogVideo_NTSC_M), S_OK);
    caps = Caps();
    EXPECT_EQ(SizeOf(*caps[0]), std::make_pair(LONG{704}, LONG{480}));
    EXPECT_EQ(decoder->get_TVFormat(nullptr), E_POINTER);
}

// The program's chosen format saved with the device's class and loaded, and
// a stream that is not one of the device's refused with nothing changed; a
// stream saved before streams said whose they are still loads.
TEST_F(CapturePinTest, PersistStreamKeepsTheChosenFormat)
{
    card.SetClassId(kSimDavuvuriClass);
    const auto persist = ComPtr<IPersistStream>::Query(card.Filter());
    ASSERT_TRUE(persist);
    CLSID id{};
    EXPECT_EQ(persist->GetClassID(&id), S_OK);
    EXPECT_EQ(id, kSimDavuvuriClass);
    EXPECT_EQ(card.Filter()->GetClassID(&id), S_OK);
    EXPECT_EQ(id, kSimDavuvuriClass);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    const std::vector<OwnedMediaType> caps = Caps();
    AM_MEDIA_TYPE chosen = MediaTypeOf(FormatOf(*caps[10], 29.97)); // 352x240 YUY2
    VideoInfo(chosen).AvgTimePerFrame = 1000000;
    ASSERT_EQ(config->SetFormat(&chosen), S_OK);
    FreeMediaType(chosen);
    EXPECT_EQ(persist->IsDirty(), S_OK);

    ComPtr<IStream> saved;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, saved.Receive()), S_OK);
    ULARGE_INTEGER most{};
    EXPECT_EQ(persist->GetSizeMax(&most), S_OK);
    EXPECT_EQ(persist->Save(saved.Get(), TRUE), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE);
    STATSTG stat{};
    ASSERT_EQ(saved->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, most.QuadPart);

    ASSERT_EQ(card.Control()->ApplyFormat(0, 0), S_OK);
    EXPECT_EQ(ConnectedSize(), std::make_pair(LONG{704}, LONG{480})) << "the driver's format again";
    const LARGE_INTEGER begin{};
    ASSERT_EQ(saved->Seek(begin, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(persist->Load(saved.Get()), S_OK);
    EXPECT_EQ(persist->IsDirty(), S_FALSE) << "what was loaded is what is saved";
    AM_MEDIA_TYPE* loaded = nullptr;
    ASSERT_EQ(config->GetFormat(&loaded), S_OK);
    const OwnedMediaType owned(loaded);
    EXPECT_EQ(loaded->subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(SizeOf(*loaded), std::make_pair(LONG{352}, LONG{240}));
    EXPECT_EQ(VideoInfo(*loaded).AvgTimePerFrame, 1001001);

    // A damaged mark, a stream cut short, another device's, and one of
    // another standard's size.
    std::vector<std::vector<unsigned char>> bad;
    {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(most.QuadPart));
        ASSERT_EQ(saved->Seek(begin, STREAM_SEEK_SET, nullptr), S_OK);
        ULONG read = 0;
        ASSERT_EQ(saved->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read), S_OK);
        std::vector<unsigned char> mark = bytes;
        mark[0] ^= 0xFF;
        bad.push_back(mark);
        bad.emplace_back(bytes.begin(), bytes.end() - 1);
        std::vector<unsigned char> other = bytes;
        ASSERT_EQ(std::memcmp(other.data() + other.size() - sizeof(CLSID), &kSimDavuvuriClass, sizeof(CLSID)), 0);
        std::memcpy(other.data() + other.size() - sizeof(CLSID), &kSimTamaroClass, sizeof(CLSID));
        bad.push_back(other);
        std::vector<unsigned char> height = bytes;
        height[12] = 0x40; // 576 = 0x240
        height[13] = 0x02;
        bad.push_back(height);
    }
    const std::vector<HRESULT> refusals{E_FAIL, E_FAIL, E_FAIL, VFW_E_INVALIDMEDIATYPE};
    for (std::size_t i = 0; i < bad.size(); ++i) {
        ComPtr<IStream> damaged;
        ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, damaged.Receive()), S_OK);
        ASSERT_EQ(damaged->Write(bad[i].data(), static_cast<ULONG>(bad[i].size()), nullptr), S_OK);
        ASSERT_EQ(damaged->Seek(begin, STREAM_SEEK_SET, nullptr), S_OK);
        EXPECT_EQ(persist->Load(damaged.Get()), refusals[i]) << i;
        EXPECT_EQ(ConnectedSize(), std::make_pair(LONG{352}, LONG{240})) << "nothing changed: " << i;
    }
    EXPECT_EQ(persist->Load(nullptr), E_POINTER);

    // Version 1: the format alone, 352x288 RGB24 under standard 0.
    ASSERT_EQ(card.Control()->SetStandard(0, 0), S_OK);
    ASSERT_EQ(card.Control()->ApplyFormat(0, 0), S_OK);
    struct {
        char mark[4] = {'T', 'S', 'C', 'F'};
        DWORD version = 1;
        LONG width = 352;
        LONG height = 288;
        GUID subtype = MEDIASUBTYPE_RGB24;
        LONGLONG interval = 0;
    } first;
    ComPtr<IStream> old;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, old.Receive()), S_OK);
    ASSERT_EQ(old->Write(&first, sizeof first, nullptr), S_OK);
    ASSERT_EQ(old->Seek(begin, STREAM_SEEK_SET, nullptr), S_OK);
    EXPECT_EQ(persist->Load(old.Get()), S_OK) << "a stream saved by an earlier card";
    EXPECT_EQ(ConnectedSize(), std::make_pair(LONG{352}, LONG{288}));
}

// A grabber of its own in the fixture's graph, taking the subtype (GUID_NULL
// for any), its input pin connected to the card's preview pin.
struct PreviewGrabber {
    PreviewGrabber(IGraphBuilder& graph, IPin& preview, const GUID& subtype)
    {
        filter = Make<IBaseFilter>(CLSID_SampleGrabber, IID_IBaseFilter);
        EXPECT_EQ(graph.AddFilter(filter.Get(), L"Preview Grabber"), S_OK);
        AM_MEDIA_TYPE wanted{};
        wanted.majortype = MEDIATYPE_Video;
        wanted.subtype = subtype;
        EXPECT_EQ(ComPtr<ISampleGrabber>::Query(filter.Get())->SetMediaType(&wanted), S_OK);
        EXPECT_EQ(filter->FindPin(L"In", in.Receive()), S_OK);
        connected = graph.ConnectDirect(&preview, in.Get(), nullptr);
    }
    // The connection's type, as the grabber has it.
    OwnedMediaType Type() const
    {
        auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        EXPECT_EQ(in->ConnectionMediaType(type), S_OK);
        return OwnedMediaType(type);
    }
    ComPtr<IBaseFilter> filter;
    ComPtr<IPin> in;
    HRESULT connected = E_FAIL;
};

// Each output pin has its own IAMStreamConfig: a format set on the preview
// pin is the preview pin's alone, its connection's, until the driver's next
// ApplyFormat; the capture pin and the card keep theirs, and a format set on
// the capture pin leaves the preview pin's connection as it is.
TEST_F(CapturePinTest, ThePreviewPinsFormatIsItsOwn)
{
    const auto previewConfig = ComPtr<IAMStreamConfig>::Query(card.PreviewPin());
    ASSERT_TRUE(previewConfig);
    const std::vector<OwnedMediaType> caps = Caps();
    ASSERT_EQ(caps.size(), 20u);
    AM_MEDIA_TYPE asked = MediaTypeOf(FormatOf(*caps[9], 29.97)); // 352x240 RGB24
    VideoInfo(asked).AvgTimePerFrame = 1000000;
    EXPECT_EQ(previewConfig->SetFormat(&asked), S_OK);
    FreeMediaType(asked);
    SimFormat chosen = FormatOf(*caps[9], 29.97).At(1000000).value();
    const auto format = [](IAMStreamConfig& config) {
        AM_MEDIA_TYPE* type = nullptr;
        EXPECT_EQ(config.GetFormat(&type), S_OK);
        return OwnedMediaType(type);
    };
    EXPECT_TRUE(SameType(*format(*previewConfig.Get()), *OwnedMediaType(NewMediaTypeOf(chosen))));
    EXPECT_EQ(SizeOf(*format(*config.Get())), std::make_pair(LONG{704}, LONG{480})) << "the capture pin's is its own";
    EXPECT_EQ(card.Format().width, 704) << "the card delivers what it did";
    EXPECT_EQ(ConnectedSize(), std::make_pair(LONG{704}, LONG{480}));

    PreviewGrabber grabbing(*graph.Get(), *card.PreviewPin(), GUID_NULL);
    ASSERT_EQ(grabbing.connected, S_OK);
    EXPECT_TRUE(SameType(*grabbing.Type(), *OwnedMediaType(NewMediaTypeOf(chosen)))) << "connected with it";

    const OwnedMediaType captureChoice(NewMediaTypeOf(FormatOf(*caps[6], 29.97))); // 704x240 YUY2
    ASSERT_EQ(config->SetFormat(captureChoice.get()), S_OK);
    EXPECT_EQ(ConnectedSize(), std::make_pair(LONG{704}, LONG{240}));
    EXPECT_TRUE(SameType(*grabbing.Type(), *OwnedMediaType(NewMediaTypeOf(chosen)))) << "the preview's is kept";

    ASSERT_EQ(card.Control()->ApplyFormat(0, 0), S_OK);
    AM_MEDIA_TYPE driver{};
    ASSERT_EQ(grabbing.in->ConnectionMediaType(&driver), S_OK);
    EXPECT_EQ(SizeOf(driver), std::make_pair(LONG{704}, LONG{480})) << "the driver's format ends the choice";
    EXPECT_EQ(driver.subtype, MEDIASUBTYPE_RGB24) << "in the layout the preview's peer took";
    EXPECT_EQ(VideoInfo(driver).AvgTimePerFrame, 333667);
    FreeMediaType(driver);
    EXPECT_EQ(graph->RemoveFilter(grabbing.filter.Get()), S_OK);
}

// Until a program sets the preview pin's format, the preview pin connects
// with the capture pin's choice, in its size and at its rate.
TEST_F(CapturePinTest, ThePreviewPinFollowsTheCapturePinsChoiceInSizeAndRate)
{
    const std::vector<OwnedMediaType> caps = Caps();
    AM_MEDIA_TYPE asked = MediaTypeOf(FormatOf(*caps[8], 29.97)); // 352x240 RGB32
    VideoInfo(asked).AvgTimePerFrame = 1000000;
    ASSERT_EQ(config->SetFormat(&asked), S_OK);
    FreeMediaType(asked);
    PreviewGrabber grabbing(*graph.Get(), *card.PreviewPin(), MEDIASUBTYPE_YUY2);
    ASSERT_EQ(grabbing.connected, S_OK);
    const OwnedMediaType type = grabbing.Type();
    EXPECT_EQ(type->subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(SizeOf(*type), std::make_pair(LONG{352}, LONG{240}));
    EXPECT_EQ(VideoInfo(*type).AvgTimePerFrame, 1001001);
    EXPECT_EQ(graph->RemoveFilter(grabbing.filter.Get()), S_OK);
}

// GetFormat gives the connection's type; unconnected, what SetFormat last
// chose, or else the first type the pin offers, not the last connection's.
TEST_F(CapturePinTest, GetFormatAfterDisconnectIsTheChoiceOrTheFirstOffered)
{
    const std::vector<OwnedMediaType> caps = Caps();
    const auto now = [&] {
        AM_MEDIA_TYPE* type = nullptr;
        EXPECT_EQ(config->GetFormat(&type), S_OK);
        return OwnedMediaType(type);
    };
    const auto connect = [&](const GUID& subtype) {
        AM_MEDIA_TYPE wanted{};
        wanted.majortype = MEDIATYPE_Video;
        wanted.subtype = subtype;
        EXPECT_EQ(ComPtr<ISampleGrabber>::Query(grabber.Get())->SetMediaType(&wanted), S_OK);
        EXPECT_EQ(graph->ConnectDirect(card.CapturePin(), grabberIn.Get(), nullptr), S_OK);
    };
    const auto disconnect = [&] {
        EXPECT_EQ(grabberIn->Disconnect(), S_OK);
        EXPECT_EQ(card.CapturePin()->Disconnect(), S_OK);
    };
    disconnect();
    connect(MEDIASUBTYPE_RGB24);
    EXPECT_EQ(now()->subtype, MEDIASUBTYPE_RGB24) << "connected";
    disconnect();
    EXPECT_TRUE(SameType(*now(), *caps[0])) << "disconnected: the first type offered";
    connect(GUID_NULL);
    EXPECT_TRUE(SameType(*now(), *caps[0])) << "connected again, with that";

    ASSERT_EQ(config->SetFormat(caps[10].get()), S_OK);
    disconnect();
    EXPECT_TRUE(SameType(*now(), *caps[10])) << "disconnected: the choice";
    connect(GUID_NULL);
    EXPECT_TRUE(SameType(*now(), *caps[10])) << "connected again with the choice";
}

// The arguments as Windows' capture filters check them: GetStreamCaps's
// index first, so that an index past the last is S_FALSE whatever else.
TEST_F(CapturePinTest, StreamConfigChecksTheIndexFirst)
{
    for (SimOutputPin* pin : {card.CapturePin(), card.PreviewPin()}) {
        const auto pinConfig = ComPtr<IAMStreamConfig>::Query(pin);
        ASSERT_TRUE(pinConfig);
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        auto* bytes = reinterpret_cast<BYTE*>(&caps);
        EXPECT_EQ(pinConfig->GetStreamCaps(100000, nullptr, nullptr), S_FALSE);
        EXPECT_EQ(pinConfig->GetStreamCaps(20, &type, bytes), S_FALSE) << "past the 16 layouts and the 4 MPEG-4 sizes";
        EXPECT_EQ(pinConfig->GetStreamCaps(-1, nullptr, nullptr), E_INVALIDARG);
        EXPECT_EQ(pinConfig->GetStreamCaps(0, nullptr, bytes), E_POINTER);
        EXPECT_EQ(pinConfig->GetStreamCaps(0, &type, nullptr), E_POINTER);
        EXPECT_EQ(pinConfig->GetStreamCaps(15, &type, bytes), S_OK);
        DeleteMediaType(type);
        EXPECT_EQ(pinConfig->GetFormat(nullptr), E_POINTER);
        EXPECT_EQ(pinConfig->SetFormat(nullptr), E_POINTER);
        int count = 0;
        EXPECT_EQ(pinConfig->GetNumberOfCapabilities(&count, nullptr), E_POINTER);
    }
}

// A program's suggestion for the buffers, made before connecting, is what
// the allocator has; one whose buffers cannot hold a sample is refused.
TEST_F(CapturePinTest, BufferNegotiationHonoursASuggestion)
{
    for (SimOutputPin* pin : {card.CapturePin(), card.PreviewPin()}) {
        const auto negotiation = ComPtr<IAMBufferNegotiation>::Query(pin);
        ASSERT_TRUE(negotiation);
        EXPECT_EQ(negotiation->SuggestAllocatorProperties(nullptr), E_POINTER);
        EXPECT_EQ(negotiation->GetAllocatorProperties(nullptr), E_POINTER);
    }
    const auto negotiation = ComPtr<IAMBufferNegotiation>::Query(card.CapturePin());
    ALLOCATOR_PROPERTIES properties{7, -1, 16, 0};
    EXPECT_EQ(negotiation->SuggestAllocatorProperties(&properties), VFW_E_ALREADY_CONNECTED);
    ASSERT_EQ(grabberIn->Disconnect(), S_OK);
    ASSERT_EQ(card.CapturePin()->Disconnect(), S_OK);
    EXPECT_EQ(negotiation->GetAllocatorProperties(&properties), VFW_E_NOT_CONNECTED);

    const long sample = 704 * 480 * 4;
    for (const ALLOCATOR_PROPERTIES& refused :
         {ALLOCATOR_PROPERTIES{7, sample - 1, 1, 0}, ALLOCATOR_PROPERTIES{7, -1, 3, 0}}) {
        EXPECT_EQ(negotiation->SuggestAllocatorProperties(&refused), E_INVALIDARG)
            << refused.cbBuffer << " " << refused.cbAlign;
    }
    const ALLOCATOR_PROPERTIES suggested{7, sample + 4096, 16, 0};
    EXPECT_EQ(negotiation->SuggestAllocatorProperties(&suggested), S_OK);
    ASSERT_EQ(graph->ConnectDirect(card.CapturePin(), grabberIn.Get(), nullptr), S_OK);
    ALLOCATOR_PROPERTIES agreed{};
    ASSERT_EQ(negotiation->GetAllocatorProperties(&agreed), S_OK);
    EXPECT_EQ(agreed.cBuffers, 7);
    EXPECT_EQ(agreed.cbBuffer, sample + 4096);
    EXPECT_EQ(agreed.cbAlign, 16);
    EXPECT_EQ(agreed.cbPrefix, 0);

    GrabbedFrames& frames = Grab();
    ASSERT_EQ(control->Run(), S_OK);
    Wait(0.6);
    ASSERT_EQ(control->Stop(), S_OK);
    EXPECT_GE(frames.Frames().size(), 5u) << "it streams in them";
}

// What crashed the platform's conformance test for capture filters: it asks
// every output pin for IAMStreamConfig and IAMStreamControl and calls them
// without checking the query. Both kinds of card.
TEST_F(CapturePinTest, EveryOutputPinAnswersStreamConfigAndStreamControl)
{
    SimulatedCard tamaro;
    tamaro.Withhold(DriverInterface::Encoder);
    for (SimulatedCard* each : {&card, &tamaro}) {
        ComPtr<IEnumPins> pins;
        ASSERT_EQ(each->Filter()->EnumPins(pins.Receive()), S_OK);
        std::size_t outputs = 0;
        IPin* got = nullptr;
        while (pins->Next(1, &got, nullptr) == S_OK) {
            const auto pin = ComPtr<IPin>::Adopt(got);
            PIN_DIRECTION direction = PINDIR_INPUT;
            ASSERT_EQ(pin->QueryDirection(&direction), S_OK);
            if (direction != PINDIR_OUTPUT) {
                continue;
            }
            ++outputs;
            const auto pinConfig = ComPtr<IAMStreamConfig>::Query(pin.Get());
            const auto pinControl = ComPtr<IAMStreamControl>::Query(pin.Get());
            ASSERT_TRUE(pinConfig && pinControl);
            AM_MEDIA_TYPE* type = nullptr;
            EXPECT_EQ(pinConfig->GetFormat(&type), S_OK);
            DeleteMediaType(type);
            AM_STREAM_INFO info{};
            EXPECT_EQ(pinControl->GetInfo(&info), S_OK);
        }
        EXPECT_EQ(outputs, 2u);
    }
}

// The preview pin: of its category, the same types as the capture pin, with
// IAMStreamConfig and IAMStreamControl as every output pin of Windows'
// capture filters has them; connected to a grabber of its own that takes
// RGB24, it streams beside the capture pin, its samples without times.
TEST_F(CapturePinTest, ThePreviewPinStreamsBesideTheCapturePin)
{
    ComPtr<IPin> preview;
    ASSERT_EQ(card.Filter()->FindPin(L"Preview", preview.Receive()), S_OK);
    const auto properties = ComPtr<IKsPropertySet>::Query(preview.Get());
    ASSERT_TRUE(properties);
    GUID category{};
    DWORD returned = 0;
    EXPECT_EQ(
        properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category, &returned),
        S_OK);
    EXPECT_EQ(category, PIN_CATEGORY_PREVIEW);
    EXPECT_TRUE(ComPtr<IAMStreamConfig>::Query(preview.Get()));
    EXPECT_TRUE(ComPtr<IAMStreamControl>::Query(preview.Get()));

    const auto second = Make<IBaseFilter>(CLSID_SampleGrabber, IID_IBaseFilter);
    ASSERT_EQ(graph->AddFilter(second.Get(), L"Preview Grabber"), S_OK);
    const auto secondGrabbing = ComPtr<ISampleGrabber>::Query(second.Get());
    AM_MEDIA_TYPE wanted{};
    wanted.majortype = MEDIATYPE_Video;
    wanted.subtype = MEDIASUBTYPE_RGB24;
    ASSERT_EQ(secondGrabbing->SetMediaType(&wanted), S_OK);
    ComPtr<IPin> secondIn;
    ASSERT_EQ(second->FindPin(L"In", secondIn.Receive()), S_OK);
    ASSERT_EQ(graph->ConnectDirect(preview.Get(), secondIn.Get(), nullptr), S_OK);
    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(secondIn->ConnectionMediaType(&connected), S_OK);
    EXPECT_EQ(connected.subtype, MEDIASUBTYPE_RGB24);
    EXPECT_EQ(SizeOf(connected), std::make_pair(LONG{704}, LONG{480}));
    FreeMediaType(connected);

    auto* previewed = new GrabbedFrames(true);
    ASSERT_EQ(secondGrabbing->SetCallback(previewed, 0), S_OK);
    GrabbedFrames& captured = Grab();
    ASSERT_EQ(control->Run(), S_OK);
    Wait(0.5);
    ASSERT_EQ(control->Stop(), S_OK);
    secondGrabbing->SetCallback(nullptr, 0);
    const std::vector<GrabbedFrames::Frame> previews = previewed->Frames();
    previewed->Release();
    EXPECT_GE(captured.Frames().size(), 5u);
    ASSERT_GE(previews.size(), 5u);
    SimFormat rgb24;
    rgb24.subtype = SimSubtype::Rgb24;
    std::vector<unsigned char> expected(rgb24.MaxSampleSize());
    for (const GrabbedFrames::Frame& frame : previews) {
        EXPECT_FALSE(frame.timed) << "a preview pin's samples carry no times";
        ASSERT_EQ(frame.bytes.size(), 704u * 480 * 3);
        const std::uint32_t number = StripNumber(rgb24, frame.bytes.data());
        rgb24.Fill(number, expected.data());
        EXPECT_TRUE(frame.bytes == expected) << "frame " << number;
    }

    // The preview pin's window, as on the capture pin: stopped from now,
    // it delivers nothing while the capture pin goes on; started, it flows.
    const auto previewControl = ComPtr<IAMStreamControl>::Query(preview.Get());
    ASSERT_TRUE(previewControl);
    const auto runFor = [&](double seconds) {
        auto* grabbing = new GrabbedFrames(true);
        EXPECT_EQ(secondGrabbing->SetCallback(grabbing, 0), S_OK);
        EXPECT_EQ(control->Run(), S_OK);
        Wait(seconds);
        EXPECT_EQ(control->Stop(), S_OK);
        secondGrabbing->SetCallback(nullptr, 0);
        const std::size_t count = grabbing->Frames().size();
        grabbing->Release();
        return count;
    };
    EXPECT_EQ(previewControl->StopAt(nullptr, FALSE, 0), S_OK);
    const std::size_t before = captured.Frames().size();
    EXPECT_EQ(runFor(0.4), 0u) << "stopped: nothing delivered";
    EXPECT_GE(captured.Frames().size(), before + 5) << "the capture pin delivers all the same";
    EXPECT_EQ(previewControl->StartAt(nullptr, 0), S_OK);
    EXPECT_GE(runFor(0.4), 5u) << "started again";

    EXPECT_EQ(preview->Disconnect(), S_OK);
    EXPECT_EQ(secondIn->Disconnect(), S_OK);
    EXPECT_EQ(graph->RemoveFilter(second.Get()), S_OK);
}

} // namespace
