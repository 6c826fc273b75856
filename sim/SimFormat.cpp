#include "SimFormat.h"

#include "CardIdentifiers.h"
#include "ReferenceTime.h"
#include "SimMpeg4.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

struct Size {
    int width;
    int height;

    bool operator==(const Size& other) const { return width == other.width && height == other.height; }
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
// Stamps end at 2^62 units of stream time, over 14,000 years, well inside a
// REFERENCE_TIME, whatever a graph adds to them.
constexpr double kLastStamp = 0x1p62;

constexpr DWORD kBiRgb = 0;

const SimSubtypeInfo kSubtypes[] = {
    {SimSubtype::Rgb32, kCardRgb32, 32, kBiRgb},          {SimSubtype::Rgb24, kVideoRgb24, 24, kBiRgb},
    {SimSubtype::Yuy2, kVideoYuy2, 16, kVideoYuy2.Data1}, {SimSubtype::Uyvy, kVideoUyvy, 16, kVideoUyvy.Data1},
    {SimSubtype::Mp4s, kCardMp4s, 24, kCardMp4s.Data1},
};

// The eight bars of 100 % colour, white to black as a test card has them.
struct Colour {
    unsigned char red, green, blue;
};
constexpr Colour kBars[8] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                             {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
constexpr std::size_t kWhiteBar = 0;
constexpr std::size_t kBlackBar = 7;

// Pixels the bars move right a frame.
constexpr std::uint64_t kBarsMove = 4;

// What a column shows is a colour of the frame's palette: the bars, the
// strip's white and black, which no control changes, so that the number
// can always be read; and where the picture is sharpened, the overshoot in
// the columns each side of each bar's edge, bar b's last before the next
// bar and its first after the bar before.
constexpr std::size_t kStripWhite = 8;
constexpr std::size_t kStripBlack = 9;
constexpr std::size_t BeforeEdge(std::size_t bar) { return 10 + 2 * bar; }
constexpr std::size_t AfterEdge(std::size_t bar) { return 11 + 2 * bar; }
constexpr std::size_t kPaletteSize = AfterEdge(7) + 1;
constexpr std::size_t kOvershootColumns = 2;

// What frame `number` of the grid shows in each column of a picture
// `width` wide: the bar, and the strip's block, the number's bit there.
class FrameColumns {
public:
    FrameColumns(std::uint64_t number, int width, bool sharpened)
        : columns_(static_cast<std::size_t>(width)), shift_(static_cast<std::size_t>((number * kBarsMove) % columns_)),
          shown_(static_cast<std::uint32_t>(number)), sharpened_(sharpened)
    {
        for (std::size_t bar = 0; bar < 8; ++bar) {
            starts_[bar] = ((bar * columns_ + 7) / 8 + shift_) % columns_;
        }
    }
    // The bar's colour, or its overshoot where an edge with another bar is
    // within reach inside the picture.
    std::size_t Bar(std::size_t x) const
    {
        const std::size_t bar = (x + columns_ - shift_) % columns_ * 8 / columns_;
        if (!sharpened_) {
            return bar;
        }
        const std::size_t toNext = (starts_[(bar + 1) % 8] + columns_ - x) % columns_;
        if (toNext >= 1 && toNext <= kOvershootColumns && x + toNext < columns_) {
            return BeforeEdge(bar);
        }
        const std::size_t fromStart = (x + columns_ - starts_[bar]) % columns_;
        if (fromStart < kOvershootColumns && x > fromStart) {
            return AfterEdge(bar);
        }
        return bar;
    }
    std::size_t Strip(std::size_t x) const
    {
        return ((shown_ >> (31 - x * 32 / columns_)) & 1) != 0 ? kStripWhite : kStripBlack;
    }

private:
    std::size_t columns_;
    std::size_t shift_;
    std::uint32_t shown_;
    bool sharpened_;
    std::array<std::size_t, 8> starts_{}; // each bar's first column
};

// A colour in BT.601 studio range, in 8-bit steps, unrounded.
struct Studio {
    double y, u, v;
};
Studio StudioOf(const Colour& colour)
{
    const double r = colour.red / 255.0;
    const double g = colour.green / 255.0;
    const double b = colour.blue / 255.0;
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    return {16 + 219 * luma, 128 + 224 * (b - luma) / 1.772, 128 + 224 * (r - luma) / 1.402};
}

// What the controls make of a colour: the luma above black scaled by the
// contrast, the brightness added, and the chroma turned by the hue and
// scaled by the saturation.
Studio Adjusted(const Studio& colour, const SimPictureControls& controls)
{
    const double angle = static_cast<double>(controls[SimControl::Hue]) * std::acos(-1.0) / 180;
    const double gain = static_cast<double>(controls[SimControl::Saturation]) / 100;
    const double u = colour.u - 128;
    const double v = colour.v - 128;
    return {16 + (colour.y - 16) * static_cast<double>(controls[SimControl::Contrast]) / 100 +
                static_cast<double>(controls[SimControl::Brightness]),
            128 + gain * (u * std::cos(angle) - v * std::sin(angle)),
            128 + gain * (u * std::sin(angle) + v * std::cos(angle))};
}

// A colour as each layout has it: in YUV, 8-bit BT.601 with 0 and 255 left
// out; in RGB from that YUV.
struct Paint {
    unsigned char y, u, v;
    Colour rgb;
};
Paint PaintOf(const Studio& colour)
{
    const auto step = [](double value, double least, double most) {
        return static_cast<unsigned char>(std::lround(std::clamp(value, least, most)));
    };
    const double y = std::clamp(colour.y, 1.0, 254.0);
    const double u = std::clamp(colour.u, 1.0, 254.0);
    const double v = std::clamp(colour.v, 1.0, 254.0);
    const double luma = (y - 16) / 219;
    const double r = luma + 1.402 * (v - 128) / 224;
    const double b = luma + 1.772 * (u - 128) / 224;
    const double g = (luma - 0.299 * r - 0.114 * b) / 0.587;
    return {step(y, 1, 254),
            step(u, 1, 254),
            step(v, 1, 254),
            {step(255 * r, 0, 255), step(255 * g, 0, 255), step(255 * b, 0, 255)}};
}

// The frame's colours under the controls (SimPictureControls.h); at the
// defaults the bars' RGB is exact and their YUV as rounded from it.
using Palette = std::array<Paint, kPaletteSize>;
Palette PaletteOf(const SimPictureControls& controls)
{
    Palette palette{};
    std::array<Studio, 8> bars{};
    for (std::size_t i = 0; i < 8; ++i) {
        bars[i] = Adjusted(StudioOf(kBars[i]), controls);
        palette[i] = PaintOf(bars[i]);
    }
    palette[kStripWhite] = PaintOf(StudioOf(kBars[kWhiteBar]));
    palette[kStripBlack] = PaintOf(StudioOf(kBars[kBlackBar]));
    const double overshoot = static_cast<double>(controls[SimControl::Sharpness]) / 30;
    for (std::size_t bar = 0; bar < 8; ++bar) {
        const Studio& it = bars[bar];
        const Studio& next = bars[(bar + 1) % 8];
        palette[BeforeEdge(bar)] = PaintOf({it.y + overshoot * (it.y - next.y), it.u, it.v});
        palette[AfterEdge((bar + 1) % 8)] = PaintOf({next.y + overshoot * (next.y - it.y), next.u, next.v});
    }
    return palette;
}

// One row of pixels, each one of the bars' colours, colourOf(x) the index
// of pixel x's, in the layout's bytes, and zeros to the row's end.
template <class ColourOf>
void PaintRow(SimSubtype subtype, int width, std::size_t stride, const Palette& palette, ColourOf colourOf,
              unsigned char* row)
{
    const auto count = static_cast<std::size_t>(width);
    std::size_t painted = 0;
    switch (subtype) {
    case SimSubtype::Rgb32:
    case SimSubtype::Rgb24: {
        const std::size_t bytes = subtype == SimSubtype::Rgb32 ? 4 : 3;
        for (std::size_t x = 0; x < count; ++x) {
            const Colour& colour = palette[colourOf(x)].rgb;
            unsigned char* pixel = row + x * bytes;
            pixel[0] = colour.blue;
            pixel[1] = colour.green;
            pixel[2] = colour.red;
            if (bytes == 4) {
                pixel[3] = 0;
            }
        }
        painted = count * bytes;
        break;
    }
    case SimSubtype::Yuy2:
    case SimSubtype::Uyvy: {
        // Two pixels share their chroma, the left one's.
        const bool lumaFirst = subtype == SimSubtype::Yuy2;
        for (std::size_t x = 0; x + 1 < count; x += 2) {
            const Paint& left = palette[colourOf(x)];
            const unsigned char right = palette[colourOf(x + 1)].y;
            const unsigned char packed[4] = {left.y, left.u, right, left.v};
            const unsigned char swapped[4] = {left.u, left.y, left.v, right};
            std::memcpy(row + x * 2, lumaFirst ? packed : swapped, 4);
        }
        painted = count / 2 * 4;
        break;
    }
    case SimSubtype::Mp4s:
        break;
    }
    std::memset(row + painted, 0, stride - painted);
}

} // namespace

const SimSubtypeInfo& InfoOf(SimSubtype subtype) { return kSubtypes[static_cast<std::size_t>(subtype)]; }

std::optional<SimSubtype> SubtypeOf(const GUID& subtype)
{
    for (const SimSubtypeInfo& info : kSubtypes) {
        if (info.guid == subtype) {
            return info.subtype;
        }
    }
    return std::nullopt;
}

double SimFormatSettings::StandardRate(int index) { return index == 0 ? 25.0 : 29.97; }

SimFormat SimFormatSettings::Format(double rate) const
{
    const Size size = ModeSize(standardIndex, mode, width, height);
    return {size.width, size.height, subtype, rate, 1, gopSize, std::min<DWORD>(quality, 100)};
}

std::vector<SimFormat> SimFormatSettings::Choices(double rate, bool encoder) const
{
    const SimFormat own = Format(rate);
    std::vector<Size> sizes{{own.width, own.height}};
    for (int choice = 0; choice < 4; ++choice) {
        const Size size = ModeSize(standardIndex, choice, 0, 0);
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end()) {
            sizes.push_back(size);
        }
    }
    std::vector<SimSubtype> subtypes{own.subtype};
    if (!own.Mpeg4()) {
        for (SimSubtype other : kUncompressedSubtypes) {
            if (other != own.subtype) {
                subtypes.push_back(other);
            }
        }
    }
    std::vector<SimFormat> choices;
    const auto add = [&](const Size& size, SimSubtype subtype) {
        SimFormat choice = own;
        choice.width = size.width;
        choice.height = size.height;
        choice.subtype = subtype;
        choices.push_back(choice);
    };
    for (const Size& size : sizes) {
        for (SimSubtype subtype : subtypes) {
            add(size, subtype);
        }
    }
    // The encoder, which a program may turn on as the driver does.
    if (encoder && !own.Mpeg4()) {
        for (const Size& size : sizes) {
            add(size, SimSubtype::Mp4s);
        }
    }
    return choices;
}

