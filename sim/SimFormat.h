// What the simulated card delivers, and how the driver's calls decide it. No
// driver documents what its frame-size modes and standard indexes mean, so
// this card follows a model of its own:
//
// Geometry, by the standard index (SetStandard's first argument) and the
// frame-size mode (SetFrameSize's first):
//
//              index 0 (625 lines)   index 1 (525 lines)
//     mode 0   704 x 576             704 x 480            the full frame
//     mode 1   704 x 288             704 x 240            one field a frame
//     mode 2   352 x 288             352 x 240
//     mode 3   176 x 144             176 x 112
//     mode 4   the width and height SetFrameSize sent; a size of 0, odd, or
//              past the full frame gives the full frame
//     other    the full frame
//
// Rate: the card's rate as ApplyFormat finds it, which is what GetRate
// reports: the standard's (25 under index 0, 29.97 under index 1) from
// SetStandard on where the card follows its standard, and what SetRate set
// after that. The card captures a frame every 10^7 / rate units of 100 ns:
// that is its frame grid. A rate that is not a positive, finite number stops
// the frames, and so does one too fast for a frame to last 100 ns or too slow
// for its time stamps to fit a REFERENCE_TIME (below about 1e-12 frames a
// second).
//
// A program may ask for a slower rate, down to one frame a second: the card
// then delivers every step-th frame of its grid, the step the whole number
// of the grid's frames nearest the interval asked, and at most as many as a
// second holds; so at 29.97 an interval of 1000000 (10 fps) gives every
// third frame, which come every 1001001, and that is the interval the card
// says it delivers at (AvgTimePerFrame). An interval up to 0.5 % shorter
// than the grid's (333333 or 333666 where the card runs at 29.97) is the
// card's own rate; a shorter one is refused.
//
// Output: uncompressed frames, as SetSubtype chose and a program may choose
// instead: RGB32 and RGB24 bottom-up, with rows of whole 32-bit words as a
// DIB has them, YUY2 and UYVY top-down. Each shows eight colour bars of 100 %,
// white to black, that move 4 pixels a frame (in YUV, BT.601 studio range:
// white 235/128/128 to black 16/128/128), above a strip in the bottom eighth
// of the picture that carries the frame's number on the grid as 32 black and
// white blocks, white for 1, the most significant on the left. Or, after
// SetSubtype(MEDIASUBTYPE_MP4S), or a program's choice of MP4S on a card
// with an encoder, the same pictures in MPEG-4 (SimMpeg4.h): an I-VOP, the
// stream's headers before it, every GOP length frames delivered (SetGopSize;
// 10 until set, and 0 or 1 for every frame) and P-VOPs between, quantised as
// the quality says (SetQuality, 0 to 100; 85 until set).
//
// Time stamps: frame n of the grid is captured at (n + 1) x 10^7 / rate in
// 100-nanosecond units of stream time, rounded to the nearest, and starts
// there, so that no frame delivered after the graph's start starts at 0; it
// ends where the next frame delivered starts. A run delivers from the first
// frame that starts at or after the stream time it begins at, and never one
// before the last it delivered since the graph stopped, so the times go on
// across a pause and never go back.
//
// Which format it delivers: a change of the driver's takes effect at
// ApplyFormat, as a card's would: until then the card delivers what the last
// ApplyFormat took up. Between two ApplyFormats a program may choose, through
// its pins, another of the choices the card offers under the standard and
// output it has (SimFormatSettings::Choices); that choice holds until the
// next ApplyFormat, which takes up the driver's calls again. The card starts
// at index 1, mode 0, RGB32: 704 x 480 frames at the rate it has.
#pragma once

#include "SimMpeg4.h"
#include "SimPictureControls.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The layouts the card delivers. Uncompressed ones first, in the order the
// pins offer them after the driver's own choice.
enum class SimSubtype { Rgb32, Rgb24, Yuy2, Uyvy, Mp4s };

inline constexpr SimSubtype kUncompressedSubtypes[] = {SimSubtype::Rgb32, SimSubtype::Rgb24, SimSubtype::Yuy2,
                                                       SimSubtype::Uyvy};

// What the card's frames are in each layout, and the subtype that names it.
struct SimSubtypeInfo {
    SimSubtype subtype;
    const GUID& guid;
    WORD bitCount;     // biBitCount
    DWORD compression; // biCompression: BI_RGB (0), or the FOURCC
};
const SimSubtypeInfo& InfoOf(SimSubtype subtype);
// The layout a subtype names, if the card has it.
std::optional<SimSubtype> SubtypeOf(const GUID& subtype);

struct SimFormat {
    int width = 704;
    int height = 480;
    SimSubtype subtype = SimSubtype::Rgb32;
    double rate = 29.97; // the card's: its frame grid
    // Every step-th frame of the grid is delivered, for a slower rate a
    // program chose; 1 for every frame.
    std::uint64_t step = 1;
    DWORD gopSize = 10;
    DWORD quality = 85;

