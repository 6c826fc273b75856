// The system's side of the device lookup on Windows: its video capture
// devices, through the system device enumerator, and the filter graph.
#include "KCVsCaptureDevices.h"

#include "VideoInputDevices.h"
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

std::vector<ComPtr<IMoniker>> KCVsCaptureDevices::SystemDevices() { return VideoInputDevices(); }

std::wstring KCVsCaptureDevices::Property(IMoniker* device, const wchar_t* name)
{
    return DeviceProperty(device, name);
}

std::string KCVsCaptureDevices::HostName(const std::wstring& friendlyName, bool* whole)
{
    return NarrowText(friendlyName, CP_ACP, whole);
}
