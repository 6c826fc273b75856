/*
 * Answers with an empty list and the reason, whatever the device.
 */
#include "DeviceFormats.h"

PinFormats DeviceFormats(const ListedDevice&) { return {{}, "a capture pin is asked in a DirectShow filter graph"}; }
