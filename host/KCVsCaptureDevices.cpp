#include "KCVsCaptureDevices.h"

#include <map>
#include <mutex>
#include <utility>

#ifdef _WIN32
#include "WideText.h"

#include <dshow.h>
#endif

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
#ifdef _WIN32
    // A real card, found among the system's video capture devices by its
    // friendly name. COM is the host's to initialise; without it nothing is
    // found.
    for (const ComPtr<IMoniker>& device : SystemDevices()) {
        ComPtr<IBaseFilter> filter;
        if (HostName(Property(device.Get(), L"FriendlyName")) == name &&
            SUCCEEDED(device->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid()))) {
            return filter;
        }
    }
    return {};
#else
    return {};
#endif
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

#ifdef _WIN32
std::vector<ComPtr<IMoniker>> KCVsCaptureDevices::SystemDevices()
{
    ComPtr<ICreateDevEnum> enumerator;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                enumerator.ReceiveVoid()))) {
        return {};
    }
    ComPtr<IEnumMoniker> monikers;
    // S_FALSE: the category is empty, and no enumerator is handed out.
    if (enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Receive(), 0) != S_OK) {
        return {};
    }
    std::vector<ComPtr<IMoniker>> devices;
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Receive(), nullptr) == S_OK) {
        devices.push_back(std::move(moniker));
    }
    return devices;
}

std::wstring KCVsCaptureDevices::Property(IMoniker* device, const wchar_t* name)
{
    ComPtr<IPropertyBag> properties;
    if (FAILED(device->BindToStorage(nullptr, nullptr, IID_IPropertyBag, properties.ReceiveVoid()))) {
        return {};
    }
    VARIANT value;
    VariantInit(&value);
    std::wstring text;
    if (SUCCEEDED(properties->Read(name, &value, nullptr)) && value.vt == VT_BSTR) {
        text = value.bstrVal;
    }
    VariantClear(&value);
    return text;
}

std::string KCVsCaptureDevices::HostName(const std::wstring& friendlyName, bool* whole)
{
    return NarrowText(friendlyName, CP_ACP, whole);
}
#endif
