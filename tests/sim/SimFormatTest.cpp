// The simulated card's frame model: what it delivers for each state the
// driver's calls can leave it in, with its time stamps, sync points and sample
// sizes.
#include "SimFormat.h"
#include "CardIdentifiers.h"
#include "FramePixels.h"
#include "SimulatedCard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// One row of the size table. Standard index 1 stands for the 480-line sizes and 0 for the 576-line
// ones; width and height count only in mode 4 and are ignored in the other modes.
struct GeometryCase {
    int standardIndex;
    int mode;
    int width; // as SetFrameSize sent them
    int height;
    int deliveredWidth;
    int deliveredHeight;
};

class SimGeometryTest : public testing::TestWithParam<GeometryCase> {};

TEST_P(SimGeometryTest, SizeFollowsTheStandardAndTheMode)
{
    const GeometryCase& c = GetParam();
    SimFormatSettings settings;
    settings.standardIndex = c.standardIndex;
    settings.mode = c.mode;
    settings.width = c.width;
    settings.height = c.height;
    // The rate given here has no bearing on the size, so one value serves all rows.
    const SimFormat format = settings.Format(25.0);
    EXPECT_EQ(format.width, c.deliveredWidth);
    EXPECT_EQ(format.height, c.deliveredHeight);
}

// Modes 0 to 3 pick a fixed size of the standard. Mode 4 takes the size sent if both numbers are
// positive, even and within the standard's full picture; otherwise the full picture is delivered.
// So 704 x 576 under index 1 is too tall, 351 and 241 are odd, and all three become 704 x 480. An
// unknown mode (7, -1) also gives the full picture, and an unknown standard index (5) gives the
// sizes of index 1.
INSTANTIATE_TEST_SUITE_P(Modes, SimGeometryTest,
                         testing::Values(GeometryCase{1, 0, 0, 0, 704, 480}, GeometryCase{1, 1, 0, 0, 704, 240},
                                         GeometryCase{1, 2, 0, 0, 352, 240}, GeometryCase{1, 3, 0, 0, 176, 112},
                                         GeometryCase{0, 0, 0, 0, 704, 576}, GeometryCase{0, 1, 0, 0, 704, 288},
                                         GeometryCase{0, 2, 0, 0, 352, 288}, GeometryCase{0, 3, 0, 0, 176, 144},
                                         GeometryCase{1, 4, 352, 240, 352, 240}, GeometryCase{0, 4, 704, 576, 704, 576},
                                         GeometryCase{1, 4, 0, 0, 704, 480}, GeometryCase{1, 4, 704, 576, 704, 480},
                                         GeometryCase{1, 4, 351, 240, 704, 480}, GeometryCase{1, 4, 352, 241, 704, 480},
                                         GeometryCase{1, 4, -2, 240, 704, 480}, GeometryCase{1, 7, 352, 240, 704, 480},
                                         GeometryCase{5, 2, 0, 0, 352, 240}, GeometryCase{1, -1, 0, 0, 704, 480}));

// Each frame starts when the card has captured it: a frame's time after the
// stream's start, never at 0.
TEST(SimFormatTest, StampsAreCaptureTimesOnTheGridRoundedToTheNearest)
{
    SimFormat format;
    format.rate = 25.0;
    // Stamps count units of 100 ns, so at 25 frames a second the grid is 400000 apart: frame 0
    // starts at 400000 and frame 2 at 1200000.
    for (std::uint64_t n : {0u, 1u, 2u, 1000u}) {
        EXPECT_EQ(format.Start(n), static_cast<std::int64_t>(n + 1) * 400000);
    }
    format.rate = 29.97;
    EXPECT_EQ(format.Start(0), 333667);        // 333667.0003
    EXPECT_EQ(format.Start(2), 1001001);       // 1001001.001
    EXPECT_EQ(format.Start(29), 10010010);     // 10010010.01
    // Tells a stamp worked out from the frame number apart from a sum of rounded intervals: 2997
    // times 333667 is 999999999, one unit short, while 2997 / 29.97 s is exact. Adding up
    // intervals would let the stamps drift from the rate.
    EXPECT_EQ(format.Start(2996), 1000000000); // exactly 100 s
    EXPECT_EQ(format.Interval(), 333667);
    format.rate = 59.94;
    // The fraction is just over a half, so cutting it off instead of rounding would give 166833.
    EXPECT_EQ(format.Start(0), 166834); // 166833.5002
}

