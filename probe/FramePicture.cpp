/*
 * Turns a delivered frame into rows of blue, green and red bytes, top row first, and tells picture
 * files by their extension. Layout, size and frame length are checked before a byte is read, then
 * RGB rows are copied and YUV pixel pairs converted. One table of extensions serves both the
 * recognition and the text that lists them.
 */
#include "FramePicture.h"

#include "CardIdentifiers.h"
#include "InputReaders.h"
#include "OrList.h"

#include <algorithm>
#include <cstddef>

namespace {

unsigned char Clamped(int value) { return static_cast<unsigned char>(std::clamp(value, 0, 255)); }

// One pixel of studio-range YUV in blue, green, red.
void FromYuv(int y, int u, int v, unsigned char* pixel)
{
    // Fixed point in 256ths: adding 128 rounds and the shift by 8 divides. With u and v at 128, y
    // of 16 gives 0, and y of 235 gives 298 * 219 + 128 = 65390, which shifts to 255. Brighter
    // input overshoots, so the results are clamped.
    const int c = 298 * (y - 16);
    const int d = u - 128;
    const int e = v - 128;
    pixel[0] = Clamped((c + 516 * d + 128) >> 8);
    pixel[1] = Clamped((c - 100 * d - 208 * e + 128) >> 8);
    pixel[2] = Clamped((c + 409 * e + 128) >> 8);
}

struct Extension {
    const char* name;
    PictureFile kind;
};
constexpr Extension kExtensions[] = {{".png", PictureFile::Png},  {".bmp", PictureFile::Bmp},
                                     {".jpg", PictureFile::Jpeg}, {".jpeg", PictureFile::Jpeg},
                                     {".tif", PictureFile::Tiff}, {".tiff", PictureFile::Tiff}};

} // namespace

std::size_t ExtensionAt(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "shots.d/frame" has no extension and gives
    // its length, from which substr yields an empty text that matches no entry.
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
}

std::optional<PictureFile> PictureFileOf(const std::string& path)
{
    const std::string extension = path.substr(ExtensionAt(path));
    for (const Extension& known : kExtensions) {
        if (InputReaders::SameName(extension, known.name)) {
            return known.kind;
        }
    }
    return std::nullopt;
}

std::string PictureFileNames()
{
    return OrList(kExtensions, [](const Extension& known) { return known.name; });
}

bool Pictured(const GUID& subtype)
{
    return subtype == kCardRgb32 || subtype == kVideoRgb24 || subtype == kVideoYuy2 || subtype == kVideoUyvy;
}

std::optional<std::vector<unsigned char>> PictureOf(const VideoFormat& format, const std::vector<unsigned char>& frame)
{
    if (!Pictured(format.subtype) || format.width <= 0 || format.height <= 0) {
        return std::nullopt;
    }
    const auto width = static_cast<std::size_t>(format.width);
    const auto height = static_cast<std::size_t>(format.height);
    const bool rgb = format.subtype == kCardRgb32 || format.subtype == kVideoRgb24;
    const std::size_t bytes = format.subtype == kCardRgb32 ? 4 : format.subtype == kVideoRgb24 ? 3 : 2;
    // RGB rows are padded to a multiple of four bytes: five RGB24 pixels take 15 bytes and a
    // stride of 16. The output rows have no padding.
    const std::size_t stride = rgb ? (width * bytes + 3) / 4 * 4 : width * 2;
    // A longer frame passes and its tail is ignored. An odd YUV width is refused because two
    // pixels share one u and v, and the loop below writes them in pairs.
    if (frame.size() < stride * height || (!rgb && width % 2 != 0)) {
        return std::nullopt;
    }
    std::vector<unsigned char> picture(width * height * 3);
    for (std::size_t y = 0; y < height; ++y) {
        // A DIB's first row is the bottom one.
        const std::size_t row = rgb && !format.topDown ? height - 1 - y : y;
        const unsigned char* in = frame.data() + row * stride;
        unsigned char* out = picture.data() + y * width * 3;
        if (rgb) {
            for (std::size_t x = 0; x < width; ++x) {
                // RGB32's fourth byte is left out.
                std::copy_n(in + x * bytes, 3, out + x * 3);
            }
            continue;
        }
        // Four bytes hold two pixels: y0 u y1 v in YUY2, u y0 v y1 in UYVY.
        const bool lumaFirst = format.subtype == kVideoYuy2;
        for (std::size_t x = 0; x < width; x += 2, in += 4) {
            const int y0 = lumaFirst ? in[0] : in[1];
            const int u = lumaFirst ? in[1] : in[0];
            const int y1 = lumaFirst ? in[2] : in[3];
            const int v = lumaFirst ? in[3] : in[2];
            FromYuv(y0, u, v, out + x * 3);
            FromYuv(y1, u, v, out + (x + 1) * 3);
        }
    }
    return picture;
}
