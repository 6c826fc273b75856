#include "KCVsCaptureDevices.h"

#include <map>

#ifdef _WIN32
#include <dshow.h>

#include <vector>
#endif

namespace {

std::map<std::string, ComPtr<IBaseFilter>>& Devices()
{
    static std::map<std::string, ComPtr<IBaseFilter>> devices;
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
                                      reinterpret_cast<void**>(properties.Receive())))) {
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
                                reinterpret_cast<void**>(enumerator.Receive())))) {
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
                moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter.Receive())))) {
            return filter;
        }
    }
    return {};
}
#endif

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
    if (found != devices.end()) {
        return found->second;
    }
#ifdef _WIN32
    return FindSystemDevice(name);
#else
    return {};
#endif
}
