/*
 * Asks a listed device's output pin for its formats, or says why there is none to ask.
 */
#include "DeviceFormats.h"

#include "CapturePin.h"

PinFormats DeviceFormats(const ListedDevice& device)
{
    if (!device.filter) {
        return {{}, device.problem};
    }
    const ComPtr<IPin> pin = FindPin(device.filter.Get(), PINDIR_OUTPUT, true);
    return pin ? FormatsOf(pin.Get()) : PinFormats{{}, "its filter has no output pin"};
}
