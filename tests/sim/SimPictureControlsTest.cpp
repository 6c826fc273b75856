// The picture's controls in the frame model: each bar's colour under a
// control as worked out by hand in BT.601 studio range, then in RGB; the
// frame-number strip black and white under any; the defaults every byte of
// the picture without them; and the ranges, refused past their ends.
#include "SimPictureControls.h"
#include "FramePixels.h"
#include "SimFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A picture 64 wide, bars of 8 pixels; the bottom 2 of its 16 rows the strip.
SimFormat Small(SimSubtype subtype)
{
    SimFormat format;
    format.width = 64;
    format.height = 16;
    format.subtype = subtype;
    return format;
}

std::vector<unsigned char> Frame(const SimFormat& format, const SimPictureControls& controls)
{
    std::vector<unsigned char> frame(format.SampleSize(0), 0xAA);
    format.Fill(0, frame.data(), controls, controls);
    return frame;
}

// The bytes of the pixel at (x, y), its pair's in YUV.
std::vector<unsigned char> BytesAt(const SimFormat& format, const std::vector<unsigned char>& frame, int x, int y)
{
    const std::size_t size = format.subtype == SimSubtype::Rgb32 ? 4 : format.subtype == SimSubtype::Rgb24 ? 3 : 4;
    const std::size_t at = PixelOffset(format, x, y);
    return {frame.begin() + static_cast<std::ptrdiff_t>(at), frame.begin() + static_cast<std::ptrdiff_t>(at + size)};
}

struct ControlCase {
    const char* name;
    SimControl control;
    long value;
    SimSubtype subtype;
    // A pixel of the top row and its bytes: YUY2 Y, U, Y, V; RGB32 B, G, R, 0.
    std::vector<std::pair<int, std::vector<unsigned char>>> pixels;
};

class SimControlTest : public testing::TestWithParam<ControlCase> {};

TEST_P(SimControlTest, EachBarIsTheColourWorkedOutByHand)
{
    const ControlCase& c = GetParam();
    SimPictureControls controls;
    ASSERT_TRUE(controls.Set(c.control, c.value));
    const SimFormat format = Small(c.subtype);
    const std::vector<unsigned char> frame = Frame(format, controls);
    for (const auto& [x, bytes] : c.pixels) {
        EXPECT_EQ(BytesAt(format, frame, x, 0), bytes) << "x " << x;
    }
}

