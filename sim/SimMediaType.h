// The simulated card's formats as DirectShow media types, one way for every
// pin: the types it offers, and which formats a type a program gives names.
#pragma once

#include "SimFormat.h"

#include <dshow.h>

#include <optional>
#include <vector>

// The format's media type, FORMAT_VideoInfo, its block from CoTaskMemAlloc
// (FreeMediaType, MediaType.h, frees it); no block where memory ran out. An
// MPEG-4 type's block holds the stream's headers after the VIDEOINFOHEADER.
AM_MEDIA_TYPE MediaTypeOf(const SimFormat& format);
// The same, itself from CoTaskMemAlloc too, as enumerators and
// IAMStreamConfig hand types out; null where memory ran out.
AM_MEDIA_TYPE* NewMediaTypeOf(const SimFormat& format);

// The format a whole type names, if it is the format's, as Windows' capture
// filters decide it: major type, subtype, FORMAT_VideoInfo, width and height
// (RGB bottom-up, as a positive height says, and YUV top-down, positive too);
// at the type's frame interval, within the range the format allows, or the
// format's own where it gives none. What the subtype and size fix (bit
// count, compression, image size, sample size and its flags) is not read:
// the format's own type (MediaTypeOf) has them right.
std::optional<SimFormat> Named(const AM_MEDIA_TYPE& type, const SimFormat& format);
// The same among choices, the first that it names.
std::optional<SimFormat> Named(const AM_MEDIA_TYPE& type, const std::vector<SimFormat>& choices);
// What Connect takes: the format, where a type leaves parts open (GUID_NULL)
// or gives none at all; else as Named.
std::optional<SimFormat> Offered(const AM_MEDIA_TYPE* type, const SimFormat& format);

// The capability IAMStreamConfig gives for a choice: its one size and the
// frame intervals a program may ask for.
VIDEO_STREAM_CONFIG_CAPS CapsOf(const SimFormat& format);
