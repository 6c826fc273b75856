// What a card's capture pin delivered in a run, summed up from the samples'
// own time stamps (CaptureStream.h), never from the wall clock.
#pragma once

#include "ReferenceTime.h"
#include "VideoFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How long a run waits for a card's first frame after the graph starts,
// before the stream is counted from it: a card that sends none by then has
// failed to deliver.
inline constexpr double kFirstFrameSeconds = 5;

struct StreamReport {
    VideoFormat format; // of the connection
    std::size_t frames = 0;
    double rate = 0;                     // frames per second from the first and last start; 0 for fewer than 2
    std::size_t gaps = 0;                // samples that do not start where the one before stopped
    std::vector<std::int64_t> intervals; // the distinct start-to-start spacings, in 100 ns
    std::size_t syncPoints = 0;
    std::vector<std::size_t> syncSpacing; // the distinct distances between sync points, in frames

    // The first frame, as it came, for a picture of it: its number (the
    // sample's media time) and its bytes; none where none was kept.
    std::int64_t firstFrame = -1;
    std::vector<unsigned char> firstBytes;

    // "60 frames, 704x480 RGB32, 29.97 fps from the sample times, 0 gaps"
    std::string Text() const;
};
