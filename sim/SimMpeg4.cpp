#include "SimMpeg4.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The start codes' last byte (ISO/IEC 14496-2, table 6-3).
constexpr unsigned kVideoObject = 0x00;
constexpr unsigned kVideoObjectLayer = 0x20;
constexpr unsigned kVisualObjectSequence = 0xB0;
constexpr unsigned kVisualObject = 0xB5;
constexpr unsigned kVop = 0xB6;

// A variable-length code: its bits, the last `length` of `code`.
struct Code {
    std::uint32_t code;
    int length;
};

// dct_dc_size_luminance and _chrominance, by size 0 to 12 (tables B-13, B-14).
constexpr Code kDcSizeLuma[] = {{3, 3}, {3, 2}, {2, 2}, {2, 3}, {1, 3},  {1, 4}, {1, 5},
                                {1, 6}, {1, 7}, {1, 8}, {1, 9}, {1, 10}, {1, 11}};
constexpr Code kDcSizeChroma[] = {{3, 2}, {2, 2}, {1, 2}, {1, 3},  {1, 4},  {1, 5}, {1, 6},
                                  {1, 7}, {1, 8}, {1, 9}, {1, 10}, {1, 11}, {1, 12}};
// mcbpc of an intra macroblock (mb_type 3) by its cbpc, in an I-VOP (B-6)
// and in a P-VOP (B-7); of an inter one (mb_type 0) with cbpc 0 in a P-VOP.
constexpr Code kIntraMcbpcI[] = {{1, 1}, {1, 3}, {2, 3}, {3, 3}};
constexpr Code kIntraMcbpcP[] = {{3, 5}, {4, 8}, {3, 8}, {3, 7}};
constexpr Code kInterMcbpcP = {1, 1};
// cbpy by the pattern of an intra macroblock's four luma blocks, the first
// the most significant; an inter macroblock's is coded as its complement (B-8).
constexpr Code kCbpy[] = {{3, 4}, {5, 5}, {4, 5}, {9, 4},  {3, 5}, {7, 4}, {2, 6}, {11, 4},
                          {2, 5}, {3, 6}, {5, 4}, {10, 4}, {4, 4}, {8, 4}, {6, 4}, {3, 2}};
// motion_code 0 to 16, before its sign (B-12).
constexpr Code kMotionCode[] = {{1, 1},  {1, 2}, {1, 3},   {1, 4},   {3, 6},   {5, 7},   {4, 7},   {3, 7},  {11, 9},
                                {10, 9}, {9, 9}, {17, 10}, {16, 10}, {15, 10}, {14, 10}, {13, 10}, {12, 10}};
