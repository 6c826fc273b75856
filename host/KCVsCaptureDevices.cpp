#include "KCVsCaptureDevices.h"

#include <map>
#include <mutex>
#include <utility>

#include <vector>

namespace {

// The registered devices. Any thread may register, remove and look up at any
// time, as any may use the system device enumerator.
struct Devices {
    std::mutex lock;
    std::map<std::string, ComPtr<IBaseFilter>> filters;
};

Devices& TheDevices()
{
    static Devices devices;
    return devices;
}

} // namespace

void KCVsCaptureDevices::Register(const std::string& name, IBaseFilter* filter)
{
    auto shared = ComPtr<IBaseFilter>::Share(filter);
    Devices& devices = TheDevices();
    const std::lock_guard<std::mutex> held(devices.lock);
    // What was registered under the name goes when the lock is no longer held.
    std::swap(devices.filters[name], shared);
}

void KCVsCaptureDevices::Unregister(const std::string& name)
{
    ComPtr<IBaseFilter> removed;
    {
        Devices& devices = TheDevices();
        const std::lock_guard<std::mutex> held(devices.lock);
        const auto found = devices.filters.find(name);
        if (found == devices.filters.end()) {
            return;
        }
        removed = std::move(found->second);
        devices.filters.erase(found);
    }
}

ComPtr<IBaseFilter> KCVsCaptureDevices::Find(const std::string& name)
{
    {
        Devices& devices = TheDevices();
        const std::lock_guard<std::mutex> held(devices.lock);
        const auto found = devices.filters.find(name);
        if (found != devices.filters.end()) {
            return found->second;
        }
    }
    return FindSystemDevice(name);
}

std::vector<std::string> KCVsCaptureDevices::Registered()
{
    Devices& devices = TheDevices();
    const std::lock_guard<std::mutex> held(devices.lock);
    std::vector<std::string> names;
    for (const auto& [name, filter] : devices.filters) {
        names.push_back(name);
    }
    return names;
}