TEST(SimFormatTest, NoFramesWithoutARateAClockCanRun)
{
    SimFormat format;
    // Zero, negative, infinite and NaN rates have no usable interval. At 2e7 frames a second the
    // frames would lie half a 100 ns unit apart, finer than a stamp can tell.
    for (double rate : {0.0, -25.0, std::numeric_limits<double>::infinity(), std::nan(""), 2e7}) {
        format.rate = rate;
        EXPECT_FALSE(format.Streams()) << rate;
    }
    format.rate = 1e-3;
    EXPECT_TRUE(format.Streams());
    // So slow that a frame's stamps would not fit a REFERENCE_TIME.
    format.rate = 1e-12;
    // One interval would be 1e19 units, more than the 9.2e18 a signed 64-bit number holds.
    EXPECT_FALSE(format.Streams());
    format.rate = 1e-11;
    EXPECT_TRUE(format.Streams());
    // At 1e-11 the interval is 1e18 units and frame n runs from (n + 1)e18 to (n + 2)e18. Frame 2
    // stops at 4e18, under 2^62 (about 4.6e18); frame 3 would stop at 5e18. A stream can therefore
    // be valid as a whole and still run out of stampable frames.
    EXPECT_TRUE(format.Stamped(2));
    EXPECT_FALSE(format.Stamped(3)) << "frame 3 would stop past 2^62";
    // With a step of 2 a frame lasts two grid intervals: frame 0 runs from 1e18 to 3e18, and frame
    // 1 from 3e18 to 5e18, so the limit comes two frames sooner.
    format.step = 2; // every other frame of the grid
    EXPECT_TRUE(format.Stamped(0));
    EXPECT_FALSE(format.Stamped(1)) << "frame 1 would stop past 2^62, at the grid's frame 4";
}

TEST(SimFormatTest, ARunStartsAtTheFirstFrameFromItsStreamTime)
{
    SimFormat format;
    format.rate = 29.97;
    // A time before the stream's start is legal input and yields frame 0, as does any time up to
    // and including that frame's stamp.
    EXPECT_EQ(format.FirstFrom(-5000000), 0u);
    EXPECT_EQ(format.FirstFrom(0), 0u);
    EXPECT_EQ(format.FirstFrom(333667), 0u) << "frame 0 starts there";
    EXPECT_EQ(format.FirstFrom(333668), 1u);
    // The stamp of frame 2996 is exactly this time. An estimate by floating-point division that
    // lands a hair high would skip to 2997.
    EXPECT_EQ(format.FirstFrom(1000000000), 2996u);
    for (const std::uint64_t step : {1u, 3u, 29u}) {
        format.step = step;
        // Each time lies past 333667, the stamp of frame 0 whatever the step, so the result is at
        // least 1 and first - 1 below cannot wrap round. The two checks together pin the answer:
        // the frame found is late enough and the one before it is not.
        for (const std::int64_t time : {std::int64_t{400001}, std::int64_t{987654321}, std::int64_t{1} << 40}) {
            const std::uint64_t first = format.FirstFrom(time);
            EXPECT_GE(format.Start(first), time) << step;
            EXPECT_LT(format.Start(first - 1), time) << step;
        }
    }
}

TEST(SimFormatTest, QualityPastOneHundredIsOneHundred)
{
    SimFormatSettings settings;
    settings.subtype = SimSubtype::Mp4s;
    // Fits an unsigned 32-bit number but not a signed one. A clamp that went through int would see
    // a negative quality and could end at the coarsest quantiser instead of the finest.
    settings.quality = 4000000000u;
    const SimFormat format = settings.Format(25);
    EXPECT_EQ(format.quality, 100u);
    EXPECT_EQ(SimMpeg4::QuantiserOf(format.quality), 1u) << "the finest quantiser";
}

