// The system's own video capture devices, through the system device
// enumerator, as the host finds them.
#include "DeviceList.h"

#include "KCVsCaptureDevices.h"
#include "ResultNames.h"
#include "SimClasses.h"
#include "SimSettings.h"
#include "TextEncoding.h"
#include "VideoInputDevices.h"

#include <dshow.h>

namespace {

// Whether the device is one of TamaroSimCard.dll's, by the class it names.
bool IsSimulatedClass(const std::wstring& text)
{
    // Holds a value only once CLSIDFromString succeeds; the order of the && keeps it from being
    // compared before that. Empty or malformed text gives false.
    CLSID clsid;
    return !text.empty() && SUCCEEDED(CLSIDFromString(text.c_str(), &clsid)) &&
           (clsid == kSimTamaroClass || clsid == kSimDavuvuriClass);
}

} // namespace

std::vector<ListedDevice> SystemDevices()
{
    std::vector<ListedDevice> devices;
    // A device whose filter fails to bind is still listed, with its problem, so it keeps its place
    // in the numbering.
    for (const ComPtr<IMoniker>& moniker : KCVsCaptureDevices::SystemDevices()) {
        ListedDevice device;
        const std::wstring friendly = KCVsCaptureDevices::Property(moniker.Get(), L"FriendlyName");
        device.name = TextEncoding::Utf8(friendly);
        device.hostName = KCVsCaptureDevices::HostName(friendly, &device.hostNameWhole);
        device.simulated = IsSimulatedClass(KCVsCaptureDevices::Property(moniker.Get(), L"CLSID"));
        if (device.simulated) {
            // Called for the refusals it reports in refusedSettings; the settings themselves are
            // not used here.
            SimSettings::FromRegistry(friendly, device.refusedSettings);
        }
        device.path = TextEncoding::Utf8(DevicePath(moniker.Get()));
        const HRESULT bound = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, device.filter.ReceiveVoid());
        // Success with a null filter counts as a failure too and is reported as E_POINTER, since
        // the HRESULT itself would name a success.
        if (FAILED(bound) || !device.filter) {
            // A null filter is what marks the entry unusable for Line, Json and ChooseDevice.
            device.filter.Reset();
            device.problem =
                "its filter cannot be created (" + ResultNames::Named(FAILED(bound) ? bound : E_POINTER) + ")";
        } else {
            device.AskInterfaces();
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

std::string NoDevicesThere()
{
    return ", and none is registered (regsvr32 TamaroSimCard.dll registers two simulated cards)";
}

std::string HostName(const std::string& name) { return KCVsCaptureDevices::HostName(TextEncoding::Wide(name)); }
