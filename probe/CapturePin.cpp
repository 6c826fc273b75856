/*
 * Finds a filter's pin and turns what DirectShow says of its formats into the probe's own types.
 * FormatOf reads one media type and serves both larger queries: FormatsOf walks the pin's
 * capabilities, and CurrentFormatOf asks the connection before the pin's configuration. Frame
 * intervals become frames per second through RateOf.
 */
#include "CapturePin.h"

#include "MediaType.h"
#include "ResultNames.h"
#include "StreamReport.h"

#include <dshow.h>

#include <cmath>
#include <cstdlib>

ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION wanted, bool capture)
{
    ComPtr<IEnumPins> pins;
    if (!filter || FAILED(filter->EnumPins(pins.Receive())) || !pins) {
        return {};
    }
    ComPtr<IPin> first;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        if (FAILED(pin->QueryDirection(&direction)) || direction != wanted) {
            continue;
        }
        if (capture) {
            GUID category = GUID_NULL;
            DWORD returned = 0;
            auto properties = ComPtr<IKsPropertySet>::Query(pin.Get());
            // A pin without the property set, or one that fails to name its category, is not ruled
            // out: it can still be the fallback.
            if (properties &&
                SUCCEEDED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category,
                                          sizeof category, &returned)) &&
                category == PIN_CATEGORY_CAPTURE) {
                return pin;
            }
        }
        // The loop runs on past this pin, since a later one may carry the capture category.
        if (!first) {
            first = pin;
        }
    }
    return first;
}

namespace {

// Intervals are in 100 ns units, so 400000 gives 25. One of 0 or less gives 0, which stands for no
// rate and avoids a division by zero.
double RateOf(LONGLONG interval) { return interval > 0 ? kUnitsPerSecond / static_cast<double>(interval) : 0; }

} // namespace

std::optional<VideoFormat> FormatOf(const AM_MEDIA_TYPE& type)
{
    // The length must be checked before the cast below, as a shorter block would be read past its
    // end.
    if (type.formattype != FORMAT_VideoInfo || !type.pbFormat || type.cbFormat < sizeof(VIDEOINFOHEADER)) {
        return std::nullopt;
    }
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    VideoFormat format;
    format.subtype = type.subtype;
    format.width = info->bmiHeader.biWidth;
    // A negative height marks rows stored top down: -576 gives height 576 with topDown set.
    format.height = std::abs(info->bmiHeader.biHeight);
    format.topDown = info->bmiHeader.biHeight < 0;
    format.rate = RateOf(info->AvgTimePerFrame);
    return format;
}

PinFormats FormatsOf(IPin* pin)
{
    PinFormats found;
    const auto config = ComPtr<IAMStreamConfig>::Query(pin);
    if (!config) {
        found.problem = "its capture pin offers no IAMStreamConfig";
        return found;
    }
    int count = 0;
    int size = 0;
    const HRESULT counted = config->GetNumberOfCapabilities(&count, &size);
    // The pin's size also sizes the buffer, so one smaller than the structure would make the cast
    // in the loop read beyond it. E_UNEXPECTED names that case, where the call itself succeeded.
    if (FAILED(counted) || size < static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS))) {
        found.problem = "its capture pin does not say its capabilities (" +
                        ResultNames::Named(FAILED(counted) ? counted : E_UNEXPECTED) + ")";
        return found;
    }
    std::vector<BYTE> caps(static_cast<std::size_t>(size));
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* given = nullptr;
        const HRESULT capability = config->GetStreamCaps(i, &given, caps.data());
        // The caller must free the media type it is given, so it gets its owner before any
        // continue.
        const OwnedMediaType type(given);
        // S_FALSE, the answer for an index out of range, counts as success to SUCCEEDED, hence the
        // comparison with S_OK.
        if (capability != S_OK || !type) {
            continue;
        }
        if (type->formattype == FORMAT_VideoInfo) {
            const auto& video = *reinterpret_cast<const VIDEO_STREAM_CONFIG_CAPS*>(caps.data());
            VideoFormatRange range;
            range.subtype = type->subtype;
            range.minWidth = video.MinOutputSize.cx;
            range.minHeight = video.MinOutputSize.cy;
            range.maxWidth = video.MaxOutputSize.cx;
            range.maxHeight = video.MaxOutputSize.cy;
            // The longest interval is the slowest rate.
            range.minRate = RateOf(video.MaxFrameInterval);
            range.maxRate = RateOf(video.MinFrameInterval);
            range.rate = FormatOf(*type).value_or(VideoFormat{}).rate;
            found.formats.push_back(range);
        }
    }
    return found;
}

std::optional<CurrentFormat> CurrentFormatOf(IPin* pin)
{
    ScopedMediaType connected;
    // An unconnected pin fails here; a connection of another format type also falls through to
    // GetFormat.
    if (SUCCEEDED(pin->ConnectionMediaType(connected.Get()))) {
        const std::optional<VideoFormat> format = FormatOf(*connected);
        if (format) {
            return CurrentFormat{*format, "the connection"};
        }
    }
    const auto config = ComPtr<IAMStreamConfig>::Query(pin);
    AM_MEDIA_TYPE* given = nullptr;
    const HRESULT got = config ? config->GetFormat(&given) : E_NOINTERFACE;
    const OwnedMediaType type(given);
    if (FAILED(got) || !type) {
        return std::nullopt;
    }
    const std::optional<VideoFormat> format = FormatOf(*type);
    if (!format) {
        return std::nullopt;
    }
    return CurrentFormat{*format, "the capture pin"};
}