// A frame lasts at least 100 ns.
bool SimFormat::Streams() const { return std::isfinite(rate) && rate > 0 && kUnitsPerSecond / rate >= 1 && Stamped(0); }

std::int64_t SimFormat::GridInterval() const { return Streams() ? std::llround(kUnitsPerSecond / rate) : 0; }

std::int64_t SimFormat::Interval() const
{
    return Streams() ? std::llround(static_cast<double>(step) * kUnitsPerSecond / rate) : 0;
}

std::int64_t SimFormat::FastestInterval() const
{
    return Streams() ? static_cast<std::int64_t>(std::ceil(kUnitsPerSecond / (rate * 1.005))) : 0;
}

std::int64_t SimFormat::SlowestInterval() const
{
    return Streams() ? std::max(static_cast<std::int64_t>(kUnitsPerSecond), GridInterval()) : 0;
}

std::optional<SimFormat> SimFormat::At(std::int64_t asked) const
{
    if (!Streams() || asked < FastestInterval() || asked > SlowestInterval()) {
        return std::nullopt;
    }
    SimFormat at = *this;
    const double frames = static_cast<double>(asked) * rate / kUnitsPerSecond;
    const double most = std::max(1.0, std::floor(static_cast<double>(SlowestInterval()) * rate / kUnitsPerSecond));
    at.step = static_cast<std::uint64_t>(std::clamp(std::round(frames), 1.0, most));
    return at;
}

