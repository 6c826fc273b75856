#include "SimFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Size {
    int width;
    int height;
};

// The full frame of a standard, and the sizes of modes 0 to 3 as its share.
Size FullFrame(int standardIndex) { return {704, standardIndex == 0 ? 576 : 480}; }

Size ModeSize(int standardIndex, int mode, int width, int height)
{
    const Size full = FullFrame(standardIndex);
    switch (mode) {
    case 1:
        return {full.width, full.height / 2};
    case 2:
        return {full.width / 2, full.height / 2};
    case 3:
        return {full.width / 4, full.height == 480 ? 112 : 144};
    case 4:
        if (width > 0 && height > 0 && width % 2 == 0 && height % 2 == 0 && width <= full.width &&
            height <= full.height) {
            return {width, height};
        }
        return full;
    default:
        return full;
    }
}

constexpr std::size_t kLeastMpeg4 = 64;

} // namespace

double SimFormatSettings::StandardRate(int index) { return index == 0 ? 25.0 : 29.97; }

SimFormat SimFormatSettings::Format(double rate) const
{
    const Size size = ModeSize(standardIndex, mode, width, height);
    return {size.width, size.height, mpeg4, rate, gopSize, std::min<DWORD>(quality, 100)};
}

std::vector<SimFormat> SimFormatSettings::Choices(double rate) const
{
    std::vector<SimFormat> choices;
    for (int choice = 0; choice < 4; ++choice) {
        SimFormatSettings chosen = *this;
        chosen.mode = choice;
        choices.push_back(chosen.Format(rate));
    }
    return choices;
}

// A frame lasts at least 100 ns.
bool SimFormat::Streams() const { return std::isfinite(rate) && rate > 0 && 1e7 / rate >= 1 && Stamped(0); }

// Stamps end at 2^62 units of stream time, over 14,000 years, well inside a
// REFERENCE_TIME, whatever a graph adds to them.
bool SimFormat::Stamped(std::uint64_t frame) const { return static_cast<double>(frame + 1) * 1e7 / rate < 0x1p62; }

std::uint64_t SimFormat::FirstFrom(std::int64_t streamTime) const
{
    if (streamTime <= 0) {
        return 0;
    }
    auto frame = static_cast<std::uint64_t>(std::ceil(static_cast<double>(streamTime) * rate / 1e7));
    // Rounding of the stamps decides, not of the division.
    while (frame > 0 && Start(frame - 1) >= streamTime) {
        --frame;
    }
    while (Start(frame) < streamTime) {
        ++frame;
    }
    return frame;
}

std::int64_t SimFormat::Start(std::uint64_t frame) const
{
    return std::llround(static_cast<double>(frame) * 1e7 / rate);
}

bool SimFormat::SyncPoint(std::uint64_t frame) const { return !mpeg4 || gopSize <= 1 || frame % gopSize == 0; }

std::size_t SimFormat::SampleSize(std::uint64_t frame) const
{
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (!mpeg4) {
        return pixels * 4;
    }
    const std::size_t predicted = std::max(kLeastMpeg4, pixels * std::size_t{quality} / 800);
    return SyncPoint(frame) ? 4 * predicted : predicted;
}

std::size_t SimFormat::MaxSampleSize() const { return SampleSize(0); }

void SimFormat::Fill(std::uint64_t frame, unsigned char* data) const
{
    const std::size_t size = SampleSize(frame);
    if (mpeg4) {
        // A VOP start code, its coding type (I or P), then filler.
        const unsigned char vop[] = {0x00, 0x00, 0x01, 0xB6,
                                     static_cast<unsigned char>(SyncPoint(frame) ? 0x00 : 0x40)};
        std::memcpy(data, vop, sizeof vop);
        std::memset(data + sizeof vop, 0xFF, size - sizeof vop);
        return;
    }
    // Eight bars, white to black as a test card has them, moving right.
    static const unsigned char bars[8][4] = {
        {0xFF, 0xFF, 0xFF, 0}, {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0x00, 0}, {0x00, 0xFF, 0x00, 0},
        {0xFF, 0x00, 0xFF, 0}, {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0x00, 0}, {0x00, 0x00, 0x00, 0},
    };
    const auto shift = static_cast<std::size_t>((frame * 4) % static_cast<std::uint64_t>(width));
    for (int x = 0; x < width; ++x) {
        const std::size_t bar = ((static_cast<std::size_t>(x) + static_cast<std::size_t>(width) - shift) %
                                 static_cast<std::size_t>(width)) *
                                8 / static_cast<std::size_t>(width);
        std::memcpy(data + static_cast<std::size_t>(x) * 4, bars[bar], 4);
    }
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (int y = 1; y < height; ++y) {
        std::memcpy(data + static_cast<std::size_t>(y) * row, data, row);
    }
}
