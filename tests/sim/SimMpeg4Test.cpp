// The card's MPEG-4 stream, decoded by Debian's ffmpeg, a decoder that no one
// here wrote: for each size of both standards and GOP lengths of 1, 10 and
// 25, sixty frames decode with no error, each the model's picture to 30 dB
// and with its frame number in the strip; I-VOPs come where the GOP length
// says them, a P-VOP is a fraction of an I-VOP, and the size falls with the
// quality. Every coefficient event, by the code table or an escape, decodes
// as the one the encoder meant, and pictures of every texture decode at
// every quantiser.
#include "FramePixels.h"
#include "SimFormat.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 60;

struct Decoded {
    int status = -1;
    std::string errors;
    std::vector<std::vector<unsigned char>> luma; // each frame's luma plane
};

// The elementary stream decoded to raw YUV 4:2:0 by ffmpeg, on one thread.
Decoded Decode(const std::vector<unsigned char>& stream, int width, int height)
{
    // One folder of its own, whatever the test's name holds: a parameterised
    // name has a slash, which would make a folder inside one left behind.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tama-mpeg4-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::create_directories(folder);
    const std::filesystem::path in = folder / "stream.m4v";
    const std::filesystem::path out = folder / "frames.yuv";
    const std::filesystem::path errors = folder / "errors.txt";
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    const std::string command = "ffmpeg -nostdin -v error -threads 1 -f m4v -i '" + in.string() +
                                "' -f rawvideo -pix_fmt yuv420p -y '" + out.string() + "' 2>'" + errors.string() + "'";
    Decoded decoded;
    decoded.status = std::system(command.c_str());
    std::ifstream read(errors);
    decoded.errors.assign(std::istreambuf_iterator<char>(read), {});
    std::ifstream frames(out, std::ios::binary);
    const std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(frames), {});
    const auto lumaSize = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t frameSize = lumaSize * 3 / 2;
    for (std::size_t at = 0; at + frameSize <= bytes.size(); at += frameSize) {
        decoded.luma.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(at + lumaSize));
    }
    std::filesystem::remove_all(folder);
    return decoded;
}

// Frames 0 to count - 1 as the card delivers them, one after another, each
// under the picture's controls of its own.
std::vector<unsigned char> Stream(const SimFormat& format, int count, std::vector<std::size_t>* sizes = nullptr,
                                  const std::function<SimPictureControls(int)>& controlsOf = nullptr)
{
    std::vector<unsigned char> stream;
    std::vector<unsigned char> sample(format.MaxSampleSize());
    for (int k = 0; k < count; ++k) {
        const SimPictureControls now = controlsOf ? controlsOf(k) : SimPictureControls();
        const SimPictureControls before = controlsOf && k > 0 ? controlsOf(k - 1) : SimPictureControls();
        const std::size_t size = format.Fill(static_cast<std::uint64_t>(k), sample.data(), now, before);
        stream.insert(stream.end(), sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(size));
        if (sizes) {
            sizes->push_back(size);
        }
    }
    return stream;
}

// The coding type of the sample's VOP: 0 for I, 1 for P; -1 for none.
int VopType(const std::vector<unsigned char>& stream, std::size_t from, std::size_t size)
{
    for (std::size_t i = from; i + 4 < from + size; ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1 && stream[i + 3] == 0xB6) {
            return stream[i + 4] >> 6;
        }
    }
    return -1;
}

