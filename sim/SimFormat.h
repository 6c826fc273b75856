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
// after that. A rate that is not a positive, finite number stops the frames,
// and so does one too fast for a frame to last 100 ns or too slow for its
// time stamps to fit a REFERENCE_TIME (below about 1e-12 frames a second).
//
// Output: RGB32 frames, bottom-up, with a test pattern of eight colour bars
// that moves 4 pixels a frame; or, after SetSubtype(MEDIASUBTYPE_MP4S),
// MPEG-4 samples: a sync point every GOP length frames (SetGopSize; 12 until
// set), sizes from the quality (SetQuality, 0 to 100; 50 until set):
// width x height x quality / 800 bytes, at least 64, four times that at a
// sync point. Their payload is a VOP start code and filler, not a decodable
// picture.
//
// Time stamps: frame n starts at n x 10^7 / rate in 100-nanosecond units of
// stream time, rounded to the nearest, and ends where frame n + 1 starts. A
// run delivers from the first frame that starts at or after the stream time
// it begins at, and never one before the last it delivered since the graph
// stopped, so the times go on across a pause and never go back.
//
// Which format it delivers: a change of the driver's takes effect at
// ApplyFormat, as a card's would: until then the card delivers what the last
// ApplyFormat took up. Between two ApplyFormats a program may choose, through
// the capture pin's IAMStreamConfig, another of the choices the card offers
// under the standard and output it has: the sizes of modes 0 to 3 at its
// rate; that choice holds until the next ApplyFormat, which takes up the
// driver's calls again. The card starts at index 1, mode 0, RGB32: 704 x 480
// frames at the rate it has.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

struct SimFormat {
    int width = 704;
    int height = 480;
    bool mpeg4 = false;
    double rate = 29.97;
    DWORD gopSize = 12;
    DWORD quality = 50;

    // Whether frames come at all.
    bool Streams() const;
    // Whether frame n's start and stop fit in stream time.
    bool Stamped(std::uint64_t frame) const;
    // The first frame that starts at or after the stream time.
    std::uint64_t FirstFrom(std::int64_t streamTime) const;
    // Frame n's start, in 100-nanosecond units from the stream's start.
    std::int64_t Start(std::uint64_t frame) const;
    bool SyncPoint(std::uint64_t frame) const;
    std::size_t SampleSize(std::uint64_t frame) const;
    // The largest sample of the format, for the allocator.
    std::size_t MaxSampleSize() const;
    // Frame n's payload, SampleSize(n) bytes.
    void Fill(std::uint64_t frame, unsigned char* data) const;

    bool operator==(const SimFormat& other) const
    {
        return width == other.width && height == other.height && mpeg4 == other.mpeg4 && rate == other.rate &&
               gopSize == other.gopSize && quality == other.quality;
    }
    bool operator!=(const SimFormat& other) const { return !(*this == other); }
};

// What the driver's calls have set, and ApplyFormat takes up.
struct SimFormatSettings {
    int standardIndex = 1;
    int mode = 0;
    int width = 0;
    int height = 0;
    bool mpeg4 = false;
    DWORD gopSize = 12;
    DWORD quality = 50;

    // The standard's own rate, which SetStandard gives a card that follows it.
    static double StandardRate(int index);
    SimFormat Format(double rate) const;
    // What a program may choose instead: modes 0 to 3 under the standard, in
    // that order, with the output, GOP length and quality as set.
    std::vector<SimFormat> Choices(double rate) const;
};

// What a capture pin asks of the card it is part of.
class SimFormatSource {
public:
    // What the card delivers now.
    virtual SimFormat Format() const = 0;
    // What a program may choose instead (SimFormatSettings::Choices).
    virtual std::vector<SimFormat> Choices() const = 0;
    // The card delivers the format from now on; or the failure of the pin,
    // which could not carry it, and the card delivers what it did.
    virtual HRESULT Choose(const SimFormat& format) = 0;

protected:
    ~SimFormatSource() = default;
};
