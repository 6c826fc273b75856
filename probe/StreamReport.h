// What a card's capture pin delivered in a run, summed up from the samples'
// own time stamps (CaptureStream.h), never from the wall clock.
#pragma once

#include "ReferenceTime.h"
#include "VideoFormat.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

    // Of an MPEG-4 stream, what its samples' start codes and headers say.
    struct Vops {
        std::size_t i = 0;
        std::size_t p = 0;
        std::size_t other = 0;                        // B-VOPs and sprites
        std::size_t none = 0;                         // samples with no VOP: no MPEG-4 video
        std::vector<std::size_t> iSpacing;            // the distinct distances between I-VOPs, in frames
        std::optional<std::pair<int, int>> layerSize; // the first video object layer header's
        std::size_t syncNotI = 0;                     // samples flagged as sync points that are no I-VOP
        std::size_t iNotSync = 0;                     // I-VOPs not flagged as sync points
        std::uint64_t bytes = 0;                      // of every sample

        // Bytes a second at the rate the stream's frames came at.
        double BytesPerSecond(std::size_t frames, double rate) const;
    };
    std::optional<Vops> mpeg4;

    // The first frame, as it came, for a picture of it: its number (the
    // sample's media time) and its bytes; none where none was kept.
    std::int64_t firstFrame = -1;
    std::vector<unsigned char> firstBytes;

    // "60 frames, 704x480 RGB32, 29.97 fps from the sample times, 0 gaps";
    // of MPEG-4, with its VOPs: ", 6 I-VOPs and 54 P-VOPs, an I-VOP every 10
    // frames, a VOL of 704x480, 12000 bytes a second".
    std::string Text() const;
};
