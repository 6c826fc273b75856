// A video format as a capture pin offers or carries it, in the few terms the
// probe holds a card to: subtype, size and rate.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct VideoFormat {
    GUID subtype{};
    int width = 0;
    int height = 0;
    double rate = 0;      // frames per second from the type's frame interval; 0 where it gives none
    bool topDown = false; // an RGB bitmap whose height is negative

    // "704x480 RGB32 at 29.97 fps"
    std::string Text() const;
};

// What one of a pin's capabilities allows.
struct VideoFormatRange {
    GUID subtype{};
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    double minRate = 0;
    double maxRate = 0;
    double rate = 0; // the rate its media type gives, 0 where none

    // "RGB32 704x480 at 29.97 fps", "RGB32 from 176x144 to 704x576 at 5 to 30 fps",
    // "RGB32 704x480 at 29.97 fps, takes 1 to 30.12 fps"
    std::string Text() const;
};

// What a capture pin offers, or why nothing.
struct PinFormats {
    std::vector<VideoFormatRange> formats;
    std::string problem;
};

// "RGB32", "YUY2", "MP4S", or the GUID braced.
std::string SubtypeName(const GUID& subtype);
// "29.97", "25": two decimals at most.
std::string RateText(double rate);
