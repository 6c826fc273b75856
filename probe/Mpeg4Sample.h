// What a sample of an MPEG-4 Part 2 video stream says of itself, read from
// its start codes and headers, never its pixels: the coding type of the VOP
// it carries and the size a video object layer header in it gives. Any
// card's samples, whatever they hold: what is not MPEG-4 video reads as none.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

struct Mpeg4Sample {
    // 'I', 'P', 'B' or 'S' (sprite), of its first VOP; none where it has no
    // VOP start code.
    std::optional<char> vop;
    // width and height, of a video object layer header with a rectangular
    // shape; none where it has none.
    std::optional<std::pair<int, int>> layerSize;

    static Mpeg4Sample Read(const unsigned char* data, std::size_t size);
};
