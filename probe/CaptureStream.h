// A card's capture, as a host previewing it would run it: the capture pin of
// the device's filter connected to the platform's sample grabber and null
// renderer in the source's graph, the graph run for a while, and what arrived
// summed up from the samples' own time stamps, never from the wall clock.
#pragma once

#include "ComPtr.h"

#include <strmif.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct StreamReport {
    std::size_t frames = 0;
    int width = 0;
    int height = 0;
    std::string subtype;                 // "RGB32", "MP4S", or the GUID braced
    double rate = 0;                     // frames per second from the first and last start; 0 for fewer than 2
    std::size_t gaps = 0;                // samples that do not start where the one before stopped
    std::vector<std::int64_t> intervals; // the distinct start-to-start spacings, in 100 ns
    std::size_t syncPoints = 0;
    std::vector<std::size_t> syncSpacing; // the distinct distances between sync points, in frames

    // "60 frames, 704x480 RGB32, 29.97 fps from the sample times, 0 gaps"
    std::string Text() const;
};

class CaptureStream {
public:
    // Connects the filter's capture pin (its output of PIN_CATEGORY_CAPTURE,
    // else its first output) in the graph. Throws ProbeError when it has none
    // or the connection fails.
    CaptureStream(IGraphBuilder* graph, IBaseFilter* filter);
    ~CaptureStream();
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    // Runs the graph for the time and stops it again.
    StreamReport Capture(double seconds);

private:
    struct Counter;

    IGraphBuilder* graph_;
    ComPtr<IPin> capture_;
    ComPtr<IBaseFilter> grabber_;
    ComPtr<IBaseFilter> renderer_;
    Counter* counter_; // one reference, held by the grabber as well
};
