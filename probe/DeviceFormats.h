// The formats a listed device's capture pin offers, as the listings show
// them, or why none: through IAMStreamConfig on Windows
// (DeviceFormatsWin32.cpp); natively no card has a capture pin to ask
// (DeviceFormatsPosix.cpp).
#pragma once

#include "DeviceList.h"
#include "VideoFormat.h"

PinFormats DeviceFormats(const ListedDevice& device);