// The expected list is the product of sizes and subtypes, with the subtypes running fastest.
struct ChoicesCase {
    const char* name;
    int standardIndex;
    int mode;
    SimSubtype subtype;
    std::vector<std::pair<int, int>> sizes; // in the order offered
    std::vector<SimSubtype> subtypes;       // under each size
};

class SimChoicesTest : public testing::TestWithParam<ChoicesCase> {};

// The driver's own choice first, then every size of the standard, each in
// every layout the output allows.
TEST_P(SimChoicesTest, TheDriversChoiceFirstThenEverySizeInEveryLayout)
{
    const ChoicesCase& c = GetParam();
    SimFormatSettings settings;
    settings.standardIndex = c.standardIndex;
    settings.mode = c.mode;
    // An explicit size counts in mode 4 alone. It is set for all the cases so that the others also
    // show that a leftover size adds no entry to the list.
    settings.width = 100;
    settings.height = 50;
    settings.subtype = c.subtype;
    settings.gopSize = 3;
    // With false as the second argument no MPEG-4 entries join the uncompressed ones. A driver
    // that has chosen MPEG-4 itself still gets it, as the Mpeg4Alone case shows.
    const std::vector<SimFormat> choices = settings.Choices(12.5, false);
    ASSERT_EQ(choices.size(), c.sizes.size() * c.subtypes.size());
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // Division finds the size and the remainder the layout: with four layouts, choice 5 is the
        // second size in the second layout.
        const auto& size = c.sizes[i / c.subtypes.size()];
        EXPECT_EQ(std::make_pair(choices[i].width, choices[i].height), size) << i;
        EXPECT_EQ(choices[i].subtype, c.subtypes[i % c.subtypes.size()]) << i;
        EXPECT_EQ(choices[i].gopSize, 3u);
        EXPECT_EQ(choices[i].rate, 12.5);
        EXPECT_EQ(choices[i].step, 1u);
    }
    EXPECT_EQ(choices.front(), settings.Format(12.5)) << "the driver's own first";
}

using S = SimSubtype;
// Listed in the order of modes 0 to 3, which is also the order offered once the driver's own
// choice has been moved to the front.
const std::vector<std::pair<int, int>> k625{{704, 576}, {704, 288}, {352, 288}, {176, 144}};
const std::vector<std::pair<int, int>> k525{{704, 480}, {704, 240}, {352, 240}, {176, 112}};
const std::vector<SimSubtype> kRgb32First{S::Rgb32, S::Rgb24, S::Yuy2, S::Uyvy};

// A chosen size or layout that is already in the list moves to the front and is not offered twice:
// Mode2First still has four sizes. The 100 x 50 of ExplicitSizeFirst is none of the standard's, so
// it comes as a fifth and makes 20 choices. When MPEG-4 is the driver's choice, no uncompressed
// layout is offered beside it.
INSTANTIATE_TEST_SUITE_P(
    Standards, SimChoicesTest,
    testing::Values(ChoicesCase{"Index0", 0, 0, S::Rgb32, k625, kRgb32First},
                    ChoicesCase{"Index1", 1, 0, S::Rgb32, k525, kRgb32First},
                    ChoicesCase{
                        "Mode2First", 1, 2, S::Rgb32, {{352, 240}, {704, 480}, {704, 240}, {176, 112}}, kRgb32First},
                    ChoicesCase{"ExplicitSizeFirst",
                                0,
                                4,
                                S::Rgb32,
                                {{100, 50}, {704, 576}, {704, 288}, {352, 288}, {176, 144}},
                                kRgb32First},
                    ChoicesCase{"Yuy2First", 1, 0, S::Yuy2, k525, {S::Yuy2, S::Rgb32, S::Rgb24, S::Uyvy}},
                    ChoicesCase{"Mpeg4Alone", 0, 0, S::Mp4s, k625, {S::Mp4s}}),
    [](const testing::TestParamInfo<ChoicesCase>& info) { return std::string(info.param.name); });

