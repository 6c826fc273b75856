// The simulated card's frame model: what it delivers for each state the
// driver's calls can leave it in, with its time stamps, sync points and sample
// sizes.
#include "SimFormat.h"
#include "CardIdentifiers.h"
#include "SimulatedCard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// One row pairs the driver's settings with the frame size they must give. Rows that leave mode 4
// with a size it can't use, or that name an unknown mode or standard, pin down what the format
// falls back to.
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
    // The size doesn't depend on the rate; 25.0 only has to be some usable value.
    const SimFormat format = settings.Format(25.0);
    EXPECT_EQ(format.width, c.deliveredWidth);
    EXPECT_EQ(format.height, c.deliveredHeight);
}

// Modes 0 to 3 ignore the requested size, and mode 3 under standard 1 gives 112 lines, not half of
// 240. Mode 4 takes the requested size only if it suits the standard: 0x0, an odd width of 351, a
// negative width and 576 lines under standard 1 all end as 704x480. Modes 7 and -1 give the full
// frame as well, and standard 5 is treated like standard 1.
INSTANTIATE_TEST_SUITE_P(Modes, SimGeometryTest,
                         testing::Values(GeometryCase{1, 0, 0, 0, 704, 480}, GeometryCase{1, 1, 0, 0, 704, 240},
                                         GeometryCase{1, 2, 0, 0, 352, 240}, GeometryCase{1, 3, 0, 0, 176, 112},
                                         GeometryCase{0, 0, 0, 0, 704, 576}, GeometryCase{0, 1, 0, 0, 704, 288},
                                         GeometryCase{0, 2, 0, 0, 352, 288}, GeometryCase{0, 3, 0, 0, 176, 144},
                                         GeometryCase{1, 4, 352, 240, 352, 240}, GeometryCase{0, 4, 704, 576, 704, 576},
                                         GeometryCase{1, 4, 0, 0, 704, 480}, GeometryCase{1, 4, 704, 576, 704, 480},
                                         GeometryCase{1, 4, 351, 240, 704, 480}, GeometryCase{1, 4, -2, 240, 704, 480},
                                         GeometryCase{1, 7, 352, 240, 704, 480}, GeometryCase{5, 2, 0, 0, 352, 240},
                                         GeometryCase{1, -1, 0, 0, 704, 480}));

TEST(SimFormatTest, StampsFollowTheRateRoundedToTheNearest)
{
    SimFormat format;
    format.rate = 25.0;
    for (std::uint64_t n : {0u, 1u, 2u, 1000u}) {
        EXPECT_EQ(format.Start(n), static_cast<std::int64_t>(n) * 400000);
    }
    // Each stamp must be computed from the frame number, not by adding up rounded periods: 2997
    // times 333667 is 999999999, one unit short of the 1000000000 expected below.
    format.rate = 29.97;
    EXPECT_EQ(format.Start(1), 333667);        // 333667.0003
    EXPECT_EQ(format.Start(3), 1001001);       // 1001001.001
    EXPECT_EQ(format.Start(30), 10010010);     // 10010010.01
    EXPECT_EQ(format.Start(2997), 1000000000); // exactly 100 s
    format.rate = 59.94;
    // The fraction is just over one half, so this case tells rounding from truncation, which would
    // give 166833.
    EXPECT_EQ(format.Start(1), 166834); // 166833.5002
}

TEST(SimFormatTest, NoFramesWithoutARateAClockCanRun)
{
    SimFormat format;
    // NaN compares false with everything, so a plain test for rate <= 0 would let it through. At
    // 2e7 a frame would last half a 100 ns unit, too short to give each frame its own stamp.
    for (double rate : {0.0, -25.0, std::numeric_limits<double>::infinity(), std::nan(""), 2e7}) {
        format.rate = rate;
        EXPECT_FALSE(format.Streams()) << rate;
    }
    format.rate = 1e-3;
    EXPECT_TRUE(format.Streams());
    // So slow that a frame's stamps would not fit a REFERENCE_TIME.
    format.rate = 1e-12;
    EXPECT_FALSE(format.Streams());
    // A frame lasts 1e18 units here. Frame 3 stops at 4e18, below 2^62 (about 4.6e18), while frame
    // 4 would stop at 5e18. The limit applies to the stop time, not just the start.
    format.rate = 1e-11;
    EXPECT_TRUE(format.Streams());
    EXPECT_TRUE(format.Stamped(3));
    EXPECT_FALSE(format.Stamped(4)) << "frame 4 would stop past 2^62";
}

