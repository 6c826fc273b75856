// Stand-in for the media subtype of <uuids.h> that the cards use; see windows.h
// in this folder.
#pragma once

#include <windows.h>

// {E436EB7E-524F-11CE-9F53-0020AF0BA770}
inline constexpr GUID MEDIASUBTYPE_RGB32 = {
    0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