TEST(SimFormatTest, Mpeg4SyncPointsFollowTheGopAndSizesTheQuality)
{
    SimFormat format;
    format.subtype = SimSubtype::Mp4s;
    format.gopSize = 10;
    format.quality = 85;
    std::vector<std::uint64_t> sync;
    // Runs one past 30, so that three whole GOPs and the start of a fourth are seen.
    for (std::uint64_t n = 0; n < 31; ++n) {
        if (format.SyncPoint(n)) {
            sync.push_back(n);
        }
    }
    EXPECT_EQ(sync, (std::vector<std::uint64_t>{0, 10, 20, 30}));
    EXPECT_LT(format.SampleSize(1) * 4, format.SampleSize(10)) << "a P-VOP is a fraction of an I-VOP";
    EXPECT_LE(format.SampleSize(10), format.MaxSampleSize());
    const std::size_t fine = format.SampleSize(10);
    format.quality = 0;
    EXPECT_LT(format.SampleSize(10), fine) << "a coarser quantiser, fewer bytes";
    // Both mean that every frame is a sync point. Zero needs care of its own, since a plain n %
    // gopSize would divide by zero.
    for (DWORD gop : {0u, 1u}) {
        format.gopSize = gop;
        EXPECT_TRUE(format.SyncPoint(7)) << gop;
    }
    format.subtype = SimSubtype::Rgb32;
    format.gopSize = 10;
    EXPECT_TRUE(format.SyncPoint(7)) << "every RGB32 frame is one";
    // The size was never set here, so this rests on the format's default of 704 x 480: 1351680
    // bytes, whatever the GOP.
    EXPECT_EQ(format.SampleSize(7), 704u * 480 * 4);
}

TEST(SimFormatTest, PayloadIsAMovingPatternOrMpeg4Vops)
{
    SimFormat format;
    format.width = 64;
    format.height = 4; // too few rows for a strip
    std::vector<unsigned char> first(format.SampleSize(0));
    std::vector<unsigned char> second(format.SampleSize(1));
    format.Fill(0, first.data());
    format.Fill(1, second.data());
    EXPECT_NE(first, second);
    // The pattern shifts by 4 pixels a frame. The check begins at column 4 because the first four
    // columns of frame 1 have no source pixel in frame 0.
    for (int x = 4; x < format.width; ++x) {
        for (int byte = 0; byte < 4; ++byte) {
            EXPECT_EQ(second[static_cast<std::size_t>(x) * 4 + byte], first[static_cast<std::size_t>(x - 4) * 4 + byte])
                << "moved 4 pixels right";
        }
    }
    const std::size_t row = static_cast<std::size_t>(format.width) * 4;
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + row, first.end() - row)) << "each row the same";

    // An I-VOP after the stream's headers, then a P-VOP alone.
    format.subtype = SimSubtype::Mp4s;
    // The shortest GOP that holds both kinds: frame 0 is an I-VOP and frame 1 a P-VOP.
    format.gopSize = 2;
    const std::vector<unsigned char> headers = format.Mpeg4Headers();
    ASSERT_GE(headers.size(), 4u);
    EXPECT_EQ(std::vector<unsigned char>(headers.begin(), headers.begin() + 5),
              (std::vector<unsigned char>{0x00, 0x00, 0x01, 0xB0, 0x01}))
        << "a visual object sequence, Simple Profile";
    for (std::uint64_t n : {0u, 1u}) {
        // The buffer must have room for the largest sample before Fill writes; Fill returns the
        // bytes it used, and the resize cuts the rest away. That count has to agree with
        // SampleSize, which is known without filling.
        std::vector<unsigned char> sample(format.MaxSampleSize());
        sample.resize(format.Fill(n, sample.data()));
        EXPECT_EQ(sample.size(), format.SampleSize(n));
        // Offset of the VOP's start code: behind the headers in frame 0, at the very start in
        // frame 1.
        const std::size_t vop = n == 0 ? headers.size() : 0;
        ASSERT_GT(sample.size(), vop + 4);
        EXPECT_EQ(std::vector<unsigned char>(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(vop)),
                  n == 0 ? headers : std::vector<unsigned char>());
        EXPECT_EQ(sample[vop + 3], 0xB6);
        EXPECT_EQ(sample[vop + 4] >> 6, n == 0 ? 0 : 1) << "I, then P";
    }
}

