/*
 * Shows a card's preview stream in the platform's renderer window and reports what was drawn. The
 * constructor first has Additions note which filters the graph already holds, then Build lets the
 * capture graph builder connect the card through a counting sample grabber to a renderer. Show
 * runs the graph and pumps window messages and graph events on the calling thread until the time
 * is up, the window closes or Ctrl-C comes, then reads the counts and stops the graph. When
 * Additions is destroyed, it takes the filters that were added out of the graph again.
 */
#include "PreviewWindow.h"

#include "CapturePin.h"
#include "ComObject.h"
#include "Interrupt.h"
#include "MediaType.h"
#include "ProbeError.h"
#include "TextEncoding.h"

#include <dshow.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

std::vector<ComPtr<IBaseFilter>> FiltersOf(IGraphBuilder* graph)
{
    std::vector<ComPtr<IBaseFilter>> filters;
    ComPtr<IEnumFilters> each;
    if (SUCCEEDED(graph->EnumFilters(each.Receive())) && each) {
        // The result holds a reference to each filter, so the list stays usable while the graph
        // changes; it is empty where the graph gives no enumerator.
        for (ComPtr<IBaseFilter> filter; each->Next(1, filter.Receive(), nullptr) == S_OK;) {
            filters.push_back(std::move(filter));
        }
    }
    return filters;
}

bool Holds(const std::vector<ComPtr<IBaseFilter>>& filters, IBaseFilter* filter)
{
    return std::any_of(filters.begin(), filters.end(), [&](const ComPtr<IBaseFilter>& f) { return f.Get() == filter; });
}

// The name the system registers the filter's class under, "Video Renderer",
// as tools name a renderer; else the name it has in the graph.
std::string NameOf(IBaseFilter* filter)
{
    CLSID id{};
    wchar_t text[40] = {};
    wchar_t name[256] = {};
    DWORD size = sizeof(name);
    // The class name is the default value of the key CLSID\{...}. A GUID's text takes 38
    // characters and a null, so 40 are enough.
    if (SUCCEEDED(filter->GetClassID(&id)) && StringFromGUID2(id, text, 40) > 0 &&
        RegGetValueW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + text).c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                     name, &size) == ERROR_SUCCESS &&
        name[0]) {
        return TextEncoding::Utf8(name);
    }
    FILTER_INFO info{};
    if (FAILED(filter->QueryFilterInfo(&info))) {
        return "video renderer";
    }
    // QueryFilterInfo adds a reference to the graph it returns, which has to be released here or
    // the graph would never go.
    if (info.pGraph) {
        info.pGraph->Release();
    }
    return TextEncoding::Utf8(info.achName);
}

// The window the renderer posts its keys and mouse to, so that Esc reaches
// this thread wherever the renderer runs its window.
class Drain {
public:
    // A message-only window is never shown. It belongs to the thread that creates it, so what is
    // posted to it lands in the queue that Show empties.
    Drain() : window_(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr)) {}
    ~Drain()
    {
        if (window_) {
            DestroyWindow(window_);
        }
    }
    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;
    OAHWND Handle() const { return reinterpret_cast<OAHWND>(window_); }

private:
    HWND window_;
};

} // namespace

// The samples that pass on to the renderer: what it was given to draw,
// where it does not count what it drew.
struct PreviewWindow::Counter final : ComObject<ISampleGrabberCB> {
    HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample*) override
    {
        ++samples;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }
    // Atomic because the graph's streaming thread counts while the thread in Show resets and
    // reads.
    std::atomic<long long> samples{0};
};

PreviewWindow::PreviewWindow(IGraphBuilder* graph, IBaseFilter* filter)
    : graph_(graph), additions_(graph), counter_(ComPtr<Counter>::Adopt(new Counter))
{
    Build(filter);
}

void PreviewWindow::Build(IBaseFilter* filter)
{
    ComPtr<ICaptureGraphBuilder2> builder;
    ThrowIfFailed(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                   builder.ReceiveVoid()),
                  "cannot create the platform's capture graph builder");
    ThrowIfFailed(builder->SetFiltergraph(graph_), "the capture graph builder does not take the graph");
    grabber_ = std::make_unique<CallbackGrabber>(graph_, L"Preview Counter", counter_.Get());
    // The grabber is the filter in between, and the null sink asks for the default renderer. A
    // card without a preview pin still succeeds, with VFW_S_NOPREVIEWPIN, as the builder then
    // splits the capture pin with a Smart Tee.
    const HRESULT rendered =
        builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, filter, grabber_->Filter(), nullptr);
    ThrowIfFailed(rendered, "the capture graph builder does not render the card's preview stream");
    from_ = rendered == VFW_S_NOPREVIEWPIN ? "the capture pin through the Smart Tee" : "the preview pin";
    // Read only after rendering, when the builder has put its filters in the graph; the one that
    // offers IVideoWindow is taken as the renderer.
    const std::vector<ComPtr<IBaseFilter>> added = additions_.Filters();
    for (const ComPtr<IBaseFilter>& filter : added) {
        if (ComPtr<IVideoWindow>::Query(filter.Get())) {
            renderer_ = filter;
        }
    }
    ThrowIfFailed(renderer_ ? S_OK : E_NOINTERFACE, "the preview stream reaches no video renderer");

    // What the card sends the renderer's way: the format of its pin that
    // the builder connected.
    ComPtr<IEnumPins> pins;
    ThrowIfFailed(filter->EnumPins(pins.Receive()), "the card's filter lists no pins");
    for (ComPtr<IPin> pin; pins->Next(1, pin.Receive(), nullptr) == S_OK;) {
        ComPtr<IPin> peer;
        PIN_INFO info{};
        // A pin that is not connected fails ConnectedTo and is skipped.
        if (FAILED(pin->ConnectedTo(peer.Receive())) || FAILED(peer->QueryPinInfo(&info))) {
            continue;
        }
        // QueryPinInfo hands over a reference to the pin's filter, which owner takes on and
        // releases at the end of the round.
        const ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Adopt(info.pFilter);
        ScopedMediaType type;
        // Only a connection to an added filter is the preview's; a pin that leads to a filter from
        // before says nothing of it. Where FormatOf cannot read the type, its subtype alone is
        // kept.
        if (Holds(added, owner.Get()) && SUCCEEDED(pin->ConnectionMediaType(type.Get()))) {
            format_ = FormatOf(*type).value_or(VideoFormat{type->subtype});
        }
    }
}

