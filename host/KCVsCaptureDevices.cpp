#include "KCVsCaptureDevices.h"

#include <map>

namespace {

std::map<std::string, ComPtr<IBaseFilter>>& Devices()
{
    static std::map<std::string, ComPtr<IBaseFilter>> devices;
    return devices;
}

} // namespace

void KCVsCaptureDevices::Register(const std::string& name, IBaseFilter* filter)
{
    Devices()[name] = ComPtr<IBaseFilter>::Share(filter);
}

void KCVsCaptureDevices::Unregister(const std::string& name) { Devices().erase(name); }

ComPtr<IBaseFilter> KCVsCaptureDevices::Find(const std::string& name)
{
    const auto& devices = Devices();
    const auto found = devices.find(name);
    return found == devices.end() ? ComPtr<IBaseFilter>() : found->second;
}
