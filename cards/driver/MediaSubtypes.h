// The Davuvuri card's MPEG-4 output subtype: the FOURCC 'MP4S' in the FOURCC
// subtype form. DirectShow's own uuids.h does not declare it; other SDKs do,
// under their own names (WMMEDIASUBTYPE_MP4S in wmsdkidl.h, MFVideoFormat_MP4S
// in mfapi.h), so the plug-in carries it under DirectShow's name on every
// platform, the stand-in included.
#pragma once

#include <windows.h>

// {5334504D-0000-0010-8000-00AA00389B71}
inline constexpr GUID MEDIASUBTYPE_MP4S = {
    0x5334504D, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
