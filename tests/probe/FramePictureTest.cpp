// The probe's picture of a frame, from each layout the simulated card
// delivers: the bars at each pixel in their colours, the strip at the
// bottom, whichever way up the layout holds its rows.
#include "FramePicture.h"
#include "CardIdentifiers.h"
#include "SimFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct PictureCase {
    const char* name;
    SimSubtype layout;
    GUID subtype;
    int tolerance; // of each colour, where YUV rounds
};

class FramePictureTest : public testing::TestWithParam<PictureCase> {};

TEST_P(FramePictureTest, EveryPixelIsTheColourTheCardPaintedThere)
{
    const PictureCase& c = GetParam();
    SimFormat format{176, 112, c.layout};
    std::vector<unsigned char> frame(format.SampleSize(0));
    const std::uint64_t number = 0x80000001;
    format.Fill(number, frame.data());
    const auto picture = PictureOf(VideoFormat{c.subtype, 176, 112, 29.97}, frame);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->size(), 176u * 112 * 3);
    // The bars as blue, green, red, white to black.
    const int bars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                            {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    const int shift = static_cast<int>(number * 4 % 176);
    for (int y = 0; y < 112; ++y) {
        for (int x = 0; x < 176; ++x) {
            // Above the bottom eighth the bars; in it the number, its first
            // and last bits 1.
            const int block = x * 32 / 176;
            const int* expected =
                y < 98 ? bars[(x + 176 - shift) % 176 * 8 / 176] : bars[block == 0 || block == 31 ? 0 : 7];
            const unsigned char* pixel = picture->data() + (static_cast<std::size_t>(y) * 176 + x) * 3;
            for (int i = 0; i < 3; ++i) {
                ASSERT_LE(std::abs(pixel[i] - expected[i]), c.tolerance) << "(" << x << ", " << y << ") colour " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FramePictureTest,
                         testing::Values(PictureCase{"Rgb32", SimSubtype::Rgb32, kCardRgb32, 0},
                                         PictureCase{"Rgb24", SimSubtype::Rgb24, kVideoRgb24, 0},
                                         PictureCase{"Yuy2", SimSubtype::Yuy2, kVideoYuy2, 1},
                                         PictureCase{"Uyvy", SimSubtype::Uyvy, kVideoUyvy, 1}),
                         [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

TEST(FramePictureEdgeTest, ATopDownRgbBitmapIsReadTopFirst)
{
    VideoFormat format{kVideoRgb24, 2, 2, 25};
    // Rows of 8 bytes: 6 of pixels and 2 of padding.
    const std::vector<unsigned char> frame = {1, 1, 1, 2, 2, 2, 0, 0, 3, 3, 3, 4, 4, 4, 0, 0};
    EXPECT_EQ(PictureOf(format, frame), (std::vector<unsigned char>{3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2}))
        << "bottom-up: the last row first";
    format.topDown = true;
    EXPECT_EQ(PictureOf(format, frame), (std::vector<unsigned char>{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}));
}

TEST(FramePictureEdgeTest, NoPictureOfMpeg4OrOfAFrameTooShort)
{
    EXPECT_FALSE(PictureOf(VideoFormat{kCardMp4s, 2, 2, 25}, std::vector<unsigned char>(64)));
    EXPECT_FALSE(PictureOf(VideoFormat{kVideoYuy2, 4, 2, 25}, std::vector<unsigned char>(15)));
    EXPECT_FALSE(PictureOf(VideoFormat{kVideoYuy2, 3, 2, 25}, std::vector<unsigned char>(64))) << "an odd width";
    EXPECT_FALSE(PictureOf(VideoFormat{kCardRgb32, 0, 2, 25}, std::vector<unsigned char>(64)));
    EXPECT_TRUE(PictureOf(VideoFormat{kVideoUyvy, 4, 2, 25}, std::vector<unsigned char>(16)));
}

} // namespace