namespace {

// Frame n of the grid is captured, and starts, a frame's time after the
// stream time the card began at.
std::int64_t GridStart(double rate, std::uint64_t frame)
{
    return std::llround(static_cast<double>(frame + 1) * kUnitsPerSecond / rate);
}

// The first frame of the grid that starts at or after the time.
std::uint64_t GridFrameFrom(double rate, std::int64_t time)
{
    if (time <= GridStart(rate, 0)) {
        return 0;
    }
    auto frame = static_cast<std::uint64_t>(std::ceil(static_cast<double>(time) * rate / kUnitsPerSecond));
    // Rounding of the stamps decides, not of the division.
    while (frame > 0 && GridStart(rate, frame - 1) >= time) {
        --frame;
    }
    while (GridStart(rate, frame) < time) {
        ++frame;
    }
    return frame;
}

} // namespace

std::uint64_t SimFormat::Number(std::uint64_t frame) const { return frame * step; }

bool SimFormat::Stamped(std::uint64_t frame) const
{
    // Frame k stops where frame k + 1 starts, grid frame (k + 1) x step.
    const double stop = (static_cast<double>(frame + 1) * static_cast<double>(step) + 1) * kUnitsPerSecond / rate;
    return stop < kLastStamp;
}

std::uint64_t SimFormat::FirstFrom(std::int64_t streamTime) const
{
    // The first of the grid's frames from then that is a step's.
    return (GridFrameFrom(rate, streamTime) + step - 1) / step;
}

