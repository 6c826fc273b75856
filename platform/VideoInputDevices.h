// The system's video capture devices, as the system device enumerator lists
// them, and a text property of a device's registration (Windows). The host's
// device lookup and the tracing device both walk them; neither needs the
// other.
#pragma once

#include "ComPtr.h"

#include <dshow.h>

#include <string>
#include <string_view>
#include <vector>

// In the enumerator's order; none where COM is not initialised or the
// category is empty.
inline std::vector<ComPtr<IMoniker>> VideoInputDevices()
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

// "FriendlyName", "CLSID", or nothing.
inline std::wstring DeviceProperty(IMoniker* device, const wchar_t* name)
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

// The moniker's display name, which the probe calls the device's path.
inline std::wstring DevicePath(IMoniker* device)
{
    LPOLESTR path = nullptr;
    std::wstring text;
    if (SUCCEEDED(device->GetDisplayName(nullptr, nullptr, &path)) && path) {
        text = path;
        CoTaskMemFree(path);
    }
    return text;
}

// Two names, paths or class ids of devices as the system's lookups compare
// them: whatever their case.
inline bool SameDeviceName(std::wstring_view a, std::wstring_view b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}
