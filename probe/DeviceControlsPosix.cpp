/*
 * With no filter graph to ask, listing returns one fixed reason as its problem and setting throws
 * the same reason.
 */
#include "DeviceControls.h"

#include "ProbeError.h"

namespace {

constexpr const char* kWhy = "a card's controls are reached through IAMVideoProcAmp in a DirectShow filter graph";

} // namespace

DeviceControls ControlsOf(const ListedDevice&) { return {{}, kWhy}; }

std::string SetControl(IBaseFilter*, const std::string& name, long)
{
    throw ProbeError("--control " + name + ": " + kWhy);
}
