// The classes of TamaroSimCard.dll, the simulated card registered as a device.
#pragma once

#include <windows.h>

// {6B1E2F40-3C7D-4E2A-9F51-2D8B7A10C301}: "Simulated Tamaro"
inline constexpr GUID kSimTamaroClass = {0x6B1E2F40, 0x3C7D, 0x4E2A, {0x9F, 0x51, 0x2D, 0x8B, 0x7A, 0x10, 0xC3, 0x01}};
// {6B1E2F40-3C7D-4E2A-9F51-2D8B7A10C302}: "Simulated Tamaro Davuvuri"
inline constexpr GUID kSimDavuvuriClass = {
    0x6B1E2F40, 0x3C7D, 0x4E2A, {0x9F, 0x51, 0x2D, 0x8B, 0x7A, 0x10, 0xC3, 0x02}};

// The card's property pages, COM objects of the same DLL, each its own class:
// {6B1E2F40-3C7D-4E2A-9F51-2D8B7A10C311}: "Video Proc Amp", on the filter
inline constexpr GUID kSimProcAmpPage = {0x6B1E2F40, 0x3C7D, 0x4E2A, {0x9F, 0x51, 0x2D, 0x8B, 0x7A, 0x10, 0xC3, 0x11}};
// {6B1E2F40-3C7D-4E2A-9F51-2D8B7A10C312}: "Video Decoder", on the filter
inline constexpr GUID kSimDecoderPage = {0x6B1E2F40, 0x3C7D, 0x4E2A, {0x9F, 0x51, 0x2D, 0x8B, 0x7A, 0x10, 0xC3, 0x12}};
// {6B1E2F40-3C7D-4E2A-9F51-2D8B7A10C313}: "Stream Format", on the capture pin
inline constexpr GUID kSimFormatPage = {0x6B1E2F40, 0x3C7D, 0x4E2A, {0x9F, 0x51, 0x2D, 0x8B, 0x7A, 0x10, 0xC3, 0x13}};