TEST(SimFormatTest, ARunStartsAtTheFirstFrameFromItsStreamTime)
{
    SimFormat format;
    format.rate = 29.97;
    // A time before the stream's start can't give a negative frame number, so it gives frame 0.
    EXPECT_EQ(format.FirstFrom(-5000000), 0u);
    EXPECT_EQ(format.FirstFrom(0), 0u);
    EXPECT_EQ(format.FirstFrom(1), 1u);
    EXPECT_EQ(format.FirstFrom(333667), 1u) << "frame 1 starts there";
    EXPECT_EQ(format.FirstFrom(333668), 2u);
    EXPECT_EQ(format.FirstFrom(1000000000), 2997u);
    // The middle value is a rounding trap: frame 2960 starts at 987654320.988, which is stamped
    // 987654321. Rounding time * rate up without checking the stamp would give 2961, and the
    // second check below would fail. No time here is below 1, so first is at least 1 and first - 1
    // can't wrap round.
    for (const std::int64_t time : {std::int64_t{1}, std::int64_t{987654321}, std::int64_t{1} << 40}) {
        const std::uint64_t first = format.FirstFrom(time);
        EXPECT_GE(format.Start(first), time);
        EXPECT_LT(format.Start(first - 1), time);
    }
}

TEST(SimFormatTest, QualityPastOneHundredIsOneHundred)
{
    SimFormatSettings settings;
    settings.mpeg4 = true;
    // This is above the largest signed 32-bit value, so the limit has to be applied while the
    // number is still unsigned; read as an int it would be negative.
    settings.quality = 4000000000u;
    const SimFormat format = settings.Format(25);
    EXPECT_EQ(format.quality, 100u);
    // At quality 100 this comes to 42240 bytes, the size of a frame that is not a sync point.
    EXPECT_EQ(format.SampleSize(1), 704u * 480 * 100 / 800);
}

TEST(SimFormatTest, ChoicesAreTheFourModesUnderTheStandard)
{
    SimFormatSettings settings;
    // Mode 4 with its own size is set to show that the choices don't depend on the current mode:
    // they list modes 0 to 3 in order, and only the other settings carry over.
    settings.mode = 4;
    settings.width = 100;
    settings.height = 50;
    settings.mpeg4 = true;
    settings.gopSize = 3;
    for (const auto& [index, heights] : {std::make_pair(0, std::vector<int>{576, 288, 288, 144}),
                                         std::make_pair(1, std::vector<int>{480, 240, 240, 112})}) {
        settings.standardIndex = index;
        const std::vector<SimFormat> choices = settings.Choices(12.5);
        ASSERT_EQ(choices.size(), 4u);
        const int widths[] = {704, 704, 352, 176};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(choices[i].width, widths[i]) << index << " " << i;
            EXPECT_EQ(choices[i].height, heights[i]) << index << " " << i;
            EXPECT_TRUE(choices[i].mpeg4);
            EXPECT_EQ(choices[i].gopSize, 3u);
            EXPECT_EQ(choices[i].rate, 12.5);
        }
    }
}

TEST(SimFormatTest, Mpeg4SyncPointsFollowTheGopAndSizesTheQuality)
{
    SimFormat format;
    format.mpeg4 = true;
    format.gopSize = 10;
    format.quality = 85;
    std::vector<std::uint64_t> sync;
    for (std::uint64_t n = 0; n < 31; ++n) {
        if (format.SyncPoint(n)) {
            sync.push_back(n);
        }
    }
    EXPECT_EQ(sync, (std::vector<std::uint64_t>{0, 10, 20, 30}));
    // Frame 1 is not a sync point and takes 35904 bytes. Frame 10 is one and takes four times
    // that, 143616, so frame 0 already has the largest size and a buffer of MaxSampleSize holds
    // either kind.
    EXPECT_EQ(format.SampleSize(1), 704u * 480 * 85 / 800);
    EXPECT_EQ(format.SampleSize(10), 4u * 704 * 480 * 85 / 800);
    EXPECT_EQ(format.MaxSampleSize(), format.SampleSize(0));

    format.quality = 0;
    // The formula gives 0 bytes at quality 0, so the size is raised to the minimum.
    EXPECT_EQ(format.SampleSize(1), 64u) << "the least a sample holds";
    // A GOP of 0 must not be used as a divisor; like a GOP of 1, it makes each frame a sync point.
    for (DWORD gop : {0u, 1u}) {
        format.gopSize = gop;
        EXPECT_TRUE(format.SyncPoint(7)) << gop;
    }
    // With mpeg4 off, the GOP of 10 and the quality of 0 still set above must have no effect: the
    // size is four bytes for each pixel.
    format.mpeg4 = false;
    format.gopSize = 10;
    EXPECT_TRUE(format.SyncPoint(7)) << "every RGB32 frame is one";
    EXPECT_EQ(format.SampleSize(7), 704u * 480 * 4);
}

