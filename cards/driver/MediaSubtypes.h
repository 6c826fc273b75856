// The Davuvuri card's MPEG-4 output subtype ('MP4S'). The Windows SDK has no
// name for it, so the plug-in carries its own on every platform.
#pragma once

#include <windows.h>

// {5334504D-0000-0010-8000-00AA00389B71}
inline constexpr GUID MEDIASUBTYPE_MP4S = {
    0x5334504D, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
