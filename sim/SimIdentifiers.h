// The card's identifiers as the simulated card knows them: literals of its
// own, written from the driver's documented text and never taken from the
// plug-in's constants, so that a plug-in asking for a wrong interface is
// refused and a wrong subtype shows in the trace in braces.
#pragma once

#include <windows.h>

// {EC67FA27-4176-4659-ADCF-944D0941667F}
inline constexpr GUID kSimControlIid = {0xEC67FA27, 0x4176, 0x4659, {0xAD, 0xCF, 0x94, 0x4D, 0x09, 0x41, 0x66, 0x7F}};
// {A41D0CDA-FE6D-46B7-BBF9-3FF677CDABB7}
inline constexpr GUID kSimEncoderIid = {0xA41D0CDA, 0xFE6D, 0x46B7, {0xBB, 0xF9, 0x3F, 0xF6, 0x77, 0xCD, 0xAB, 0xB7}};
// {E436EB7E-524F-11CE-9F53-0020AF0BA770}
inline constexpr GUID kSimRgb32 = {0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {5334504D-0000-0010-8000-00AA00389B71}
inline constexpr GUID kSimMp4s = {0x5334504D, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The classes of TamaroSimCard.dll, the simulated card registered as a device.
// {6B1E2F40-3C7D-4E2A-9F51-2D8B7A10C301}: "Simulated Tamaro"
inline constexpr GUID kSimTamaroClass = {0x6B1E2F40, 0x3C7D, 0x4E2A, {0x9F, 0x51, 0x2D, 0x8B, 0x7A, 0x10, 0xC3, 0x01}};
// {6B1E2F40-3C7D-4E2A-9F51-2D8B7A10C302}: "Simulated Tamaro Davuvuri"
inline constexpr GUID kSimDavuvuriClass = {
    0x6B1E2F40, 0x3C7D, 0x4E2A, {0x9F, 0x51, 0x2D, 0x8B, 0x7A, 0x10, 0xC3, 0x02}};