// The intra AC coefficients' codes (table B-16), as the standard prints
// them: for each (last, run), the codes of levels 1, 2, ... in turn, each
// without the sign bit that follows it.
struct IntraCodeRow {
    int last;
    int run;
    const char* codes;
};
constexpr IntraCodeRow kIntraCodeRows[] = {
    {0, 0,
     "10 110 1111 01101 01100 010101 010011 010010 0010111 00011111 00011110 00011101 000100101 000100100 000100011 "
     "000100001 0000100001 0000100000 0000001111 0000001110 00000000111 00000000110 00000100000 00000100001 "
     "000001010000 000001010001 000001010010"},
    {0, 1, "1110 010100 0010110 00011100 000100000 000011111 0000001101 00000100010 000001010011 000001010101"},
    {0, 2, "01011 0010101 000011110 0000001100 000001010110"},
    {0, 3, "010001 00011011 000011101 0000001011"},
    {0, 4, "010000 000100010 0000001010"},
    {0, 5, "001101 000011100 0000001000"},
    {0, 6, "0010010 000011011 000001010100"},
    {0, 7, "0010100 000011010 000001010111"},
    {0, 8, "00011001 0000001001"},
    {0, 9, "00011000 00000100011"},
    {0, 10, "00010111"},
    {0, 11, "000011001"},
    {0, 12, "000011000"},
    {0, 13, "0000000111"},
    {0, 14, "000001011000"},
    {1, 0, "0111 001100 00010110 000010111 0000000110 00000000101 00000000100 000001011001"},
    {1, 1, "001111 000010110 0000000101"},
    {1, 2, "001110 0000000100"},
    {1, 3, "0010001 00000100100"},
    {1, 4, "0010000 00000100101"},
    {1, 5, "0010011 000001011010"},
    {1, 6, "00010101 000001011011"},
    {1, 7, "00010100"},
    {1, 8, "00010011"},
    {1, 9, "00011010"},
    {1, 10, "000010101"},
    {1, 11, "000010100"},
    {1, 12, "000010011"},
    {1, 13, "000010010"},
    {1, 14, "000010001"},
    {1, 15, "00000100110"},
    {1, 16, "00000100111"},
    {1, 17, "000001011100"},
    {1, 18, "000001011101"},
    {1, 19, "000001011110"},
    {1, 20, "000001011111"},
};
// The escape of a (last, run, level) the table does not hold, then its kind:
// the level less the most the table holds for (last, run), the run less one
// more than the most it holds for (last, level), or the three at fixed
// length (7.4.1.3).
constexpr Code kEscape = {3, 7};
constexpr Code kLevelEscape = {0, 1};
constexpr Code kRunEscape = {2, 2};
constexpr Code kFixedLengthEscape = {3, 2};

// The zigzag scan: the raster place, row by row, of each coefficient.
constexpr std::array<int, 64> kZigzag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The default DC a block's prediction takes where a neighbour has none:
// outside the VOP, or not intra (2^(bits_per_pixel + 2)).
constexpr int kNoDc = 1024;

class Bits {
public:
    explicit Bits(std::vector<unsigned char>& out) : out_(out) {}
    ~Bits() { Flush(); }
    Bits(const Bits&) = delete;
    Bits& operator=(const Bits&) = delete;

    // The last count bits of value, the first the most significant; count
    // up to 32.
    void Put(std::uint32_t value, int count)
    {
        held_ = (held_ << count) | (value & ((std::uint64_t{1} << count) - 1));
        used_ += count;
        while (used_ >= 8) {
            used_ -= 8;
            out_.push_back(static_cast<unsigned char>(held_ >> used_));
        }
    }
    void Put(const Code& code) { Put(code.code, code.length); }
    // next_start_code(): a zero bit, then ones to the byte's end.
    void Stuff()
    {
        Put(0, 1);
        Put(0xFF, (8 - used_) % 8);
    }
    void StartCode(unsigned last)
    {
        Put(0x000001, 24);
        Put(last, 8);
    }

private:
    void Flush()
    {
        if (used_ > 0) {
            out_.push_back(static_cast<unsigned char>(held_ << (8 - used_)));
            used_ = 0;
        }
    }
    std::vector<unsigned char>& out_;
    std::uint64_t held_ = 0;
    int used_ = 0;
};

int DcScaler(bool luma, unsigned quantiser)
{
    const int q = static_cast<int>(quantiser);
    if (q <= 4) {
        return 8;
    }
    if (luma) {
        return q <= 8 ? 2 * q : q <= 24 ? q + 8 : 2 * q - 16;
    }
    return q <= 24 ? (q + 13) / 2 : q - 6;
}

// The orthonormal 8x8 DCT's basis: row u, sample x.
const std::array<double, 64>& Basis()
{
    static const std::array<double, 64> basis = [] {
        std::array<double, 64> made{};
        const double pi = std::acos(-1.0);
        for (int u = 0; u < 8; ++u) {
            const double scale = u == 0 ? std::sqrt(0.125) : 0.5;
            for (int x = 0; x < 8; ++x) {
                made[static_cast<std::size_t>(u * 8 + x)] = scale * std::cos((2 * x + 1) * u * pi / 16);
            }
        }
        return made;
    }();
    return basis;
}

