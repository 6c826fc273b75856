#include "CaptureStream.h"

#include "CardIdentifiers.h"

#include "CapturePin.h"
#include "ComObject.h"
#include "Interrupt.h"
#include "MediaType.h"
#include "Mpeg4Sample.h"
#include "ProbeError.h"

#include <dshow.h>
#include <qedit.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

// MinGW's qedit.h leaves out the class its strmiids library defines.
extern "C" const CLSID CLSID_NullRenderer;

namespace {

ComPtr<IBaseFilter> AddNullRenderer(IGraphBuilder* graph)
{
    ComPtr<IBaseFilter> filter;
    ThrowIfFailed(
        CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.ReceiveVoid()),
        "cannot create the platform's null renderer");
    ThrowIfFailed(graph->AddFilter(filter.Get(), L"Null Renderer"), "cannot add the null renderer to the graph");
    return filter;
}

} // namespace

// What each sample told, as it passed the grabber.
struct CaptureStream::Counter final : ComObject<ISampleGrabberCB> {
    struct Sample {
        REFERENCE_TIME start;
        REFERENCE_TIME stop;
        bool sync;
        long bytes;
        Mpeg4Sample mpeg4; // read where the stream is MPEG-4
    };

    HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override
    {
        Sample seen{0, 0, sample->IsSyncPoint() == S_OK, sample->GetActualDataLength(), {}};
        if (sample->GetTime(&seen.start, &seen.stop) == VFW_E_SAMPLE_TIME_NOT_SET) {
            seen.start = seen.stop = -1;
        }
        BYTE* bytes = nullptr;
        if (mpeg4 && SUCCEEDED(sample->GetPointer(&bytes)) && bytes && seen.bytes > 0) {
            seen.mpeg4 = Mpeg4Sample::Read(bytes, static_cast<std::size_t>(seen.bytes));
        }
        std::unique_lock<std::mutex> held(lock);
        if (keepFirst && samples.empty()) {
            BYTE* data = nullptr;
            LONGLONG number = -1;
            LONGLONG after = -1;
            if (SUCCEEDED(sample->GetPointer(&data)) && data) {
                first.assign(data, data + sample->GetActualDataLength());
            }
            firstNumber = SUCCEEDED(sample->GetMediaTime(&number, &after)) ? number : -1;
        }
        samples.push_back(seen);
        held.unlock();
        came.notify_all();
        return S_OK;
    }

    // Whether a first sample came within the time, before Ctrl-C.
    bool AwaitFirst(double seconds)
    {
        return Await(seconds, [this] { return !samples.empty(); });
    }

    // Waits until a sample starts at the end of the stream's time from the
    // first, or later, so that every frame within it has come; for a card
    // whose samples carry no times, until the time has passed on the clock.
    // At most the time and the first frame's bound on the clock, for a card
    // that stops sending or stamps slower than it sends.
    void AwaitTime(REFERENCE_TIME time)
    {
        const double seconds = static_cast<double>(time) / kUnitsPerSecond;
        std::unique_lock<std::mutex> held(lock);
        const REFERENCE_TIME first = samples.front().start;
        held.unlock();
        if (first < 0) {
            WaitUnlessInterrupted(seconds);
            return;
        }
        Await(seconds + kFirstFrameSeconds, [&] { return samples.back().start >= first + time; });
    }

    // Whether what it waits for came within the time, before Ctrl-C.
    template <typename Came>
    bool Await(double seconds, Came done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::unique_lock<std::mutex> held(lock);
        while (!done() && !Interrupted() && std::chrono::steady_clock::now() < until) {
            came.wait_for(held, std::chrono::milliseconds(20));
        }
        return done() && !Interrupted();
    }
    // An MPEG-4 stream's VOPs, as its samples said them.
    static StreamReport::Vops VopsOf(const std::vector<Sample>& samples)
    {
        StreamReport::Vops vops;
        std::set<std::size_t> spacing;
        std::optional<std::size_t> lastI;
        for (std::size_t k = 0; k < samples.size(); ++k) {
            const Sample& sample = samples[k];
            vops.bytes += static_cast<std::uint64_t>(std::max(sample.bytes, 0L));
            if (!vops.layerSize) {
                vops.layerSize = sample.mpeg4.layerSize;
            }
            if (!sample.mpeg4.vop) {
                ++vops.none;
                continue;
            }
            const bool intra = *sample.mpeg4.vop == 'I';
            intra ? ++vops.i : *sample.mpeg4.vop == 'P' ? ++vops.p : ++vops.other;
            vops.syncNotI += sample.sync && !intra ? 1 : 0;
            vops.iNotSync += intra && !sample.sync ? 1 : 0;
            if (intra) {
                if (lastI) {
                    spacing.insert(k - *lastI);
                }
                lastI = k;
            }
        }
        vops.iSpacing.assign(spacing.begin(), spacing.end());
        return vops;
    }

    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

