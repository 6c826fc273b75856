// A listed device's picture controls, as capture programs reach an analog
// video decoder's: through its filter's IAMVideoProcAmp on Windows
// (DeviceControlsWin32.cpp); natively no card has a filter graph's faces to
// ask (DeviceControlsPosix.cpp).
#pragma once

#include "DeviceList.h"

#include <string>
#include <vector>

struct DeviceControl {
    std::string name;  // as IAMVideoProcAmp names the property: "Brightness"
    long property = 0; // its number, VideoProcAmp_Brightness
    long least = 0;
    long most = 0;
    long step = 0;
    long byDefault = 0;
    long value = 0;
};

// The controls, in IAMVideoProcAmp's order, or why there are none.
struct DeviceControls {
    std::vector<DeviceControl> controls;
    std::string problem; // empty where the device was asked
};

DeviceControls ControlsOf(const ListedDevice& device);

// Sets the control of the name (any case) by hand; its name as the device
// has it. Throws ProbeError for a name the device has no control of, naming
// those it has, for a value outside the control's range, with the range, and
// for a refusal.
std::string SetControl(IBaseFilter* filter, const std::string& name, long value);