TEST(SimFormatTest, PayloadIsAMovingPatternOrMpeg4Filler)
{
    SimFormat format;
    format.width = 64;
    format.height = 4;
    std::vector<unsigned char> first(format.SampleSize(0));
    std::vector<unsigned char> second(format.SampleSize(1));
    format.Fill(0, first.data());
    format.Fill(1, second.data());
    EXPECT_NE(first, second);
    // Starts at 4 because the first four pixels have no counterpart in the earlier frame. The
    // indexes stay within the first row; the check after the loop compares that row with the last
    // one.
    for (int x = 4; x < format.width; ++x) {
        for (int byte = 0; byte < 4; ++byte) {
            EXPECT_EQ(second[static_cast<std::size_t>(x) * 4 + byte], first[static_cast<std::size_t>(x - 4) * 4 + byte])
                << "moved 4 pixels right";
        }
    }
    const std::size_t row = static_cast<std::size_t>(format.width) * 4;
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + row, first.end() - row)) << "each row the same";

    format.mpeg4 = true;
    format.gopSize = 2;
    for (std::uint64_t n : {0u, 1u}) {
        // At any quality up to 100, a 64x4 frame that is not a sync point works out to at most 32
        // bytes, so the 64-byte minimum sets the size of frame 1 and the bytes checked below
        // exist.
        std::vector<unsigned char> sample(format.SampleSize(n));
        format.Fill(n, sample.data());
        EXPECT_EQ(sample[3], 0xB6);
        EXPECT_EQ(sample[4], n == 0 ? 0x00 : 0x40) << "I, then P";
        EXPECT_EQ(sample.back(), 0xFF);
    }
}

// The driver calls as a card takes them: kept until ApplyFormat.
TEST(SimFormatTest, CardTakesChangesUpAtApplyFormat)
{
    SimulatedCard card;
    card.followsStandard = true;
    ICaptureCardControl* control = card.Control();
    ICaptureCardEncoder* encoder = card.Encoder();
    EXPECT_EQ(card.Format(), SimFormatSettings{}.Format(29.97));

    control->SetStandard(0, 0);
    EXPECT_EQ(card.rate, 25.0) << "the standard's rate at once, as GetRate reports it";
    control->SetSubtype(kCardMp4s);
    encoder->SetGopSize(10);
    encoder->SetQuality(85);
    control->SetFrameSize(2, 0, 0);
    EXPECT_EQ(card.Format().width, 704) << "nothing delivered changes before ApplyFormat";
    EXPECT_FALSE(card.Format().mpeg4);

    control->ApplyFormat(0, 0);
    SimFormat expected{352, 288, true, 25.0, 10, 85};
    EXPECT_EQ(card.Format(), expected);

    control->SetRate(50.0);
    control->SetSubtype(kCardRgb32);
    card.SetResult(DriverMethod::ApplyFormat, E_FAIL);
    // The refusal leaves the new rate and subtype pending rather than dropping them, so the next
    // ApplyFormat that succeeds takes both up without their being set again.
    control->ApplyFormat(0, 0);
    EXPECT_EQ(card.Format(), expected) << "a refused ApplyFormat takes nothing up";
    card.SetResult(DriverMethod::ApplyFormat, S_OK);
    control->ApplyFormat(0, 0);
    expected.mpeg4 = false;
    expected.rate = 50.0;
    EXPECT_EQ(card.Format(), expected);

    card.SetResult(DriverMethod::SetFrameSize, E_FAIL);
    // Mode 0 would deliver a width of 704. The refused call leaves mode 2 pending, so ApplyFormat
    // gives 352 again.
    control->SetFrameSize(0, 0, 0);
    control->ApplyFormat(0, 0);
    EXPECT_EQ(card.Format().width, 352) << "a refused setting keeps nothing";
}

TEST(SimFormatTest, CardGivenARateKeepsItWhateverTheStandard)
{
    SimulatedCard card;
    // followsStandard is left at its default here, so SetStandard changes the line count to 576
    // but not the rate.
    card.rate = 12.5;
    card.Control()->SetStandard(0, 0);
    card.Control()->ApplyFormat(0, 0);
    EXPECT_EQ(card.Format().rate, 12.5);
    EXPECT_EQ(card.Format().height, 576);
}

} // namespace