// An 8x8 block of a plane, its DCT's coefficients rounded, in raster order.
// A flat block, as most of the bars' are, has its DC alone.
std::array<int, 64> Transform(const unsigned char* at, int stride)
{
    std::array<int, 64> coefficients{};
    const unsigned char first = at[0];
    bool flat = true;
    bool rowsAlike = true;
    for (int y = 0; y < 8 && (flat || rowsAlike); ++y) {
        for (int x = 0; x < 8; ++x) {
            flat = flat && at[y * stride + x] == first;
            rowsAlike = rowsAlike && at[y * stride + x] == at[x];
        }
    }
    if (flat) {
        coefficients[0] = 8 * first;
        return coefficients;
    }
    const std::array<double, 64>& basis = Basis();
    if (rowsAlike) {
        // Alike rows, as the bars' edges have them: horizontal frequencies
        // alone, each the row's, times the DC basis of the columns.
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int x = 0; x < 8; ++x) {
                sum += basis[static_cast<std::size_t>(u * 8 + x)] * at[x];
            }
            coefficients[static_cast<std::size_t>(u)] = static_cast<int>(std::lround(sum * std::sqrt(8.0)));
        }
        return coefficients;
    }
    double rows[64];
    for (int y = 0; y < 8; ++y) {
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int x = 0; x < 8; ++x) {
                sum += basis[static_cast<std::size_t>(u * 8 + x)] * at[y * stride + x];
            }
            rows[y * 8 + u] = sum;
        }
    }
    for (int v = 0; v < 8; ++v) {
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y) {
                sum += basis[static_cast<std::size_t>(v * 8 + y)] * rows[y * 8 + u];
            }
            coefficients[static_cast<std::size_t>(v * 8 + u)] = static_cast<int>(std::lround(sum));
        }
    }
    return coefficients;
}

// The intra macroblocks' DCs of a VOP, dequantised, as prediction takes
// them: one grid of the luma blocks and one of each chroma's.
class DcGrid {
public:
    DcGrid(int columns, int rows) : columns_(columns), values_(static_cast<std::size_t>(columns * rows), kNoDc) {}
    int At(int column, int row) const
    {
        return column < 0 || row < 0 ? kNoDc : values_[static_cast<std::size_t>(row * columns_ + column)];
    }
    void Set(int column, int row, int value) { values_[static_cast<std::size_t>(row * columns_ + column)] = value; }

    // The DC predicted for the block from its left, above-left and above
    // neighbours, quantised by the scaler (7.4.3.1).
    int Predicted(int column, int row, int scaler) const
    {
        const int a = At(column - 1, row);
        const int b = At(column - 1, row - 1);
        const int c = At(column, row - 1);
        const int from = std::abs(a - b) < std::abs(b - c) ? c : a;
        return (from + scaler / 2) / scaler;
    }

private:
    int columns_;
    std::vector<int> values_;
};

// One intra block: its DC, predicted, and where coded its AC coefficients.
struct IntraBlock {
    int dc;                     // quantised
    std::array<int, 64> levels; // of the AC, in zigzag order; [0] unused
    bool coded;                 // any AC level not 0
};

IntraBlock Quantise(const std::array<int, 64>& coefficients, int scaler, unsigned quantiser)
{
    IntraBlock block{};
    block.dc = std::clamp((coefficients[0] + scaler / 2) / scaler, 1, 254);
    const int step = 2 * static_cast<int>(quantiser);
    for (std::size_t i = 1; i < 64; ++i) {
        const int coefficient = coefficients[static_cast<std::size_t>(kZigzag[i])];
        if (std::abs(coefficient) < step) {
            continue; // most of a flat picture's
        }
        const int level = std::min(std::abs(coefficient) / step, 2047);
        block.levels[i] = coefficient < 0 ? -level : level;
        block.coded = block.coded || level != 0;
    }
    return block;
}

