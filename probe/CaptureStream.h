// A card's capture, as a host previewing it would run it: the capture pin of
// the device's filter connected to the platform's sample grabber and null
// renderer in the source's graph, the graph run for a while from its first
// frame, and the frames stamped within that while summed up from the
// samples' own time stamps (StreamReport.h).
#pragma once

#include "CallbackGrabber.h"
#include "ComPtr.h"
#include "StreamReport.h"

#include <strmif.h>

#include <memory>

class CaptureStream {
public:
    // Connects the filter's capture pin (its output of PIN_CATEGORY_CAPTURE,
    // else its first output) in the graph. Throws ProbeError when it has none
    // or the connection fails.
    CaptureStream(IGraphBuilder* graph, IBaseFilter* filter);
    ~CaptureStream();
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    // Runs the graph until the first frame comes, kFirstFrameSeconds at
    // most, then until a frame stamped the time after it or later comes, and
    // stops it again; reports the frames stamped within the time, the first
    // alone for none. Keeps the first frame's bytes when asked.
    StreamReport Capture(double seconds, bool keepFirst);

private:
    struct Counter;

    // The counter outlives the grabber, which lets it go first.
    IGraphBuilder* graph_;
    ComPtr<Counter> counter_; // held by the grabber as well
    ComPtr<IPin> capture_;
    std::unique_ptr<CallbackGrabber> grabber_;
    ComPtr<IBaseFilter> renderer_;
};