std::int64_t SimFormat::Start(std::uint64_t frame) const { return GridStart(rate, Number(frame)); }

bool SimFormat::SyncPoint(std::uint64_t frame) const { return !Mpeg4() || gopSize <= 1 || frame % gopSize == 0; }

std::size_t SimFormat::Stride() const
{
    const auto pixels = static_cast<std::size_t>(width);
    switch (subtype) {
    case SimSubtype::Rgb32:
        return pixels * 4;
    case SimSubtype::Rgb24:
        return (pixels * 3 + 3) / 4 * 4;
    case SimSubtype::Yuy2:
    case SimSubtype::Uyvy:
        return pixels * 2;
    case SimSubtype::Mp4s:
        break;
    }
    return 0;
}

std::size_t SimFormat::SampleSize(std::uint64_t frame) const
{
    if (!Mpeg4()) {
        return Stride() * static_cast<std::size_t>(height);
    }
    std::vector<unsigned char> sample(MaxSampleSize());
    return Fill(frame, sample.data());
}

std::size_t SimFormat::MaxSampleSize() const
{
    if (!Mpeg4()) {
        return SampleSize(0);
    }
    return SimMpeg4::Headers(width, height, rate).size() + SimMpeg4::MostBytes(width, height);
}

std::size_t SimFormat::EstimatedSampleSize() const
{
    if (!Mpeg4()) {
        return SampleSize(0);
    }
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    return std::max(kLeastMpeg4, pixels * std::size_t{quality} / 800);
}

std::vector<unsigned char> SimFormat::Mpeg4Headers() const { return SimMpeg4::Headers(width, height, rate); }