// Defaulted here, where Counter is a complete type.
PreviewWindow::~PreviewWindow() = default;

PreviewWindow::Additions::Additions(IGraphBuilder* graph) : graph_(graph), before_(FiltersOf(graph)) {}

PreviewWindow::Additions::~Additions()
{
    // Filters() returns a list of its own, so removing filters does not disturb the loop.
    for (const ComPtr<IBaseFilter>& added : Filters()) {
        graph_->RemoveFilter(added.Get());
    }
}

std::vector<ComPtr<IBaseFilter>> PreviewWindow::Additions::Filters() const
{
    // Worked out anew at each call: with A in the graph before and A, B and C now, it gives B and
    // C.
    std::vector<ComPtr<IBaseFilter>> added;
    for (ComPtr<IBaseFilter>& filter : FiltersOf(graph_)) {
        if (!Holds(before_, filter.Get())) {
            added.push_back(std::move(filter));
        }
    }
    return added;
}

PreviewReport PreviewWindow::Show(const std::wstring& caption, double seconds)
{
    ComPtr<IVideoWindow> window;
    ThrowIfFailed(renderer_.QueryTo(window), "the video renderer has no window");
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    const ComPtr<IGraphBuilder> graph = ComPtr<IGraphBuilder>::Share(graph_);
    ThrowIfFailed(graph.QueryTo(control), "the graph has no IMediaControl");
    ThrowIfFailed(graph.QueryTo(events), "the graph has no IMediaEvent");

    // Has to exist until the renderer is told to post nowhere, at the end of Show.
    const Drain drain;
    window->put_MessageDrain(drain.Handle());
    BSTR title = SysAllocString(caption.c_str());
    window->put_Caption(title);
    SysFreeString(title);
    ThrowIfFailed(control->Run(), "the graph does not run");
    window->put_Visible(OATRUE);

    PreviewReport report;
    report.renderer = NameOf(renderer_.Get());
    report.from = from_;
    // The handle stays the graph's own and is not closed here. Without one it remains null, and
    // the wait below watches messages alone.
    HANDLE event = nullptr;
    events->GetEventHandle(reinterpret_cast<OAEVENT*>(&event));
    counter_->samples = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::duration<double>(seconds);
    while (!report.closed && !Interrupted()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        // Waits 50 ms at most, since neither Ctrl-C nor a hidden window wakes it for certain: with
        // 3 s left it waits 50 ms, with 20 ms left 20.
        MsgWaitForMultipleObjects(event ? 1 : 0, &event, FALSE,
                                  static_cast<DWORD>(std::min<long long>(left.count(), 50)), QS_ALLINPUT);
        // Empties the whole queue, because the wait wakes for new input and not for messages
        // already seen there.
        for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) {
            if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
                report.closed = true;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        long code = 0;
        LONG_PTR first = 0;
        LONG_PTR second = 0;
        // The timeout of 0 makes GetEvent return at once when no event is left. Each event's
        // parameters have to be freed. The end of the stream and an error that stops it end the
        // loop just as the user does.
        while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
            report.closed = report.closed || code == EC_USERABORT || code == EC_ERRORABORT || code == EC_COMPLETE;
            events->FreeEventParams(code, first, second);
        }
        long visible = OATRUE;
        // Closing the window may show only in its being hidden, so its visibility is asked in each
        // round.
        report.closed = report.closed || (SUCCEEDED(window->get_Visible(&visible)) && visible == OAFALSE);
    }
    report.shown = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Counted since the stream started, so before it stops.
    ComPtr<IQualProp> quality;
    if (SUCCEEDED(renderer_.QueryTo(quality))) {
        int drawn = 0;
        int dropped = 0;
        int hundredths = 0;
        // counted needs all three answers; after the first failure the rest are not asked and stay
        // 0.
        report.counted = SUCCEEDED(quality->get_FramesDrawn(&drawn)) &&
                         SUCCEEDED(quality->get_FramesDroppedInRenderer(&dropped)) &&
                         SUCCEEDED(quality->get_AvgFrameRate(&hundredths));
        report.drawn = drawn;
        report.dropped = dropped;
        // The renderer gives the rate in hundredths: 2500 is 25 frames per second.
        report.rate = hundredths / 100.0;
    }
    report.given = counter_->samples;
    // The graph stops before the window is hidden, and the drain is taken off while its window
    // still exists.
    control->Stop();
    window->put_Visible(OAFALSE);
    window->put_MessageDrain(0);
    return report;
}
