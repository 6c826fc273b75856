/*
 * Turns a SimFormat into a DirectShow media type and, the other way, decides whether a media type
 * a program gives names a SimFormat. MediaTypeOf fills the type and NewMediaTypeOf puts it in a
 * block of its own. Offered settles partly open types itself and hands the rest to Named, whose
 * list form tries the single form on each choice. Nothing is kept between calls, and the caller
 * owns the blocks it receives.
 */
#include "SimMediaType.h"

#include "ReferenceTime.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Bits a second at the interval, as the format's samples come.
DWORD BitRate(const SimFormat& format, std::int64_t interval)
{
    // An interval of 0 would divide by zero, and a negative one would give a negative rate, which
    // has no defined conversion to DWORD.
    if (interval <= 0) {
        return 0;
    }
    // The leading 8.0 keeps the whole product in floating point, so large samples can't overflow
    // an integer. With 10,000,000 units a second, 614,400 bytes every 400,000 units make
    // 122,880,000 bits.
    const double bits =
        8.0 * static_cast<double>(format.EstimatedSampleSize()) * kUnitsPerSecond / static_cast<double>(interval);
    // The cap lies below DWORD's largest value, 4,294,967,295; converting a larger double would be
    // undefined.
    return static_cast<DWORD>(std::fmin(bits, 4e9));
}

// Checks nothing: the caller must first have made sure that pbFormat is set and cbFormat covers a
// VIDEOINFOHEADER.
const VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& type)
{
    return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
}

} // namespace

AM_MEDIA_TYPE MediaTypeOf(const SimFormat& format)
{
    const SimSubtypeInfo& info = InfoOf(format.subtype);
    // Zeroed at the start, so that the early return below leaves cbFormat 0 and pbFormat null.
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = info.guid;
    type.bFixedSizeSamples = format.Mpeg4() ? FALSE : TRUE;
    type.bTemporalCompression = format.Mpeg4() ? TRUE : FALSE;
    type.lSampleSize = format.Mpeg4() ? 0 : static_cast<ULONG>(format.MaxSampleSize());
    type.formattype = FORMAT_VideoInfo;
    // An MPEG-4 type carries the stream's headers after its VIDEOINFOHEADER,
    // as the codec data a decoder starts from.
    const std::vector<unsigned char> headers = format.Mpeg4() ? format.Mpeg4Headers() : std::vector<unsigned char>();
    const std::size_t size = sizeof(VIDEOINFOHEADER) + headers.size();
    auto* video = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(size));
    if (!video) {
        return type;
    }
    // CoTaskMemAlloc does not clear memory; the rectangles and other fields not set below have to
    // read as 0.
    std::memset(video, 0, sizeof *video);
    std::memcpy(reinterpret_cast<BYTE*>(video) + sizeof(VIDEOINFOHEADER), headers.data(), headers.size());
    video->AvgTimePerFrame = format.Interval();
    video->dwBitRate = BitRate(format, format.Interval());
    BITMAPINFOHEADER& bitmap = video->bmiHeader;
    // The structure's own size only; the headers after it are counted in cbFormat.
    bitmap.biSize = sizeof bitmap;
    bitmap.biWidth = format.width;
    // RGB bottom-up, as its height says; YUV always top-down.
    bitmap.biHeight = format.height;
    bitmap.biPlanes = 1;
    bitmap.biBitCount = info.bitCount;
    bitmap.biCompression = info.compression;
    bitmap.biSizeImage = static_cast<DWORD>(format.MaxSampleSize());
    type.cbFormat = static_cast<ULONG>(size);
    type.pbFormat = reinterpret_cast<BYTE*>(video);
    return type;
}

AM_MEDIA_TYPE* NewMediaTypeOf(const SimFormat& format)
{
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!type) {
        return nullptr;
    }
    *type = MediaTypeOf(format);
    // A null pbFormat is how MediaTypeOf reports failure. The outer block is freed here, so a
    // caller gets a complete type or null.
    if (!type->pbFormat) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

std::optional<SimFormat> Named(const AM_MEDIA_TYPE& type, const SimFormat& format)
{
    const SimSubtypeInfo& info = InfoOf(format.subtype);
    // The size and pointer tests must come before VideoInfo reads the block.
    if (type.majortype != MEDIATYPE_Video || type.subtype != info.guid || type.formattype != FORMAT_VideoInfo ||
        type.cbFormat < sizeof(VIDEOINFOHEADER) || !type.pbFormat) {
        return std::nullopt;
    }
    // The subtype decides the layout: the bit count, compression and image
    // size it fixes may be anything, as the sample size and its flags.
    const VIDEOINFOHEADER& video = *VideoInfo(type);
    // Signs count: a height of -480 does not match 480.
    if (video.bmiHeader.biWidth != format.width || video.bmiHeader.biHeight != format.height) {
        return std::nullopt;
    }
    return video.AvgTimePerFrame == 0 ? std::optional<SimFormat>(format) : format.At(video.AvgTimePerFrame);
}

std::optional<SimFormat> Named(const AM_MEDIA_TYPE& type, const std::vector<SimFormat>& choices)
{
    // Order matters where several choices share a subtype and size: the first that accepts the
    // interval wins.
    for (const SimFormat& choice : choices) {
        if (auto named = Named(type, choice)) {
            return named;
        }
    }
    return std::nullopt;
}

std::optional<SimFormat> Offered(const AM_MEDIA_TYPE* type, const SimFormat& format)
{
    if (!type) {
        return format;
    }
    if ((type->majortype != GUID_NULL && type->majortype != MEDIATYPE_Video) ||
        (type->subtype != GUID_NULL && type->subtype != InfoOf(format.subtype).guid)) {
        return std::nullopt;
    }
    // Without a format type the block is never read, so size and interval stay the format's. With
    // one, Named applies in full and wants the major type and subtype filled in too.
    return type->formattype == GUID_NULL ? std::optional<SimFormat>(format) : Named(*type, format);
}

VIDEO_STREAM_CONFIG_CAPS CapsOf(const SimFormat& format)
{
    VIDEO_STREAM_CONFIG_CAPS caps{};
    caps.guid = FORMAT_VideoInfo;
    caps.InputSize = caps.MinCroppingSize = caps.MaxCroppingSize = {format.width, format.height};
    caps.MinOutputSize = caps.MaxOutputSize = {format.width, format.height};
    caps.OutputGranularityX = caps.OutputGranularityY = 1;
    caps.MinFrameInterval = format.FastestInterval();
    caps.MaxFrameInterval = format.SlowestInterval();
    const auto bits = [&](std::int64_t interval) {
        // BitRate can reach 4,000,000,000, which as a LONG would turn negative; it becomes
        // 2,147,483,647 instead.
        return static_cast<LONG>(std::min<DWORD>(BitRate(format, interval), 0x7FFFFFFF));
    };
    // The longest interval gives the fewest bits a second, so the minimum comes from the slowest
    // rate.
    caps.MinBitsPerSecond = bits(format.SlowestInterval());
    caps.MaxBitsPerSecond = bits(format.GridInterval());
    return caps;
}
