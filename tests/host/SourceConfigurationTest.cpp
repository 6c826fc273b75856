// The host's configuration base: property pages and the frame duration.
#include "FixedRateConfiguration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Pairs a frame rate with the whole number of microseconds one frame should last. Each rate goes
// into a FixedRateConfiguration, whose base class turns it into a duration.
struct MicrosCase {
    double rate;
    std::int64_t micros;
};

class MicrosPerFrameTest : public testing::TestWithParam<MicrosCase> {};

TEST_P(MicrosPerFrameTest, IsTheRoundedDurationAndNeverNegative)
{
    FixedRateConfiguration configuration(GetParam().rate);
    EXPECT_EQ(configuration.GetMicrosPerFrame(), GetParam().micros);
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr std::int64_t kLongest = std::numeric_limits<std::int64_t>::max();

// 1e6 / 29.97 is about 33366.7 and rounds to 33367, while 3e6 frames a second leave a third of a
// microsecond, which rounds to 0. Zero, negative, infinite and NaN rates give 0 as well. Tiny
// positive rates give durations beyond 64 bits and stop at the largest value.
INSTANTIATE_TEST_SUITE_P(Rates, MicrosPerFrameTest,
                         testing::Values(MicrosCase{29.97, 33367}, MicrosCase{25.0, 40000}, MicrosCase{59.94, 16683},
                                         MicrosCase{1e6, 1}, MicrosCase{3e6, 0}, MicrosCase{0.0, 0},
                                         MicrosCase{-1.0, 0}, MicrosCase{-29.97, 0},
                                         MicrosCase{std::numeric_limits<double>::quiet_NaN(), 0},
                                         MicrosCase{kInfinity, 0}, MicrosCase{-kInfinity, 0},
                                         MicrosCase{1e-300, kLongest},
                                         MicrosCase{std::numeric_limits<double>::denorm_min(), kLongest}));

TEST(SourceConfigurationTest, DurationOfExactlyTwoToTheSixtyThirdSaturates)
{
    // The first duration past the 64-bit range, which converts to a negative
    // number if it is let through.
    constexpr double kPastLongest = 0x1p63;
    const double rate = 1e6 / kPastLongest;
    // Makes sure the division and rounding really land on 2^63, or the check below would prove
    // nothing about the edge.
    ASSERT_EQ(std::round(1e6 / rate), kPastLongest);
    // As a double, kLongest itself becomes 2^63, so a limit tested only with "greater than" would
    // miss this duration.
    EXPECT_EQ(FixedRateConfiguration(rate).GetMicrosPerFrame(), kLongest);
}

TEST(SourceConfigurationTest, HasNoPropertyPagesToShow)
{
    FixedRateConfiguration configuration(25.0);
    EXPECT_FALSE(configuration.HasPropertyPages());
    configuration.ShowPropertyPages(nullptr);
    EXPECT_FALSE(configuration.HasPropertyPages());
}

} // namespace