// The driver calls as a card takes them: kept until ApplyFormat.
TEST(SimFormatTest, CardTakesChangesUpAtApplyFormat)
{
    SimulatedCard card;
    // Has to come before SetStandard: it is what lets the standard set the rate, 29.97 at first
    // and 25 after the change to index 0.
    card.FollowStandard(true);
    ICaptureCardControl* control = card.Control();
    ICaptureCardEncoder* encoder = card.Encoder();
    EXPECT_EQ(card.Format(), SimFormatSettings{}.Format(29.97));

    control->SetStandard(0, 0);
    EXPECT_EQ(card.Rate(), 25.0) << "the standard's rate at once, as GetRate reports it";
    control->SetSubtype(kCardMp4s);
    encoder->SetGopSize(10);
    encoder->SetQuality(85);
    // Mode 2 under standard index 0, which becomes 352 x 288 once taken up.
    control->SetFrameSize(2, 0, 0);
    EXPECT_EQ(card.Format().width, 704) << "nothing delivered changes before ApplyFormat";
    EXPECT_FALSE(card.Format().Mpeg4());

    control->ApplyFormat(0, 0);
    SimFormat expected{352, 288, SimSubtype::Mp4s, 25.0, 1, 10, 85};
    EXPECT_EQ(card.Format(), expected);

    control->SetRate(50.0);
    control->SetSubtype(kCardRgb32);
    card.SetResult(DriverMethod::ApplyFormat, E_FAIL);
    control->ApplyFormat(0, 0);
    EXPECT_EQ(card.Format(), expected) << "a refused ApplyFormat takes nothing up";
    card.SetResult(DriverMethod::ApplyFormat, S_OK);
    // None of the settings is sent again, so this also shows that a refused ApplyFormat leaves
    // them pending: the rate of 50 and RGB32 sent before the refusal are taken up now. The size,
    // GOP and quality from the earlier format stay.
    control->ApplyFormat(0, 0);
    expected.subtype = SimSubtype::Rgb32;
    expected.rate = 50.0;
    EXPECT_EQ(card.Format(), expected);

    card.SetResult(DriverMethod::SetFrameSize, E_FAIL);
    // Mode 0 would give a width of 704. The ApplyFormat that follows succeeds, so a width still at
    // 352 proves that the refused call left nothing pending.
    control->SetFrameSize(0, 0, 0);
    control->ApplyFormat(0, 0);
    EXPECT_EQ(card.Format().width, 352) << "a refused setting keeps nothing";
}

TEST(SimFormatTest, CardGivenARateKeepsItWhateverTheStandard)
{
    SimulatedCard card;
    // A rate set on the card itself outranks the standard's 25. The standard still takes effect on
    // the size, hence the 576 lines.
    card.SetRate(12.5);
    card.Control()->SetStandard(0, 0);
    card.Control()->ApplyFormat(0, 0);
    EXPECT_EQ(card.Format().rate, 12.5);
    EXPECT_EQ(card.Format().height, 576);
}

// A small picture in each layout: its top-left pixel of each bar as worked
// out by hand, 100 % bars in RGB and in BT.601 studio range.
struct Pixel {
    int x;
    int y;                            // from the top of the picture
    std::vector<unsigned char> bytes; // as the layout holds the pixel (YUV: its pair)
};

// The stride is in bytes: 64 pixels take 256 in RGB32, 192 in RGB24 and 128 in the two YUV
// layouts.
struct FillCase {
    const char* name;
    SimSubtype subtype;
    std::size_t stride;
    std::vector<Pixel> pixels;
};

class SimFillTest : public testing::TestWithParam<FillCase> {};

