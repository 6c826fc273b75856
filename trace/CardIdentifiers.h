// The card's identifiers as the tools know them: literals of their own, written
// from the driver's documented text and never taken from the plug-in's
// constants, so that a plug-in asking for a wrong interface is refused and a
// wrong subtype shows in the trace in braces.
#pragma once

#include <windows.h>

// {EC67FA27-4176-4659-ADCF-944D0941667F}
inline constexpr GUID kCardControlIid = {0xEC67FA27, 0x4176, 0x4659, {0xAD, 0xCF, 0x94, 0x4D, 0x09, 0x41, 0x66, 0x7F}};
// {A41D0CDA-FE6D-46B7-BBF9-3FF677CDABB7}
inline constexpr GUID kCardEncoderIid = {0xA41D0CDA, 0xFE6D, 0x46B7, {0xBB, 0xF9, 0x3F, 0xF6, 0x77, 0xCD, 0xAB, 0xB7}};
// {E436EB7E-524F-11CE-9F53-0020AF0BA770}
inline constexpr GUID kCardRgb32 = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {5334504D-0000-0010-8000-00AA00389B71}
inline constexpr GUID kCardMp4s = {0x5334504D, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The uncompressed subtypes a card may offer besides RGB32 on its pins, which
// the simulated card delivers and the probe names.
// {E436EB7D-524F-11CE-9F53-0020AF0BA770}
inline constexpr GUID kVideoRgb24 = {0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {32595559-0000-0010-8000-00AA00389B71}
inline constexpr GUID kVideoYuy2 = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
// {59565955-0000-0010-8000-00AA00389B71}
inline constexpr GUID kVideoUyvy = {0x59565955, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// A video subtype by the short name capture tools show it under.
struct VideoSubtypeName {
    const GUID& subtype;
    const char* name;
};
inline constexpr VideoSubtypeName kVideoSubtypeNames[] = {
    {kCardRgb32, "RGB32"}, {kVideoRgb24, "RGB24"}, {kVideoYuy2, "YUY2"}, {kVideoUyvy, "UYVY"}, {kCardMp4s, "MP4S"},
};
