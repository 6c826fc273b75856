// A card's live picture as a technician first looks at it: its preview
// stream rendered through the platform's capture graph builder (the preview
// pin where the card has one, else its capture pin through the Smart Tee the
// builder puts in) into the platform's default video renderer, whose window
// shows for a while, and what the renderer says it drew.
#pragma once

#include "CallbackGrabber.h"
#include "ComPtr.h"
#include "PreviewReport.h"
#include "VideoFormat.h"

#include <strmif.h>

#include <memory>
#include <string>
#include <vector>

class PreviewWindow {
public:
    // Renders the filter's preview stream in the graph. Throws ProbeError
    // when the builder cannot.
    PreviewWindow(IGraphBuilder* graph, IBaseFilter* filter);
    // Takes what it added out of the graph again, for the next step.
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    // What the renderer is given.
    const VideoFormat& Format() const { return format_; }

    // Runs the graph with the window shown under the caption for the time,
    // or until the user closes it or presses Esc, or Ctrl-C; then stops it.
    PreviewReport Show(const std::wstring& caption, double seconds);

private:
    struct Counter;

    // The filters the preview puts in the graph, taken out again when it
    // goes, whether the preview was built or failed halfway.
    class Additions {
    public:
        explicit Additions(IGraphBuilder* graph);
        ~Additions();
        Additions(const Additions&) = delete;
        Additions& operator=(const Additions&) = delete;

        // The filters in the graph now that were not at the start.
        std::vector<ComPtr<IBaseFilter>> Filters() const;

    private:
        IGraphBuilder* graph_;
        std::vector<ComPtr<IBaseFilter>> before_;
    };

    void Build(IBaseFilter* filter);

    // In the order they go last to first: the grabber lets its callback go
    // before the counter does, and the added filters leave the graph last.
    IGraphBuilder* graph_;
    Additions additions_;
    ComPtr<Counter> counter_; // held by the grabber as well
    ComPtr<IBaseFilter> renderer_;
    VideoFormat format_;
    std::string from_;
    std::unique_ptr<CallbackGrabber> grabber_; // between the card and the renderer, counting
};
