#include "KCVsCaptureDevices.h"

#include <map>
#include <mutex>
#include <utility>

#ifdef _WIN32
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

#ifdef _WIN32
std::string Narrow(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::vector<char> narrow(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    return narrow.data();
}

bool HasFriendlyName(IMoniker* moniker, const std::string& name)
{
    ComPtr<IPropertyBag> properties;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                      properties.ReceiveVoid()))) {
        return false;
    }
    VARIANT friendly;
    VariantInit(&friendly);
    const bool matches = SUCCEEDED(properties->Read(L"FriendlyName", &friendly, nullptr)) && friendly.vt == VT_BSTR &&
                         Narrow(friendly.bstrVal) == name;
    VariantClear(&friendly);
    return matches;
}

// A real card, found among the system's video capture devices by its friendly
// name. COM is the host's to initialise; without it nothing is found.
ComPtr<IBaseFilter> FindSystemDevice(const std::string& name)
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
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Receive(), nullptr) == S_OK) {
        ComPtr<IBaseFilter> filter;
        if (HasFriendlyName(moniker.Get(), name) &&
            SUCCEEDED(
                moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid()))) {
            return filter;
        }
    }
    return {};
}
#endif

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
    return FindSystemDevice(name);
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
