// A listed device's property pages, opened as capture programs open a
// driver's: OleCreatePropertyFrame over the pages its filter's and its
// capture pin's ISpecifyPropertyPages name, with the filter and the pin as
// the pages' objects, on Windows (DevicePagesWin32.cpp); natively there is
// no window to show (DevicePagesPosix.cpp).
#pragma once

#include "DeviceList.h"

#include <optional>
#include <string>

// The capture pin's format as text ("352x240 RGB32 at 29.97 fps"), or none.
std::optional<std::string> PinFormatText(const ListedDevice& device);

// Shows the frame, captioned with the device's name, until the user closes
// it; throws ProbeError where the device names no page or the frame fails.
void OpenPages(const ListedDevice& device);