    std::vector<Sample> Take()
    {
        const std::lock_guard<std::mutex> held(lock);
        return std::exchange(samples, {});
    }

    std::mutex lock;
    std::condition_variable came;
    std::vector<Sample> samples;
    bool keepFirst = false;
    std::atomic<bool> mpeg4{false};   // the connection's: its samples are read
    std::vector<unsigned char> first; // the first sample's bytes, when kept
    std::int64_t firstNumber = -1;
};

CaptureStream::CaptureStream(IGraphBuilder* graph, IBaseFilter* filter)
    : graph_(graph), counter_(ComPtr<Counter>::Adopt(new Counter)), capture_(FindPin(filter, PINDIR_OUTPUT, true))
{
    if (!capture_) {
        throw ProbeError("the card's filter has no output pin to capture from");
    }
    grabber_ = std::make_unique<CallbackGrabber>(graph, L"Sample Grabber", counter_.Get());
    renderer_ = AddNullRenderer(graph);
    const ComPtr<IPin> grabberIn = FindPin(grabber_->Filter(), PINDIR_INPUT, false);
    const ComPtr<IPin> grabberOut = FindPin(grabber_->Filter(), PINDIR_OUTPUT, false);
    const ComPtr<IPin> rendererIn = FindPin(renderer_.Get(), PINDIR_INPUT, false);
    ThrowIfFailed(grabberIn && grabberOut && rendererIn ? S_OK : E_UNEXPECTED, "the sample grabber lacks its pins");
    ThrowIfFailed(capture_->Connect(grabberIn.Get(), nullptr), "the card's capture pin does not connect");
    ThrowIfFailed(graph->ConnectDirect(grabberOut.Get(), rendererIn.Get(), nullptr),
                  "the sample grabber does not connect to the null renderer");
}

CaptureStream::~CaptureStream() = default;

StreamReport CaptureStream::Capture(double seconds, bool keepFirst)
{
    ComPtr<IMediaControl> control;
    ThrowIfFailed(ComPtr<IGraphBuilder>::Share(graph_).QueryTo(control), "the graph has no IMediaControl");
    counter_->Take();
    {
        ScopedMediaType connected;
        counter_->mpeg4 = SUCCEEDED(capture_->ConnectionMediaType(connected.Get())) && connected->subtype == kCardMp4s;
        const std::lock_guard<std::mutex> held(counter_->lock);
        counter_->keepFirst = keepFirst;
        counter_->first.clear();
        counter_->firstNumber = -1;
    }
    ThrowIfFailed(control->Run(), "the graph does not run");
    // Counted from the first frame, whenever the card sends it, over the
    // time the samples' own stamps give: the same frames however late each
    // came.
    const auto time = static_cast<REFERENCE_TIME>(std::llround(seconds * kUnitsPerSecond));
    if (counter_->AwaitFirst(kFirstFrameSeconds)) {
        counter_->AwaitTime(time);
    }
    control->Stop();
    std::vector<Counter::Sample> samples = counter_->Take();
    if (!samples.empty() && samples.front().start >= 0) {
        // The frames after the first that start at its time's end or later,
        // which AwaitTime waited for; with no time asked for, all of them.
        const REFERENCE_TIME end = samples.front().start + time;
        samples.erase(std::find_if(samples.begin() + 1, samples.end(),
                                   [end](const Counter::Sample& sample) { return sample.start >= end; }),
                      samples.end());
    }

    StreamReport report;
    ScopedMediaType type;
    if (SUCCEEDED(capture_->ConnectionMediaType(type.Get()))) {
        report.format = FormatOf(*type).value_or(VideoFormat{type->subtype});
    }
    {
        const std::lock_guard<std::mutex> held(counter_->lock);
        report.firstFrame = counter_->firstNumber;
        report.firstBytes = std::move(counter_->first);
    }
    report.frames = samples.size();
    std::set<std::int64_t> intervals;
    std::set<std::size_t> spacing;
    std::size_t lastSync = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (i > 0) {
            intervals.insert(samples[i].start - samples[i - 1].start);
            report.gaps += samples[i].start != samples[i - 1].stop ? 1 : 0;
        }
        if (samples[i].sync) {
            if (report.syncPoints > 0) {
                spacing.insert(i - lastSync);
            }
            lastSync = i;
            ++report.syncPoints;
        }
    }
    if (samples.size() > 1 && samples.back().start > samples.front().start) {
        report.rate = static_cast<double>(samples.size() - 1) * kUnitsPerSecond /
                      static_cast<double>(samples.back().start - samples.front().start);
    }
    report.intervals.assign(intervals.begin(), intervals.end());
    report.syncSpacing.assign(spacing.begin(), spacing.end());
    if (counter_->mpeg4) {
        report.mpeg4 = Counter::VopsOf(samples);
    }
    return report;
}
