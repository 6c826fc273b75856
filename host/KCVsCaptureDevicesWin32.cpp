// The system's side of the device lookup on Windows: its video capture
// devices, through the system device enumerator, and the filter graph.
#include "KCVsCaptureDevices.h"

#include "WideText.h"

#include <dshow.h>

ComPtr<IBaseFilter> KCVsCaptureDevices::FindSystemDevice(const std::string& name)
{
    for (const ComPtr<IMoniker>& device : SystemDevices()) {
        ComPtr<IBaseFilter> filter;
        if (HostName(Property(device.Get(), L"FriendlyName")) == name &&
            SUCCEEDED(device->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid()))) {
            return filter;
        }
    }
    return {};
}

bool KCVsCaptureDevices::JoinGraph(IGraphBuilder* graph, IBaseFilter* filter, const std::string& name)
{
    return !graph || SUCCEEDED(graph->AddFilter(filter, WideText(name.c_str(), CP_ACP).c_str()));
}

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
