// A card's capture pin as any DirectShow program finds and asks it: its
// formats through IAMStreamConfig, and the one it carries now.
#pragma once

#include "ComPtr.h"
#include "MediaType.h"
#include "VideoFormat.h"

#include <strmif.h>

#include <optional>
#include <string>
#include <vector>

// The filter's pin of the direction: for capture, its output of
// PIN_CATEGORY_CAPTURE, else its first output; otherwise the first.
ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction, bool capture);

// What a media type of FORMAT_VideoInfo says, or nothing for another.
std::optional<VideoFormat> FormatOf(const AM_MEDIA_TYPE& type);

// The pin's capabilities, from IAMStreamConfig; why there are none where the
// pin offers no IAMStreamConfig or it fails.
PinFormats FormatsOf(IPin* pin);

// The format the pin carries: its connection's; unconnected, the one
// IAMStreamConfig::GetFormat gives. With where it came from.
struct CurrentFormat {
    VideoFormat format;
    const char* from; // "the connection", "the capture pin"
};
std::optional<CurrentFormat> CurrentFormatOf(IPin* pin);