TEST_P(SimFillTest, BarsInTheLayoutsOwnBytesTheRightWayUp)
{
    const FillCase& c = GetParam();
    SimFormat format;
    format.width = 64;  // bars of 8 pixels
    format.height = 16; // the bottom 2 rows the strip
    format.subtype = c.subtype;
    EXPECT_EQ(format.Stride(), c.stride);
    // Filled with a marker first, so that a byte Fill leaves unwritten at a tested pixel shows up
    // as 0xAA.
    std::vector<unsigned char> frame(format.SampleSize(0), 0xAA);
    ASSERT_EQ(frame.size(), c.stride * 16);
    format.Fill(0, frame.data());
    for (const Pixel& pixel : c.pixels) {
        // Pixels are named from the top of the picture, and PixelOffset turns that into the place
        // in this layout. In the YUV cases x is even, because two neighbouring pixels share one
        // group of four bytes.
        const std::size_t at = PixelOffset(format, pixel.x, pixel.y);
        const std::vector<unsigned char> got(frame.begin() + static_cast<std::ptrdiff_t>(at),
                                             frame.begin() + static_cast<std::ptrdiff_t>(at + pixel.bytes.size()));
        EXPECT_EQ(got, pixel.bytes) << "(" << pixel.x << ", " << pixel.y << ")";
    }
}

// In frame 0 the bar number is x / 8: white, yellow, cyan, green, magenta, red, blue, black. Row
// 13 is the last of the bars and rows 14 and 15 are the strip. Yellow's luma, for example, is 16 +
// 219 * (0.299 + 0.587) = 210. YUY2 holds a pair as Y, U, Y, V and UYVY as U, Y, V, Y, so the same
// yellow is 210, 16, 210, 146 in one and 16, 210, 146, 210 in the other.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SimFillTest,
    testing::Values(FillCase{"Rgb32",
                             SimSubtype::Rgb32,
                             256,
                             {{0, 0, {255, 255, 255, 0}},
                              {8, 0, {0, 255, 255, 0}}, // yellow, as B, G, R
                              {16, 5, {255, 255, 0, 0}},
                              {40, 13, {0, 0, 255, 0}},
                              {63, 0, {0, 0, 0, 0}},
                              {0, 15, {0, 0, 0, 0}}}}, // the strip: frame 0 is all black
                    FillCase{"Rgb24",
                             SimSubtype::Rgb24,
                             192,
                             {{8, 0, {0, 255, 255}}, {24, 3, {0, 255, 0}}, {48, 13, {255, 0, 0}}, {40, 15, {0, 0, 0}}}},
                    FillCase{"Yuy2",
                             SimSubtype::Yuy2,
                             128,
                             {{0, 0, {235, 128, 235, 128}},
                              {8, 0, {210, 16, 210, 146}},
                              {16, 7, {170, 166, 170, 16}},
                              {24, 0, {145, 54, 145, 34}},
                              {32, 0, {106, 202, 106, 222}},
                              {40, 0, {81, 90, 81, 240}},
                              {48, 13, {41, 240, 41, 110}},
                              {56, 0, {16, 128, 16, 128}},
                              {0, 15, {16, 128, 16, 128}}}},
                    FillCase{"Uyvy",
                             SimSubtype::Uyvy,
                             128,
                             {{8, 0, {16, 210, 146, 210}}, {48, 2, {240, 41, 110, 41}}, {0, 14, {128, 16, 128, 16}}}}),
    [](const testing::TestParamInfo<FillCase>& info) { return std::string(info.param.name); });

