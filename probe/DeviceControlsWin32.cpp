/*
 * Reads and sets a filter's picture controls through IAMVideoProcAmp. Both entry points ask the
 * filter for that interface, then walk the property table with GetRange and Get, so a control can
 * be set just when the device answers for it. Reading returns the reason as text where there is no
 * interface, while setting throws. Nothing is kept between calls: each asks the device afresh.
 */
#include "DeviceControls.h"

#include "ComPtr.h"
#include "InputReaders.h"
#include "OrList.h"
#include "ProbeError.h"
#include "ResultNames.h"
#include "TextEncoding.h"

#include <dshow.h>

namespace {

// IAMVideoProcAmp's properties, by their numbers.
constexpr const char* kProperties[] = {"Brightness",  "Contrast",     "Hue",
                                       "Saturation",  "Sharpness",    "Gamma",
                                       "ColorEnable", "WhiteBalance", "BacklightCompensation",
                                       "Gain"};

// A null filter gives a null pointer, as a filter without the interface does, so callers need one
// test.
ComPtr<IAMVideoProcAmp> AmpOf(IBaseFilter* filter)
{
    return filter ? ComPtr<IAMVideoProcAmp>::Query(filter) : ComPtr<IAMVideoProcAmp>();
}

// The controls the device has, each as it is now.
std::vector<DeviceControl> Controls(IAMVideoProcAmp& amp)
{
    std::vector<DeviceControl> controls;
    for (long property = 0; property < static_cast<long>(std::size(kProperties)); ++property) {
        DeviceControl control;
        long flags = 0;
        // A device need not have every property: one counts only if both calls answer S_OK.
        // Otherwise the half-filled control is dropped and the loop goes on to the next.
        if (amp.GetRange(property, &control.least, &control.most, &control.step, &control.byDefault, &flags) != S_OK ||
            amp.Get(property, &control.value, &flags) != S_OK) {
            continue;
        }
        control.name = kProperties[property];
        control.property = property;
        controls.push_back(control);
    }
    return controls;
}

} // namespace

DeviceControls ControlsOf(const ListedDevice& device)
{
    if (!device.filter) {
        return {{}, device.problem};
    }
    const ComPtr<IAMVideoProcAmp> amp = AmpOf(device.filter.Get());
    if (!amp) {
        return {{}, "its filter has no IAMVideoProcAmp"};
    }
    return {Controls(*amp.Get()), ""};
}

std::string SetControl(IBaseFilter* filter, const std::string& name, long value)
{
    const ComPtr<IAMVideoProcAmp> amp = AmpOf(filter);
    if (!amp) {
        throw ProbeError("--control " + TextEncoding::OneLine(name) + ": the device's filter has no IAMVideoProcAmp");
    }
    const std::vector<DeviceControl> controls = Controls(*amp.Get());
    for (const DeviceControl& control : controls) {
        if (!InputReaders::SameName(name, control.name)) {
            continue;
        }
        // Both ends are allowed: in a range of 0 to 255, 255 goes to the device and 256 throws
        // before Set is called.
        if (value < control.least || value > control.most) {
            throw ProbeError("--control " + control.name + "=" + std::to_string(value) + ": outside " + control.name +
                             "'s range, " + std::to_string(control.least) + " to " + std::to_string(control.most));
        }
        const HRESULT set = amp->Set(control.property, value, VideoProcAmp_Flags_Manual);
        if (set != S_OK) {
            throw ProbeError("--control " + control.name + "=" + std::to_string(value) + ": IAMVideoProcAmp::Set " +
                             "answered " + ResultNames::Code(set));
        }
        // The table's spelling, so a caller that gave "brightness" gets "Brightness" back.
        return control.name;
    }
    throw ProbeError("--control " + TextEncoding::OneLine(name) + ": the device has no control of that name; " +
                     (controls.empty() ? std::string("it has none")
                                       : "one of " + OrList(controls, [](const DeviceControl& c) { return c.name; })));
}
