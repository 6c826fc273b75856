// Without a system device enumerator there are no system devices: the
// in-process simulated cards stand in for them, and names are looked up as
// they are.
#include "DeviceList.h"

std::vector<ListedDevice> SystemDevices() { return {}; }

std::string NoDevicesThere() { return "; leave out --device for the simulated card"; }

std::string HostName(const std::string& name) { return name; }