TEST(SimFormatTest, TheBottomEighthCarriesTheFramesNumberWhiteForOneFromTheLeft)
{
    for (const SimSubtype subtype : kUncompressedSubtypes) {
        SimFormat format;
        // The strip has 32 blocks, one for each bit, and 176 / 32 is 5.5, so the blocks cannot all
        // be equally wide. Writer and reader have to place the uneven edges alike.
        format.width = 176; // blocks of 5 and 6 pixels
        format.height = 112;
        format.subtype = subtype;
        std::vector<unsigned char> frame(format.SampleSize(0));
        for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0x80000001},
                                      std::uint64_t{0xDEADBEEF}, std::uint64_t{0x1234567890}}) {
            format.Fill(n, frame.data());
            // The strip carries the low 32 bits: 0x1234567890 reads back as 0x34567890. 0x80000001
            // lights the two outermost blocks, and 0xDEADBEEF reads differently when its bits are
            // reversed.
            EXPECT_EQ(StripNumber(format, frame.data()), static_cast<std::uint32_t>(n)) << static_cast<int>(subtype);
        }
        // Just above the strip, the bars: frame 0's first is white.
        format.Fill(0, frame.data());
        // The strip takes 112 / 8 = 14 rows, so row 97 is the last above it. A strip one row too
        // tall would make this pixel black.
        const std::size_t above = PixelOffset(format, 0, 112 - 14 - 1);
        // The first byte of a white pixel is 255 in RGB and 235 in YUY2. UYVY begins with a chroma
        // byte, 128 for white, so its luma is read one byte further on.
        EXPECT_GT(frame[above + (subtype == SimSubtype::Uyvy ? 1 : 0)], 200) << static_cast<int>(subtype);
    }
}

TEST(SimFormatTest, Rgb24RowsAreWholeWordsWithZerosBeyondThePicture)
{
    SimFormat format;
    format.width = 10; // 30 bytes of pixels, 32 a row
    format.height = 8;
    format.subtype = SimSubtype::Rgb24;
    EXPECT_EQ(format.Stride(), 32u);
    // With the marker in place, the zeros checked below must have been written by Fill and not
    // left over from a cleared buffer.
    std::vector<unsigned char> frame(format.SampleSize(0), 0xAA);
    ASSERT_EQ(frame.size(), 32u * 8);
    format.Fill(3, frame.data());
    for (std::size_t row = 0; row < 8; ++row) {
        EXPECT_EQ(frame[row * 32 + 30], 0) << row;
        EXPECT_EQ(frame[row * 32 + 31], 0) << row;
    }
}

// A program asks for a rate by its frame interval.
struct RateCase {
    double rate;            // the card's
    std::int64_t asked;     // the program's interval
    std::int64_t delivered; // AvgTimePerFrame, or -1: refused
};

class SimRateTest : public testing::TestWithParam<RateCase> {};

TEST_P(SimRateTest, SlowerRatesOnTheGridTheCardsOwnWithinHalfAPercentNoFaster)
{
    const RateCase& c = GetParam();
    SimFormat format;
    format.rate = c.rate;
    // An empty result means the interval is refused, which the table writes as -1.
    const std::optional<SimFormat> at = format.At(c.asked);
    if (c.delivered < 0) {
        EXPECT_FALSE(at) << c.asked;
        return;
    }
    ASSERT_TRUE(at) << c.asked;
    EXPECT_EQ(at->Interval(), c.delivered);
}

// The fastest interval taken is the card's own divided by 1.005: 333667 / 1.005 is 332006.97, so
// 332007 passes and 332006 does not. Slower requests go to the nearest multiple: 666667 at 25 is
// 1.67 intervals, so 2, or 800000. A second is the limit: 10000000 at 29.97 is nearest to 30
// intervals, but those last 10010010, so it gets 29. A card slower than one frame a second has its
// own interval as the limit, and a rate of 0 has no grid at all.
INSTANTIATE_TEST_SUITE_P(Intervals, SimRateTest,
                         testing::Values(RateCase{29.97, 333667, 333667}, RateCase{29.97, 333333, 333667},
                                         RateCase{29.97, 333666, 333667}, RateCase{29.97, 332007, 333667},
                                         RateCase{29.97, 332006, -1}, RateCase{29.97, 166833, -1},
                                         RateCase{29.97, 1000000, 1001001}, RateCase{29.97, 10000000, 9676343},
                                         RateCase{29.97, 10000001, -1}, RateCase{25.0, 398010, 400000},
                                         RateCase{25.0, 398009, -1}, RateCase{25.0, 666667, 800000},
                                         RateCase{0.5, 20000000, 20000000}, RateCase{0.5, 20000001, -1},
                                         RateCase{0.0, 400000, -1}));