void PutDc(Bits& bits, int difference, bool luma)
{
    const int magnitude = std::abs(difference);
    int size = 0;
    while ((magnitude >> size) != 0) {
        ++size;
    }
    bits.Put(luma ? kDcSizeLuma[size] : kDcSizeChroma[size]);
    if (size == 0) {
        return;
    }
    // Negative differences as their ones' complement in size bits.
    bits.Put(static_cast<std::uint32_t>(difference > 0 ? difference : difference + (1 << size) - 1), size);
    if (size > 8) {
        bits.Put(1, 1);
    }
}

// The intra codes by (last, run, level), made once from the rows.
class IntraCodes {
public:
    static const IntraCodes& Table()
    {
        static const IntraCodes table;
        return table;
    }

    // The code of the event, or null where the table has none.
    const Code* Find(int last, int run, int level) const
    {
        if (run < 0 || run >= kRuns || level < 1) {
            return nullptr;
        }
        const std::vector<Code>& levels = codes_[static_cast<std::size_t>(last)][static_cast<std::size_t>(run)];
        return static_cast<std::size_t>(level) <= levels.size() ? &levels[static_cast<std::size_t>(level - 1)]
                                                                : nullptr;
    }
    // LMAX: the most level the table holds for (last, run); 0 for none.
    int MostLevel(int last, int run) const
    {
        return static_cast<int>(codes_[static_cast<std::size_t>(last)][static_cast<std::size_t>(run)].size());
    }
    // RMAX: the most run the table holds for (last, level); -1 for none.
    int MostRun(int last, int level) const
    {
        for (int run = kRuns - 1; run >= 0; --run) {
            if (MostLevel(last, run) >= level) {
                return run;
            }
        }
        return -1;
    }

private:
    static constexpr int kRuns = 64;
    IntraCodes()
    {
        for (const IntraCodeRow& row : kIntraCodeRows) {
            std::vector<Code>& levels = codes_[static_cast<std::size_t>(row.last)][static_cast<std::size_t>(row.run)];
            Code code{0, 0};
            for (const char* c = row.codes;; ++c) {
                if (*c == '0' || *c == '1') {
                    code = {code.code << 1 | static_cast<std::uint32_t>(*c - '0'), code.length + 1};
                    continue;
                }
                levels.push_back(code);
                code = {0, 0};
                if (*c == '\0') {
                    break;
                }
            }
        }
    }
    std::array<std::array<std::vector<Code>, kRuns>, 2> codes_;
};

// One (last, run, level): its code where the table has one, else the first
// escape that reaches it. Where (last, run) has no code the first escape's
// lookup is the plain one again, and so is the second's where (last, level)
// has none, so neither is taken.
void PutEvent(Bits& bits, int last, int run, int level)
{
    const IntraCodes& table = IntraCodes::Table();
    const int magnitude = std::abs(level);
    const std::uint32_t sign = level < 0 ? 1 : 0;
    if (const Code* code = table.Find(last, run, magnitude)) {
        bits.Put(*code);
        bits.Put(sign, 1);
        return;
    }
    bits.Put(kEscape);
    if (const Code* code = table.Find(last, run, magnitude - table.MostLevel(last, run))) {
        bits.Put(kLevelEscape);
        bits.Put(*code);
        bits.Put(sign, 1);
        return;
    }
    if (const Code* code = table.Find(last, run - table.MostRun(last, magnitude) - 1, magnitude)) {
        bits.Put(kRunEscape);
        bits.Put(*code);
        bits.Put(sign, 1);
        return;
    }
    bits.Put(kFixedLengthEscape);
    bits.Put(static_cast<std::uint32_t>(last), 1);
    bits.Put(static_cast<std::uint32_t>(run), 6);
    bits.Put(1, 1);
    bits.Put(static_cast<std::uint32_t>(level) & 0xFFF, 12);
    bits.Put(1, 1);
}

void PutAc(Bits& bits, const IntraBlock& block)
{
    std::size_t last = 63;
    while (block.levels[last] == 0) {
        --last;
    }
    int run = 0;
    for (std::size_t i = 1; i <= last; ++i) {
        const int level = block.levels[i];
        if (level == 0) {
            ++run;
            continue;
        }
        PutEvent(bits, i == last ? 1 : 0, run, level);
        run = 0;
    }
}

