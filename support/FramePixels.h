// Reading a simulated card's frame as a program reads the pixels it got:
// where picture row y, column x lies in the layout's bytes, and the frame
// number the strip in the bottom eighth shows.
#pragma once

#include "SimFormat.h"

#include <cstddef>
#include <cstdint>

// The first byte of the pixel, or of the pair of pixels YUV packs it in.
inline std::size_t PixelOffset(const SimFormat& format, int x, int y)
{
    const bool bottomUp = format.subtype == SimSubtype::Rgb32 || format.subtype == SimSubtype::Rgb24;
    const bool packed = format.subtype == SimSubtype::Yuy2 || format.subtype == SimSubtype::Uyvy;
    const auto row = static_cast<std::size_t>(bottomUp ? format.height - 1 - y : y);
    const std::size_t bytes = format.subtype == SimSubtype::Rgb32 ? 4 : format.subtype == SimSubtype::Rgb24 ? 3 : 2;
    const auto column = static_cast<std::size_t>(packed ? x / 2 * 2 : x);
    return row * format.Stride() + column * bytes;
}

// Whether the pixel is bright: its green, or its luma.
inline bool Bright(const SimFormat& format, const unsigned char* frame, int x, int y)
{
    std::size_t at = PixelOffset(format, x, y);
    if (format.subtype == SimSubtype::Yuy2) {
        at += static_cast<std::size_t>(x % 2) * 2;
    } else if (format.subtype == SimSubtype::Uyvy) {
        at += 1 + static_cast<std::size_t>(x % 2) * 2;
    } else {
        at += 1;
    }
    return frame[at] > 128;
}

// The 32 blocks of the strip of a picture of the size, read at their
// middles by bright(x, y), the leftmost the most significant.
template <class IsBright>
std::uint32_t StripNumberBy(int width, int height, IsBright bright)
{
    std::uint32_t number = 0;
    const int y = height - 1 - height / 16;
    for (int block = 0; block < 32; ++block) {
        const int x = (2 * block + 1) * width / 64;
        number = number << 1 | (bright(x, y) ? 1u : 0u);
    }
    return number;
}

inline std::uint32_t StripNumber(const SimFormat& format, const unsigned char* frame)
{
    return StripNumberBy(format.width, format.height, [&](int x, int y) { return Bright(format, frame, x, y); });
}