TEST(SimFormatTest, TheCaptureRangeGoesFromHalfAPercentFasterToOneFrameASecond)
{
    SimFormat format;
    // The same bound at which At begins to accept, here for the default rate of 29.97.
    EXPECT_EQ(format.FastestInterval(), 332007);
    // The longest interval that may be asked for, not one that is delivered: at 29.97 such a
    // request yields 9676343.
    EXPECT_EQ(format.SlowestInterval(), 10000000);
    format.rate = 25;
    EXPECT_EQ(format.FastestInterval(), 398010);
    format.rate = 0.25;
    EXPECT_EQ(format.SlowestInterval(), 40000000) << "the grid's, slower than a frame a second";
}

// A slower rate from a card at 29.97 and at 25: every step-th frame of the
// grid, the step nearest the interval asked and at most a second's frames,
// and the interval the card says is the one its frames come at.
TEST(SimFormatTest, ASlowerRateIsEveryStepthFrameOfTheGrid)
{
    struct Case {
        double rate;
        std::int64_t asked;
        std::uint64_t step;
        std::int64_t interval;
    };
    // At 25, asking 600000 or 1000000 falls midway between two multiples (1.5 and 2.5 intervals),
    // and the tie goes to the slower one: steps 2 and 3.
    for (const Case& c :
         {Case{29.97, 1000000, 3, 1001001}, Case{29.97, 333333, 1, 333667}, Case{29.97, 700000, 2, 667334},
          Case{29.97, 10000000, 29, 9676343}, Case{25, 1000000, 3, 1200000}, Case{25, 600000, 2, 800000},
          Case{25, 10000000, 25, 10000000}, Case{0.5, 20000000, 1, 20000000}}) {
        const SimFormat format = SimFormat{704, 480, SimSubtype::Rgb32, c.rate}.At(c.asked).value();
        EXPECT_EQ(format.step, c.step) << c.rate << " " << c.asked;
        EXPECT_EQ(format.Interval(), c.interval) << c.rate << " " << c.asked;
        // At has to measure from the card's rate and not from the step already taken: a format at
        // step 3 that is asked for 1001001 stays at step 3.
        EXPECT_EQ(format.At(format.Interval()), format) << "its own interval gives it back";
        SimFormat grid = format;
        grid.step = 1;
        // Step 3 at 29.97 puts frame 1 on grid frame 3, at 4 / 29.97 s, or 1334668. The long run
        // would reveal stamps that add up the rounded interval, since those drift off the grid.
        for (std::uint64_t k = 0; k < 3000; ++k) {
            EXPECT_EQ(format.Number(k), k * c.step);
            EXPECT_EQ(format.Start(k), grid.Start(k * c.step)) << "on the grid: " << k;
        }
    }
}

// The driver's SetSubtype chooses the layout too, and a subtype the card
// has not got is RGB32, as before.
TEST(SimFormatTest, TheDriversSubtypeIsTheLayoutTakenUp)
{
    SimulatedCard card;
    card.Control()->SetSubtype(kVideoYuy2);
    card.Control()->ApplyFormat(0, 0);
    EXPECT_EQ(card.Format().subtype, SimSubtype::Yuy2);
    EXPECT_EQ(card.Choices().front().subtype, SimSubtype::Yuy2);
    // YUY2 is in force at this point, so the result also shows that an unknown subtype replaces
    // the earlier choice instead of leaving it in place.
    card.Control()->SetSubtype(GUID{0x12345678, 0, 0, {0}});
    card.Control()->ApplyFormat(0, 0);
    EXPECT_EQ(card.Format().subtype, SimSubtype::Rgb32);
    // Four sizes in four layouts, plus MPEG-4 once for each size. The card is still at a standard
    // size, so there is no fifth.
    EXPECT_EQ(card.Choices().size(), 20u) << "the 16 uncompressed, then MPEG-4 at each size";
    EXPECT_TRUE(card.Choices().back().Mpeg4());
    card.Withhold(DriverInterface::Encoder);
    EXPECT_EQ(card.Choices().size(), 16u) << "without an encoder, no MPEG-4";
}

} // namespace