// A macroblock's six blocks: four of luma, then Cb and Cr.
struct BlockPlace {
    const std::vector<unsigned char>* plane;
    int stride;
    int x; // in pixels of the plane
    int y;
    bool luma;
};

std::array<BlockPlace, 6> BlocksOf(const SimPicture& picture, int column, int row)
{
    const int w = picture.lumaWidth;
    const int cw = w / 2;
    const int x = column * 16;
    const int y = row * 16;
    return {{{&picture.y, w, x, y, true},
             {&picture.y, w, x + 8, y, true},
             {&picture.y, w, x, y + 8, true},
             {&picture.y, w, x + 8, y + 8, true},
             {&picture.u, cw, x / 2, y / 2, false},
             {&picture.v, cw, x / 2, y / 2, false}}};
}

// An intra macroblock, its mcbpc from the VOP's table.
void PutIntra(Bits& bits, const SimPicture& picture, int column, int row, unsigned quantiser, const Code* mcbpc,
              DcGrid& luma, DcGrid& cb, DcGrid& cr)
{
    std::array<IntraBlock, 6> blocks{};
    const std::array<BlockPlace, 6> places = BlocksOf(picture, column, row);
    int cbpy = 0;
    int cbpc = 0;
    for (std::size_t b = 0; b < 6; ++b) {
        const BlockPlace& place = places[b];
        const int scaler = DcScaler(place.luma, quantiser);
        blocks[b] = Quantise(Transform(place.plane->data() + place.y * place.stride + place.x, place.stride), scaler,
                             quantiser);
        if (b < 4) {
            cbpy |= (blocks[b].coded ? 1 : 0) << (3 - b);
        } else {
            cbpc |= (blocks[b].coded ? 1 : 0) << (5 - b);
        }
    }
    bits.Put(mcbpc[cbpc]);
    bits.Put(0, 1); // ac_pred_flag: no AC prediction
    bits.Put(kCbpy[cbpy]);
    for (std::size_t b = 0; b < 6; ++b) {
        const bool isLuma = b < 4;
        const int scaler = DcScaler(isLuma, quantiser);
        DcGrid& grid = isLuma ? luma : b == 4 ? cb : cr;
        const int gx = isLuma ? column * 2 + static_cast<int>(b % 2) : column;
        const int gy = isLuma ? row * 2 + static_cast<int>(b / 2) : row;
        PutDc(bits, blocks[b].dc - grid.Predicted(gx, gy, scaler), isLuma);
        grid.Set(gx, gy, blocks[b].dc * scaler);
        if (blocks[b].coded) {
            PutAc(bits, blocks[b]);
        }
    }
}

// Whether the macroblock of the picture is the one before's, moved right
// by dx luma pixels, in all three planes.
bool Moved(const SimPicture& now, const SimPicture& before, int column, int row, int dx)
{
    const int x = column * 16;
    const int y = row * 16;
    if (x - dx < 0) {
        return false;
    }
    const auto same = [&](const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int stride,
                          int left, int top, int size, int move) {
        for (int r = 0; r < size; ++r) {
            const unsigned char* p = a.data() + (top + r) * stride + left;
            const unsigned char* q = b.data() + (top + r) * stride + left - move;
            if (std::memcmp(p, q, static_cast<std::size_t>(size)) != 0) {
                return false;
            }
        }
        return true;
    };
    const int cw = now.lumaWidth / 2;
    return same(now.y, before.y, now.lumaWidth, x, y, 16, dx) && same(now.u, before.u, cw, x / 2, y / 2, 8, dx / 2) &&
           same(now.v, before.v, cw, x / 2, y / 2, 8, dx / 2);
}

