// The Davuvuri card's MPEG-4 encoder: MPEG-4 Part 2, Simple Profile, as a
// hardware encoder on a capture card makes it, of the frame model's own
// pictures, so that any decoder plays what the card delivers.
//
// The stream: a visual object sequence, visual object, video object and
// video object layer header (rectangular, progressive, 8-bit, H.263
// quantisation, no resync markers or data partitioning), repeated before
// every I-VOP, so that a decoder can start at any sync point; then VOPs.
// An I-VOP codes every macroblock intra: an 8x8 DCT, the DC quantised by the
// standard's DC scaler and predicted from its neighbours, the AC quantised
// as H.263 does, in zigzag order, each (last, run, level) by the standard's
// intra code table, or an escape where it has none. A P-VOP predicts from the picture before: the bars move
// a known number of pixels a frame, so a macroblock that the moved picture
// before holds exactly is a motion vector alone, one that the picture before
// holds where it was is skipped, and any other (the bars' wrap at the left
// edge, the frame-number strip) is coded intra.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A picture in YUV 4:2:0, BT.601 studio range, its planes a whole number of
// macroblocks in size: luma width x height, each chroma plane half that
// both ways; past the picture's own size its last column and row repeat.
struct SimPicture {
    int width = 0; // of the picture shown
    int height = 0;
    int lumaWidth = 0; // of the planes: a multiple of 16
    int lumaHeight = 0;
    std::vector<unsigned char> y;
    std::vector<unsigned char> u;
    std::vector<unsigned char> v;

    void Resize(int shownWidth, int shownHeight);
};

class SimMpeg4 {
public:
    // The time base the VOL gives a rate: ticks a second and ticks a frame.
    struct Timing {
        unsigned resolution;
        unsigned increment;
    };
    static Timing TimingOf(double rate);

    // The quantiser for a quality from 0 to 100, and past 100 as 100: 31
    // (coarsest) at 0 to 1 (finest) at 100, in even steps.
    static unsigned QuantiserOf(unsigned quality);

    // The headers before an I-VOP, and the codec data of the media type.
    static std::vector<unsigned char> Headers(int width, int height, double rate);

    // One VOP, appended to out. An I-VOP where previous is null, else a
    // P-VOP of the picture moved `shift` luma pixels to the right since
    // previous. tick and lastTick: the VOP's and the one before's time, in
    // ticks of the rate's Timing.
    struct Vop {
        const SimPicture* picture = nullptr;
        const SimPicture* previous = nullptr;
        int shift = 0;
        unsigned quantiser = 5;
        std::uint64_t tick = 0;
        std::uint64_t lastTick = 0;
        Timing timing{25, 1};
    };
    static void Encode(const Vop& vop, std::vector<unsigned char>& out);

    // The most bytes a VOP of the size takes, with its headers.
    static std::size_t MostBytes(int width, int height);
};