void SimFormat::Picture(std::uint64_t number, SimPicture& picture, const SimPictureControls& controls) const
{
    picture.Resize(width, height);
    const auto columns = static_cast<std::size_t>(width);
    const FrameColumns shows(number, width, controls[SimControl::Sharpness] > 0);
    const auto rows = static_cast<std::size_t>(height);
    const std::size_t stripFrom = rows - rows / 8;
    const Palette yuv = PaletteOf(controls);
    const auto lumaWidth = static_cast<std::size_t>(picture.lumaWidth);
    const auto lumaHeight = static_cast<std::size_t>(picture.lumaHeight);
    // One row of the bars and one of the strip, their colours, the last
    // column repeated to the plane's end; every other row a copy.
    std::vector<std::size_t> bars(lumaWidth);
    std::vector<std::size_t> strip(lumaWidth);
    for (std::size_t x = 0; x < lumaWidth; ++x) {
        const std::size_t at = std::min(x, columns - 1);
        bars[x] = shows.Bar(at);
        strip[x] = shows.Strip(at);
    }
    const auto rowOf = [&](std::size_t y) -> const std::vector<std::size_t>& {
        return std::min(y, rows - 1) >= stripFrom ? strip : bars;
    };
    for (std::size_t y = 0; y < lumaHeight; ++y) {
        unsigned char* row = picture.y.data() + y * lumaWidth;
        if (y > 0 && &rowOf(y) == &rowOf(y - 1)) {
            std::memcpy(row, row - lumaWidth, lumaWidth);
            continue;
        }
        const std::vector<std::size_t>& colours = rowOf(y);
        for (std::size_t x = 0; x < lumaWidth; ++x) {
            row[x] = yuv[colours[x]].y;
        }
    }
    // Chroma of a pair of pixels and of a pair of rows is the first's, as
    // the YUY2 picture has it.
    const std::size_t chromaWidth = lumaWidth / 2;
    for (std::size_t y = 0; y < lumaHeight / 2; ++y) {
        unsigned char* u = picture.u.data() + y * chromaWidth;
        unsigned char* v = picture.v.data() + y * chromaWidth;
        if (y > 0 && &rowOf(2 * y) == &rowOf(2 * y - 2)) {
            std::memcpy(u, u - chromaWidth, chromaWidth);
            std::memcpy(v, v - chromaWidth, chromaWidth);
            continue;
        }
        const std::vector<std::size_t>& colours = rowOf(2 * y);
        for (std::size_t x = 0; x < chromaWidth; ++x) {
            u[x] = yuv[colours[2 * x]].u;
            v[x] = yuv[colours[2 * x]].v;
        }
    }
}

std::size_t SimFormat::Fill(std::uint64_t frame, unsigned char* data, const SimPictureControls& controls,
                            const SimPictureControls& before) const
{
    if (Mpeg4()) {
        // The headers before each I-VOP; a P-VOP from the frame before.
        const bool sync = SyncPoint(frame) || frame == 0;
        std::vector<unsigned char> sample = sync ? Mpeg4Headers() : std::vector<unsigned char>();
        SimPicture picture;
        Picture(Number(frame), picture, controls);
        SimPicture previous;
        SimMpeg4::Vop vop;
        vop.picture = &picture;
        vop.quantiser = SimMpeg4::QuantiserOf(quality);
        vop.timing = SimMpeg4::TimingOf(rate);
        vop.tick = Number(frame) * vop.timing.increment;
        vop.lastTick = frame == 0 ? 0 : Number(frame - 1) * vop.timing.increment;
        if (!sync) {
            Picture(Number(frame - 1), previous, before);
            vop.previous = &previous;
            vop.shift =
                static_cast<int>((Number(frame) - Number(frame - 1)) * kBarsMove % static_cast<std::uint64_t>(width));
        }
        SimMpeg4::Encode(vop, sample);
        std::memcpy(data, sample.data(), sample.size());
        return sample.size();
    }
    const std::size_t size = SampleSize(frame);
    const FrameColumns shows(Number(frame), width, controls[SimControl::Sharpness] > 0);
    const Palette palette = PaletteOf(controls);
    const auto bar = [&shows](std::size_t x) { return shows.Bar(x); };
    const auto bit = [&shows](std::size_t x) { return shows.Strip(x); };
    const std::size_t stride = Stride();
    const auto rows = static_cast<std::size_t>(height);
    const std::size_t stripRows = rows / 8;
    // RGB rows go bottom-up: the strip comes first in memory.
    const bool bottomUp = subtype == SimSubtype::Rgb32 || subtype == SimSubtype::Rgb24;
    unsigned char* const stripAt = bottomUp ? data : data + (rows - stripRows) * stride;
    unsigned char* const barsAt = bottomUp ? data + stripRows * stride : data;
    PaintRow(subtype, width, stride, palette, bar, barsAt);
    for (std::size_t y = 1; y < rows - stripRows; ++y) {
        std::memcpy(barsAt + y * stride, barsAt, stride);
    }
    if (stripRows > 0) {
        PaintRow(subtype, width, stride, palette, bit, stripAt);
        for (std::size_t y = 1; y < stripRows; ++y) {
            std::memcpy(stripAt + y * stride, stripAt, stride);
        }
    }
    return size;
}