// One component of a motion vector difference, in half pixels, with the
// VOP's f_code (7.6.3).
void PutMotion(Bits& bits, int difference, unsigned fcode)
{
    const int f = 1 << (fcode - 1);
    const int range = 64 * f;
    if (difference < -32 * f) {
        difference += range;
    } else if (difference > 32 * f - 1) {
        difference -= range;
    }
    if (difference == 0) {
        bits.Put(kMotionCode[0]);
        return;
    }
    const int magnitude = std::abs(difference) - 1;
    const int code = magnitude / f + 1;
    bits.Put(kMotionCode[code]);
    bits.Put(difference < 0 ? 1 : 0, 1);
    if (f > 1) {
        bits.Put(static_cast<std::uint32_t>(magnitude % f), static_cast<int>(fcode) - 1);
    }
}

int Median(int a, int b, int c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// The profile and level a size's macroblocks fit in (Simple Profile).
unsigned ProfileLevel(int width, int height)
{
    const int macroblocks = ((width + 15) / 16) * ((height + 15) / 16);
    return macroblocks <= 99 ? 0x01 : macroblocks <= 396 ? 0x03 : macroblocks <= 1200 ? 0x04 : 0x05;
}

} // namespace

void SimPicture::Resize(int shownWidth, int shownHeight)
{
    width = shownWidth;
    height = shownHeight;
    lumaWidth = (shownWidth + 15) / 16 * 16;
    lumaHeight = (shownHeight + 15) / 16 * 16;
    y.assign(static_cast<std::size_t>(lumaWidth * lumaHeight), 0);
    u.assign(static_cast<std::size_t>(lumaWidth * lumaHeight / 4), 0);
    v.assign(u.size(), 0);
}

SimMpeg4::Timing SimMpeg4::TimingOf(double rate)
{
    // 30000/1001 for 29.97, 25025/1001 for 25: the rate, to a 1001st,
    // where 16 bits hold it; else whole frames a second.
    const double ticks = std::round(rate * 1001);
    if (ticks >= 1 && ticks <= 65535) {
        return {static_cast<unsigned>(ticks), 1001};
    }
    return {static_cast<unsigned>(std::clamp(std::round(rate), 1.0, 65535.0)), 1};
}

unsigned SimMpeg4::QuantiserOf(unsigned quality)
{
    const unsigned q = std::min(quality, 100u);
    return 31 - (q * 30 + 50) / 100;
}

std::vector<unsigned char> SimMpeg4::Headers(int width, int height, double rate)
{
    std::vector<unsigned char> out;
    Bits bits(out);
    bits.StartCode(kVisualObjectSequence);
    bits.Put(ProfileLevel(width, height), 8);
    bits.StartCode(kVisualObject);
    bits.Put(0, 1); // is_visual_object_identifier
    bits.Put(1, 4); // visual_object_type: video
    bits.Put(0, 1); // video_signal_type
    bits.Stuff();
    bits.StartCode(kVideoObject);
    bits.StartCode(kVideoObjectLayer);
    bits.Put(0, 1); // random_accessible_vol
    bits.Put(1, 8); // video_object_type_indication: Simple Object
    bits.Put(0, 1); // is_object_layer_identifier
    bits.Put(1, 4); // aspect_ratio_info: square pixels
    bits.Put(0, 1); // vol_control_parameters
    bits.Put(0, 2); // video_object_layer_shape: rectangular
    bits.Put(1, 1);
    bits.Put(TimingOf(rate).resolution, 16);
    bits.Put(1, 1);
    bits.Put(0, 1); // fixed_vop_rate: each VOP says its time
    bits.Put(1, 1);
    bits.Put(static_cast<std::uint32_t>(width), 13);
    bits.Put(1, 1);
    bits.Put(static_cast<std::uint32_t>(height), 13);
    bits.Put(1, 1);
    bits.Put(0, 1); // interlaced
    bits.Put(1, 1); // obmc_disable
    bits.Put(0, 1); // sprite_enable
    bits.Put(0, 1); // not_8_bit
    bits.Put(0, 1); // quant_type: H.263
    bits.Put(1, 1); // complexity_estimation_disable
    bits.Put(1, 1); // resync_marker_disable
    bits.Put(0, 1); // data_partitioned
    bits.Put(0, 1); // scalability
    bits.Stuff();
    return out;
}