// Bars from the left: white 235/128/128, yellow 210/16/146, cyan 170/166/16,
// green 145/54/34, magenta 106/202/222, red 81/90/240, blue 41/240/110,
// black 16/128/128 (Y/U/V, unrounded yellow 210.03/16/146.21, red
// 81.48/90.20/240).
INSTANTIATE_TEST_SUITE_P(
    Controls, SimControlTest,
    testing::Values(
        // Added to the luma, and kept within 1 to 254.
        ControlCase{"Brighter",
                    SimControl::Brightness,
                    20,
                    SimSubtype::Yuy2,
                    {{4, {254, 128, 254, 128}}, {12, {230, 16, 230, 146}}, {60, {36, 128, 36, 128}}}},
        ControlCase{"Darkest",
                    SimControl::Brightness,
                    -128,
                    SimSubtype::Yuy2,
                    {{4, {107, 128, 107, 128}}, {60, {1, 128, 1, 128}}}},
        // The luma above black times 0.6: white 16 + 219 x 0.6 = 147.4,
        // yellow 16 + 194.03 x 0.6 = 132.4; black stays.
        ControlCase{"LessContrast",
                    SimControl::Contrast,
                    60,
                    SimSubtype::Yuy2,
                    {{4, {147, 128, 147, 128}}, {12, {132, 16, 132, 146}}, {60, {16, 128, 16, 128}}}},
        // Turned half way round: each colour's chroma is its opposite's.
        ControlCase{"HueHalfWayRound",
                    SimControl::Hue,
                    180,
                    SimSubtype::Yuy2,
                    {{12, {210, 240, 210, 110}}, {44, {81, 166, 81, 16}}, {4, {235, 128, 235, 128}}}},
        // A quarter turn: blue's (112, -18.21) about 128 goes to (18.21, 112).
        ControlCase{"HueQuarterTurn", SimControl::Hue, 90, SimSubtype::Yuy2, {{52, {41, 146, 41, 240}}}},
        ControlCase{"NoSaturationIsGrey",
                    SimControl::Saturation,
                    0,
                    SimSubtype::Yuy2,
                    {{12, {210, 128, 210, 128}}, {44, {81, 128, 81, 128}}, {52, {41, 128, 41, 128}}}},
        // Twice the chroma, kept within 1 to 254.
        ControlCase{"TwiceTheSaturation",
                    SimControl::Saturation,
                    200,
                    SimSubtype::Yuy2,
                    {{12, {210, 1, 210, 164}}, {4, {235, 128, 235, 128}}}},
        // Half the step to the next bar added, in the two columns each side
        // of an edge: white's last 235 + 24.97 / 2, yellow's first
        // 210.03 - 24.97 / 2, black's first after blue 16 - 24.97 / 2; the
        // middle of a bar and the picture's right edge as they were.
        ControlCase{"Sharpest",
                    SimControl::Sharpness,
                    15,
                    SimSubtype::Yuy2,
                    {{4, {235, 128, 235, 128}},
                     {6, {247, 128, 247, 128}},
                     {8, {198, 16, 198, 146}},
                     {10, {210, 16, 210, 146}},
                     {56, {4, 128, 4, 128}},
                     {62, {16, 128, 16, 128}}}},
        // In RGB, from the YUV: yellow as grey of its luma, (210.03 - 16) /
        // 219 x 255 = 225.9; red brighter by 20, its red past 255.
        ControlCase{"GreyInRgb",
                    SimControl::Saturation,
                    0,
                    SimSubtype::Rgb32,
                    {{12, {226, 226, 226, 0}}, {44, {76, 76, 76, 0}}, {4, {255, 255, 255, 0}}}},
        ControlCase{"BrighterInRgb",
                    SimControl::Brightness,
                    20,
                    SimSubtype::Rgb32,
                    {{44, {23, 23, 255, 0}}, {60, {23, 23, 23, 0}}}}),
    [](const testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

// The strip's white and black whatever the controls, in every layout, so
// that the frame's number can always be read; and at the defaults, every
// byte of every layout as without controls.
TEST(SimPictureControlsTest, TheStripStaysBlackAndWhiteAndTheDefaultsChangeNothing)
{
    SimPictureControls extreme;
    ASSERT_TRUE(extreme.Set(SimControl::Brightness, 127));
    ASSERT_TRUE(extreme.Set(SimControl::Contrast, 0));
    ASSERT_TRUE(extreme.Set(SimControl::Hue, -180));
    ASSERT_TRUE(extreme.Set(SimControl::Saturation, 200));
    ASSERT_TRUE(extreme.Set(SimControl::Sharpness, 15));
    for (const SimSubtype subtype : kUncompressedSubtypes) {
        SimFormat format = Small(subtype);
        format.width = 176;
        format.height = 112;
        std::vector<unsigned char> plain(format.SampleSize(0));
        std::vector<unsigned char> controlled(format.SampleSize(0));
        for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{0xDEADBEEF}}) {
            format.Fill(n, plain.data());
            format.Fill(n, controlled.data(), extreme, extreme);
            EXPECT_EQ(StripNumber(format, controlled.data()), static_cast<std::uint32_t>(n));
            // The strip's rows, whole.
            for (int y = 112 - 14; y < 112; ++y) {
                const std::size_t at = PixelOffset(format, 0, y);
                EXPECT_TRUE(std::equal(plain.begin() + static_cast<std::ptrdiff_t>(at),
                                       plain.begin() + static_cast<std::ptrdiff_t>(at + format.Stride()),
                                       controlled.begin() + static_cast<std::ptrdiff_t>(at)))
                    << static_cast<int>(subtype) << " row " << y;
            }
            EXPECT_NE(plain, controlled) << "the bars change";
            format.Fill(n, controlled.data(), SimPictureControls(), SimPictureControls());
            EXPECT_EQ(plain, controlled) << static_cast<int>(subtype);
        }
    }
    // The MPEG-4 picture too: the strip's luma, and at the defaults the same.
    const SimFormat format{176, 112, SimSubtype::Mp4s, 29.97, 1, 10, 85};
    SimPicture plain;
    SimPicture controlled;
    format.Picture(5, plain);
    format.Picture(5, controlled, extreme);
    const std::size_t stripFrom = static_cast<std::size_t>(112 - 14) * static_cast<std::size_t>(plain.lumaWidth);
    EXPECT_TRUE(std::equal(plain.y.begin() + static_cast<std::ptrdiff_t>(stripFrom), plain.y.end(),
                           controlled.y.begin() + static_cast<std::ptrdiff_t>(stripFrom)));
    EXPECT_NE(plain.y, controlled.y);
    format.Picture(5, controlled, SimPictureControls());
    EXPECT_EQ(plain.y, controlled.y);
    EXPECT_EQ(plain.u, controlled.u);
}

// Each control's range, its ends taken and a step past them refused with
// nothing changed; the names as IAMVideoProcAmp numbers them and in any case.
TEST(SimPictureControlsTest, EachRangeIsTakenToItsEndsAndNoFurther)
{
    for (const SimControlInfo& info : kSimControls) {
        SimPictureControls controls;
        EXPECT_EQ(controls[info.control], info.byDefault) << info.name;
        EXPECT_TRUE(controls.Set(info.control, info.least)) << info.name;
        EXPECT_TRUE(controls.Set(info.control, info.most)) << info.name;
        EXPECT_FALSE(controls.Set(info.control, info.most + 1)) << info.name;
        EXPECT_FALSE(controls.Set(info.control, info.least - 1)) << info.name;
        EXPECT_EQ(controls[info.control], info.most) << info.name << ": nothing changed";
        EXPECT_EQ(ControlOfProperty(info.property), &info);
        EXPECT_EQ(ControlNamed(std::string(info.name)), &info);
    }
    EXPECT_EQ(ControlNamed("hue"), &InfoOf(SimControl::Hue));
    EXPECT_EQ(ControlNamed("Gamma"), nullptr);
    EXPECT_EQ(ControlOfProperty(5), nullptr) << "VideoProcAmp_Gamma";
    EXPECT_TRUE(SimPictureControls().Defaults());
}

} // namespace