double Psnr(const std::vector<unsigned char>& decoded, const SimPicture& model)
{
    double squares = 0;
    for (int y = 0; y < model.height; ++y) {
        for (int x = 0; x < model.width; ++x) {
            const double error = decoded[static_cast<std::size_t>(y * model.width + x)] -
                                 model.y[static_cast<std::size_t>(y * model.lumaWidth + x)];
            squares += error * error;
        }
    }
    const double mean = squares / (model.width * model.height);
    return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

struct StreamCase {
    int width;
    int height;
    double rate;
    DWORD gopSize;
};

class SimMpeg4Test : public testing::TestWithParam<StreamCase> {};

TEST_P(SimMpeg4Test, AnyDecoderPlaysIt)
{
    const StreamCase& c = GetParam();
    SimFormat format{c.width, c.height, SimSubtype::Mp4s, c.rate, 1, c.gopSize, 85};
    std::vector<std::size_t> sizes;
    const std::vector<unsigned char> stream = Stream(format, kFrames, &sizes);
    const Decoded decoded = Decode(stream, c.width, c.height);
    ASSERT_EQ(decoded.status, 0) << decoded.errors;
    EXPECT_EQ(decoded.errors, "");
    ASSERT_EQ(decoded.luma.size(), static_cast<std::size_t>(kFrames));

    std::size_t at = 0;
    double iBytes = 0;
    double pBytes = 0;
    int iCount = 0;
    int pCount = 0;
    for (int k = 0; k < kFrames; ++k) {
        const std::vector<unsigned char>& luma = decoded.luma[static_cast<std::size_t>(k)];
        const std::uint32_t shown = StripNumberBy(
            c.width, c.height, [&](int x, int y) { return luma[static_cast<std::size_t>(y * c.width + x)] > 128; });
        EXPECT_EQ(shown, static_cast<std::uint32_t>(k)) << "frame " << k;
        SimPicture model;
        format.Picture(format.Number(static_cast<std::uint64_t>(k)), model);
        EXPECT_GE(Psnr(luma, model), 30.0) << "frame " << k;
        const bool sync = format.SyncPoint(static_cast<std::uint64_t>(k));
        const std::size_t size = sizes[static_cast<std::size_t>(k)];
        EXPECT_EQ(VopType(stream, at, size), sync ? 0 : 1) << "frame " << k;
        (sync ? iBytes : pBytes) += static_cast<double>(size);
        ++(sync ? iCount : pCount);
        at += size;
    }
    if (pCount > 0) {
        EXPECT_LE(pBytes / pCount, iBytes / iCount / 4) << "a P-VOP is at most a quarter of an I-VOP";
    }
}

std::vector<StreamCase> Cases()
{
    std::vector<StreamCase> cases;
    for (const auto& [width, height, rate] :
         {std::tuple(704, 576, 25.0), std::tuple(704, 288, 25.0), std::tuple(352, 288, 25.0),
          std::tuple(176, 144, 25.0), std::tuple(704, 480, 29.97), std::tuple(704, 240, 29.97),
          std::tuple(352, 240, 29.97), std::tuple(176, 112, 29.97)}) {
        for (const DWORD gop : {1u, 10u, 25u}) {
            cases.push_back({width, height, rate, gop});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, SimMpeg4Test, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<StreamCase>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "Gop" +
                                    std::to_string(info.param.gopSize);
                         });

// A slower rate, every third and every 29th frame of the grid: the bars move
// farther between VOPs, and the motion still reaches them.
TEST(SimMpeg4StreamTest, ASlowerRateMovesTheBarsFartherAndStillDecodes)
{
    for (const std::uint64_t step : {3u, 29u}) {
        SimFormat format{704, 480, SimSubtype::Mp4s, 29.97, step, 10, 85};
        const Decoded decoded = Decode(Stream(format, 20), 704, 480);
        ASSERT_EQ(decoded.status, 0) << decoded.errors;
        EXPECT_EQ(decoded.errors, "");
        ASSERT_EQ(decoded.luma.size(), 20u);
        for (std::size_t k = 0; k < 20; ++k) {
            SimPicture model;
            format.Picture(format.Number(k), model);
            EXPECT_GE(Psnr(decoded.luma[k], model), 30.0) << step << " frame " << k;
        }
    }
}

// The picture's controls changed between two P-VOPs: the next predicts from
// the frame before as it was made, sharpened bars and all, and each decoded
// frame is the model's under its own controls.
TEST(SimMpeg4StreamTest, AChangeOfTheControlsShowsFromTheNextVop)
{
    const SimFormat format{352, 288, SimSubtype::Mp4s, 25.0, 1, 10, 85};
    const auto controlsOf = [](int k) {
        SimPictureControls controls;
        controls.Set(SimControl::Sharpness, 10);
        if (k >= 4) {
            controls.Set(SimControl::Brightness, 40);
            controls.Set(SimControl::Hue, 120);
        }
        return controls;
    };
    const Decoded decoded = Decode(Stream(format, 8, nullptr, controlsOf), 352, 288);
    ASSERT_EQ(decoded.status, 0) << decoded.errors;
    EXPECT_EQ(decoded.errors, "");
    ASSERT_EQ(decoded.luma.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        SimPicture model;
        format.Picture(static_cast<std::uint64_t>(k), model, controlsOf(k));
        EXPECT_GE(Psnr(decoded.luma[static_cast<std::size_t>(k)], model), 30.0) << "frame " << k;
    }
}

// A decoder that joins the stream at a later sync point, as a recording
// started while the card runs does, plays it from there: the headers come
// again before every I-VOP.
TEST(SimMpeg4StreamTest, ADecoderStartsAtAnySyncPoint)
{
    const SimFormat format{352, 288, SimSubtype::Mp4s, 25.0, 1, 10, 85};
    std::vector<std::size_t> sizes;
    const std::vector<unsigned char> stream = Stream(format, 30, &sizes);
    std::size_t from = 0;
    for (int k = 0; k < 20; ++k) {
        from += sizes[static_cast<std::size_t>(k)];
    }
    const Decoded decoded =
        Decode(std::vector<unsigned char>(stream.begin() + static_cast<std::ptrdiff_t>(from), stream.end()), 352, 288);
    ASSERT_EQ(decoded.status, 0) << decoded.errors;
    EXPECT_EQ(decoded.errors, "");
    ASSERT_EQ(decoded.luma.size(), 10u);
    for (std::size_t k = 0; k < 10; ++k) {
        const std::vector<unsigned char>& luma = decoded.luma[k];
        EXPECT_EQ(
            StripNumberBy(352, 288, [&](int x, int y) { return luma[static_cast<std::size_t>(y * 352 + x)] > 128; }),
            20 + k);
    }
}

// The picture as an I-VOP with its headers at 25 fps, decoded: its luma,
// or none where the decoder did not give one frame with no error.
std::vector<unsigned char> DecodedIVop(const SimPicture& picture, unsigned quantiser)
{
    std::vector<unsigned char> stream = SimMpeg4::Headers(picture.width, picture.height, 25);
    SimMpeg4::Vop vop;
    vop.picture = &picture;
    vop.quantiser = quantiser;
    vop.timing = SimMpeg4::TimingOf(25);
    SimMpeg4::Encode(vop, stream);
    const Decoded decoded = Decode(stream, picture.width, picture.height);
    EXPECT_EQ(decoded.status, 0) << decoded.errors;
    EXPECT_EQ(decoded.errors, "");
    EXPECT_EQ(decoded.luma.size(), 1u);
    return decoded.status == 0 && decoded.errors.empty() && decoded.luma.size() == 1 ? decoded.luma[0]
                                                                                     : std::vector<unsigned char>{};
}

// A picture of every texture, from flat to noise at full swing, each
// macroblock its own, so that an I-VOP of it at each quantiser takes events
// of every run and level: the table's codes, each escape, and levels past
// the table's. Each quantiser's picture decodes with no error, as close to
// the model as the quantiser allows.
TEST(SimMpeg4CodesTest, EveryTextureDecodesAtEveryQuantiser)
{
    SimPicture picture;
    picture.Resize(176, 144);
    std::uint32_t noise = 1;
    const auto next = [&] {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<int>(noise >> 24) - 128;
    };
    const int columns = picture.lumaWidth / 16;
    for (int y = 0; y < picture.lumaHeight; ++y) {
        for (int x = 0; x < picture.lumaWidth; ++x) {
            const int macroblock = (y / 16) * columns + x / 16;
            // The swing of the noise, and a slope under it, by macroblock.
            const int swing = (macroblock * 37) % 129;
            const int slope = (macroblock % 7) * ((x % 16) - (y % 16));
            picture.y[static_cast<std::size_t>(y * picture.lumaWidth + x)] =
                static_cast<unsigned char>(std::clamp(128 + slope + next() * swing / 128, 0, 255));
        }
    }
    for (std::size_t i = 0; i < picture.u.size(); ++i) {
        picture.u[i] = static_cast<unsigned char>(128 + next() / 4);
        picture.v[i] = static_cast<unsigned char>(128 + next() / 2);
    }
    for (const auto& [quantiser, leastPsnr] : {std::pair(1u, 48.0), std::pair(2u, 44.0), std::pair(4u, 38.0),
                                               std::pair(8u, 31.0), std::pair(16u, 24.5), std::pair(31u, 19.0)}) {
        const std::vector<unsigned char> luma = DecodedIVop(picture, quantiser);
        ASSERT_FALSE(luma.empty()) << "quantiser " << quantiser;
        EXPECT_GE(Psnr(luma, picture), leastPsnr) << "quantiser " << quantiser;
    }
}

// One coefficient event of a block: whether it is the last, the zeros before
// it in the scan, and its level.
struct Event {
    int last;
    int run;
    int level;
};

// The 8x8 DCT's basis, orthonormal: row u, sample x.
double Basis(int u, int x)
{
    const double pi = std::acos(-1.0);
    return (u == 0 ? std::sqrt(0.125) : 0.5) * std::cos((2 * x + 1) * u * pi / 16);
}

// The raster place of each place in the zigzag scan, walked along the
// anti-diagonals, turning at the block's edges.
std::vector<int> ZigzagPlaces()
{
    std::vector<int> places;
    for (int diagonal = 0; diagonal < 15; ++diagonal) {
        for (int i = 0; i <= diagonal; ++i) {
            const int row = diagonal % 2 == 0 ? diagonal - i : i;
            const int column = diagonal - row;
            if (row < 8 && column < 8) {
                places.push_back(row * 8 + column);
            }
        }
    }
    return places;
}

// Every (last, run, level) up to runs and levels past the table's, each one
// block's own: the block is made of the coefficient the event codes, at the
// middle of its level's step, and where the event is not the last, a level
// of 1 right after it; the rest is mid grey. The decoded block's DCT must
// hold those coefficients as the decoder rebuilds them and nothing else, so
// a code read as another event, an escape's offsets and a sign all show.
TEST(SimMpeg4CodesTest, EveryEventDecodesAsTheOneCoded)
{
    constexpr unsigned kQuantiser = 8;
    constexpr int kStep = 2 * static_cast<int>(kQuantiser);
    // As the decoder rebuilds a level (H.263 quantisation, even quantiser).
    const auto rebuilt = [](int level) {
        return (level < 0 ? -1 : 1) * (static_cast<int>(kQuantiser) * (2 * std::abs(level) + 1) - 1);
    };
    std::vector<Event> events;
    for (int last = 0; last < 2; ++last) {
        for (int run = 0; run <= 25; ++run) {
            for (int level = 1; level <= 30; ++level) {
                events.push_back({last, run, events.size() % 2 == 0 ? level : -level});
            }
        }
    }
    SimPicture picture;
    picture.Resize(704, 576);
    std::fill(picture.y.begin(), picture.y.end(), 128);
    std::fill(picture.u.begin(), picture.u.end(), 128);
    std::fill(picture.v.begin(), picture.v.end(), 128);
    const std::vector<int> zigzag = ZigzagPlaces();
    const int blocksAcross = picture.lumaWidth / 8;
    ASSERT_LE(events.size(), static_cast<std::size_t>(blocksAcross * picture.lumaHeight / 8));
    // The coefficients of each event's block, in raster order.
    const auto coefficientsOf = [&](const Event& event, const auto& value) {
        std::vector<double> coefficients(64, 0.0);
        coefficients[static_cast<std::size_t>(zigzag[static_cast<std::size_t>(event.run + 1)])] = value(event.level);
        if (event.last == 0) {
            coefficients[static_cast<std::size_t>(zigzag[static_cast<std::size_t>(event.run + 2)])] = value(1);
        }
        return coefficients;
    };
    const auto blockAt = [&](std::size_t index, int x, int y) {
        const int left = static_cast<int>(index) % blocksAcross * 8;
        const int top = static_cast<int>(index) / blocksAcross * 8;
        return static_cast<std::size_t>((top + y) * picture.lumaWidth + left + x);
    };
    for (std::size_t e = 0; e < events.size(); ++e) {
        const std::vector<double> coefficients = coefficientsOf(
            events[e], [&](int level) { return (level < 0 ? -1 : 1) * (kStep * std::abs(level) + kStep / 2); });
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                double sample = 128;
                for (int place = 0; place < 64; ++place) {
                    sample += coefficients[static_cast<std::size_t>(place)] * Basis(place / 8, y) * Basis(place % 8, x);
                }
                ASSERT_GE(sample, 0.5);
                ASSERT_LE(sample, 254.5);
                picture.y[blockAt(e, x, y)] = static_cast<unsigned char>(std::lround(sample));
            }
        }
    }
    const std::vector<unsigned char> luma = DecodedIVop(picture, kQuantiser);
    ASSERT_FALSE(luma.empty());
    for (std::size_t e = 0; e < events.size(); ++e) {
        const Event& event = events[e];
        const std::vector<double> expected = coefficientsOf(event, rebuilt);
        for (int place = 0; place < 64; ++place) {
            double coefficient = 0;
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    coefficient += (luma[blockAt(e, x, y)] - (place == 0 ? 128.0 : 0.0)) * Basis(place / 8, y) *
                                   Basis(place % 8, x);
                }
            }
            ASSERT_NEAR(coefficient, expected[static_cast<std::size_t>(place)], 4.0)
                << "(last " << event.last << ", run " << event.run << ", level " << event.level << ") at raster place "
                << place;
        }
    }
}

// Higher quality, finer quantiser, more bytes: over five qualities.
TEST(SimMpeg4StreamTest, TheSizeFallsAsTheQualityFalls)
{
    std::size_t last = 0;
    for (const DWORD quality : {100u, 75u, 50u, 25u, 0u}) {
        const std::size_t bytes = Stream(SimFormat{352, 288, SimSubtype::Mp4s, 25.0, 1, 10, quality}, 20).size();
        if (last > 0) {
            EXPECT_LT(bytes, last) << "quality " << quality;
        }
        last = bytes;
    }
    EXPECT_EQ(SimMpeg4::QuantiserOf(100), 1u);
    EXPECT_EQ(SimMpeg4::QuantiserOf(85), 5u);
    EXPECT_EQ(SimMpeg4::QuantiserOf(0), 31u);
    EXPECT_EQ(SimMpeg4::QuantiserOf(4000000000u), 1u) << "past 100 as 100";
}

} // namespace