void SimMpeg4::Encode(const Vop& vop, std::vector<unsigned char>& out)
{
    const SimPicture& picture = *vop.picture;
    const bool intra = vop.previous == nullptr;
    Bits bits(out);
    bits.StartCode(kVop);
    bits.Put(intra ? 0 : 1, 2); // vop_coding_type
    const std::uint64_t second = vop.tick / vop.timing.resolution;
    const std::uint64_t lastSecond = vop.lastTick / vop.timing.resolution;
    for (std::uint64_t s = lastSecond; s < second; ++s) {
        bits.Put(1, 1); // modulo_time_base
    }
    bits.Put(0, 1);
    bits.Put(1, 1);
    int timeBits = 1;
    while ((1u << timeBits) < vop.timing.resolution) {
        ++timeBits;
    }
    bits.Put(static_cast<std::uint32_t>(vop.tick % vop.timing.resolution), timeBits);
    bits.Put(1, 1);
    bits.Put(1, 1); // vop_coded
    // The motion the bars make, and the f_code that reaches it from a
    // predictor of 0 (7.6.3): up to 16 x f half pixels.
    const int motion = -2 * vop.shift;
    unsigned fcode = 1;
    while (std::abs(motion) > 16 * (1 << (fcode - 1)) && fcode < 7) {
        ++fcode;
    }
    if (!intra) {
        bits.Put(0, 1); // vop_rounding_type
    }
    bits.Put(0, 3); // intra_dc_vlc_thr: intra DC VLCs at every quantiser
    bits.Put(vop.quantiser, 5);
    if (!intra) {
        bits.Put(fcode, 3);
    }
    const int columns = picture.lumaWidth / 16;
    const int rows = picture.lumaHeight / 16;
    DcGrid luma(columns * 2, rows * 2);
    DcGrid cb(columns, rows);
    DcGrid cr(columns, rows);
    // Each macroblock's horizontal motion, for the next one's prediction;
    // intra and skipped ones have none.
    std::vector<int> vectors(static_cast<std::size_t>(columns * rows), 0);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            if (intra) {
                PutIntra(bits, picture, column, row, vop.quantiser, kIntraMcbpcI, luma, cb, cr);
                continue;
            }
            if (Moved(picture, *vop.previous, column, row, 0)) {
                bits.Put(1, 1); // not_coded: the picture before, where it was
                continue;
            }
            bits.Put(0, 1);
            if (vop.shift == 0 || !Moved(picture, *vop.previous, column, row, vop.shift)) {
                PutIntra(bits, picture, column, row, vop.quantiser, kIntraMcbpcP, luma, cb, cr);
                continue;
            }
            bits.Put(kInterMcbpcP);
            bits.Put(kCbpy[15]); // no block coded: the complement of 0
            const auto at = [&](int c, int r) { return vectors[static_cast<std::size_t>(r * columns + c)]; };
            int predicted = 0;
            if (row == 0) {
                predicted = column == 0 ? 0 : at(column - 1, row);
            } else {
                predicted = Median(column == 0 ? 0 : at(column - 1, row), at(column, row - 1),
                                   column + 1 == columns ? 0 : at(column + 1, row - 1));
            }
            PutMotion(bits, motion - predicted, fcode);
            PutMotion(bits, 0, fcode); // vertical: the bars move across
            vectors[static_cast<std::size_t>(row * columns + column)] = motion;
        }
    }
    bits.Stuff();
}

std::size_t SimMpeg4::MostBytes(int width, int height)
{
    // Every coefficient of every block an escape of 30 bits, and a DC and a
    // macroblock's header: about 1.5 kB a macroblock.
    const std::size_t macroblocks =
        static_cast<std::size_t>((width + 15) / 16) * static_cast<std::size_t>((height + 15) / 16);
    return macroblocks * (6 * (63 * 30 + 32) / 8 + 8) + 256;
}