    bool Mpeg4() const { return subtype == SimSubtype::Mp4s; }
    // Whether frames come at all.
    bool Streams() const;

    // The grid's interval, rounded, as AvgTimePerFrame gives a rate; 0 where
    // no frames come.
    std::int64_t GridInterval() const;
    // The interval the card delivers at, step frames of the grid, rounded:
    // what AvgTimePerFrame says.
    std::int64_t Interval() const;
    // The range a program may ask for: from 0.5 % faster than the grid to
    // one frame a second, or the grid's where that is slower.
    std::int64_t FastestInterval() const;
    std::int64_t SlowestInterval() const;
    // The format at the interval a program asks for, at the step nearest
    // it; nothing where the interval is outside the range.
    std::optional<SimFormat> At(std::int64_t asked) const;

    // Frames are counted as delivered, k from 0 at the stream's start; frame
    // k is frame Number(k) of the card's grid, which its picture shows.
    std::uint64_t Number(std::uint64_t frame) const;
    // Whether frame k's start and stop fit in stream time.
    bool Stamped(std::uint64_t frame) const;
    // The first frame that starts at or after the stream time.
    std::uint64_t FirstFrom(std::int64_t streamTime) const;
    // Frame k's start, in 100-nanosecond units from the stream's start: the
    // time the card captured it.
    std::int64_t Start(std::uint64_t frame) const;

    bool SyncPoint(std::uint64_t frame) const;
    // A row's bytes in memory, for uncompressed layouts.
    std::size_t Stride() const;
    // Frame k's size: an uncompressed frame's, or its VOP's, its headers
    // with it at a sync point.
    std::size_t SampleSize(std::uint64_t frame) const;
    // The largest sample of the format, for the allocator.
    std::size_t MaxSampleSize() const;
    // What a sample takes on average, as a media type's bit rate says it.
    std::size_t EstimatedSampleSize() const;
    // Frame k's payload into data, which holds MaxSampleSize() bytes, its
    // picture under the controls; its size. In MPEG-4, frame 0 and each
    // sync point an I-VOP after the stream's headers, the rest P-VOPs from
    // the frame before, as the controls `before` made it (SimMpeg4.h).
    std::size_t Fill(std::uint64_t frame, unsigned char* data, const SimPictureControls& controls,
                     const SimPictureControls& before) const;
    std::size_t Fill(std::uint64_t frame, unsigned char* data) const { return Fill(frame, data, {}, {}); }
    // The picture of frame `number` of the grid, in YUV 4:2:0.
    void Picture(std::uint64_t number, SimPicture& picture, const SimPictureControls& controls = {}) const;
    // The stream's headers, which an MPEG-4 media type carries.
    std::vector<unsigned char> Mpeg4Headers() const;

    bool operator==(const SimFormat& other) const
    {
        return width == other.width && height == other.height && subtype == other.subtype && rate == other.rate &&
               step == other.step && gopSize == other.gopSize && quality == other.quality;
    }
    bool operator!=(const SimFormat& other) const { return !(*this == other); }
};

// What the driver's calls have set, and ApplyFormat takes up.
struct SimFormatSettings {
    int standardIndex = 1;
    int mode = 0;
    int width = 0;
    int height = 0;
    SimSubtype subtype = SimSubtype::Rgb32;
    DWORD gopSize = 10;
    DWORD quality = 85;

    // The standard's own rate, which SetStandard gives a card that follows it.
    static double StandardRate(int index);
    SimFormat Format(double rate) const;
    // What a program may choose instead, with the driver's own first: its
    // size, then the other sizes of modes 0 to 3 under the standard; under
    // each, MPEG-4 alone while the output is compressed, else the driver's
    // subtype and then the other uncompressed ones, and after them all, on
    // a card with an encoder, MPEG-4 at each size. All at the rate, GOP
    // length and quality as set.
    std::vector<SimFormat> Choices(double rate, bool encoder) const;
};

// What a pin asks of the card it is part of.
class SimFormatSource {
public:
    // What the card delivers now.
    virtual SimFormat Format() const = 0;
    // What a program may choose instead (SimFormatSettings::Choices).
    virtual std::vector<SimFormat> Choices() const = 0;
    // The picture's controls the next frame shows.
    virtual SimPictureControls PictureControls() const = 0;
    // What a program chose since the driver's last ApplyFormat, if it did.
    virtual std::optional<SimFormat> Chosen() const = 0;
    // A program's choice: the card delivers the format from now on; or the
    // failure of the capture pin, which could not carry it, and the card
    // delivers what it did.
    virtual HRESULT Choose(const SimFormat& format) = 0;
    // The capture pin connected with the format: the card delivers it.
    virtual void Carry(const SimFormat& format) = 0;

protected:
    ~SimFormatSource() = default;
};
