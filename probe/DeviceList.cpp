#include "DeviceList.h"

#include "CardIdentifiers.h"
#include "KCVsCaptureDevices.h"
#include "ProbeError.h"
#include "ProbeOptions.h"
#include "ProbeReport.h"
#include "SimClasses.h"
#include "SimSettings.h"
#include "TraceText.h"

#ifdef _WIN32
#include <dshow.h>
#endif

namespace {

// Which card interfaces the filter offers; the references go back at once.
void Probe(ListedDevice& device)
{
    for (const auto& [iid, offered] :
         {std::make_pair(kCardControlIid, &device.control), std::make_pair(kCardEncoderIid, &device.encoder)}) {
        *offered = static_cast<bool>(ComPtr<IUnknown>::Query(device.filter.Get(), iid));
    }
}

#ifdef _WIN32
// In the ANSI code page, as the host's lookup narrows a friendly name before
// it compares it with a source's identifying string: the name listed is the
// one that string must be.
std::string Narrow(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) {
        return {};
    }
    std::string narrow(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

// A text property of the device's registration, or nothing.
std::wstring Property(IMoniker* moniker, const wchar_t* property)
{
    ComPtr<IPropertyBag> properties;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
                                      reinterpret_cast<void**>(properties.Receive())))) {
        return {};
    }
    VARIANT value;
    VariantInit(&value);
    std::wstring text;
    if (SUCCEEDED(properties->Read(property, &value, nullptr)) && value.vt == VT_BSTR) {
        text = value.bstrVal;
    }
    VariantClear(&value);
    return text;
}

// Whether the device is one of TamaroSimCard.dll's, by the class it names.
bool IsSimulatedClass(const std::wstring& text)
{
    CLSID clsid;
    return !text.empty() && SUCCEEDED(CLSIDFromString(text.c_str(), &clsid)) &&
           (clsid == kSimTamaroClass || clsid == kSimDavuvuriClass);
}

void AddSystemDevices(std::vector<ListedDevice>& devices)
{
    ComPtr<ICreateDevEnum> enumerator;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                                reinterpret_cast<void**>(enumerator.Receive())))) {
        return;
    }
    ComPtr<IEnumMoniker> monikers;
    // S_FALSE: the category is empty, and no enumerator is handed out.
    if (enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, monikers.Receive(), 0) != S_OK) {
        return;
    }
    ComPtr<IMoniker> moniker;
    while (monikers->Next(1, moniker.Receive(), nullptr) == S_OK) {
        ListedDevice device;
        const std::wstring friendly = Property(moniker.Get(), L"FriendlyName");
        device.name = Narrow(friendly.c_str());
        device.simulated = IsSimulatedClass(Property(moniker.Get(), L"CLSID"));
        if (device.simulated) {
            SimSettings::FromRegistry(friendly, device.refusedSettings);
        }
        LPOLESTR path = nullptr;
        if (SUCCEEDED(moniker->GetDisplayName(nullptr, nullptr, &path)) && path) {
            device.path = Narrow(path);
            CoTaskMemFree(path);
        }
        const HRESULT bound =
            moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(device.filter.Receive()));
        if (FAILED(bound) || !device.filter) {
            device.filter.Reset();
            device.problem = "its filter cannot be created (" + TraceText::Code(FAILED(bound) ? bound : E_POINTER) + ")";
        } else {
            Probe(device);
        }
        devices.push_back(std::move(device));
    }
}
#endif

} // namespace

std::string ListedDevice::Card() const
{
    if (!control) {
        return "no Tamaro card";
    }
    return encoder ? "4 Tamaro Davuvuri" : "3 Tamaro";
}

std::string ListedDevice::Line(std::size_t index) const
{
    std::string line = "@" + std::to_string(index) + " name=\"" + name + "\" path=\"" + path + "\"";
    if (!filter) {
        return line + " problem=\"" + problem + "\"";
    }
    return line + " control=" + (control ? "yes" : "no") + " encoder=" + (encoder ? "yes" : "no") + " card=\"" +
           Card() + "\"";
}

nlohmann::ordered_json ListedDevice::Json(std::size_t index) const
{
    nlohmann::ordered_json json = {{"index", index}, {"name", name}, {"path", path}};
    if (!filter) {
        json["problem"] = problem;
    } else {
        json["control"] = control;
        json["encoder"] = encoder;
        json["card"] = Card();
    }
    return json;
}

std::vector<ListedDevice> ListDevices()
{
    std::vector<ListedDevice> devices;
#ifdef _WIN32
    AddSystemDevices(devices);
#endif
    for (const std::string& name : KCVsCaptureDevices::Registered()) {
        ListedDevice device;
        device.name = name;
        device.path = "in-process:" + name;
        device.simulated = true;
        device.filter = KCVsCaptureDevices::Find(name);
        Probe(device);
        devices.push_back(std::move(device));
    }
    return devices;
}

std::string ChosenDevice::Line() const { return index ? listed.Line(*index) : std::string(); }

nlohmann::ordered_json ChosenDevice::Json() const
{
    return index ? listed.Json(*index) : nlohmann::ordered_json{{"name", name}};
}

ChosenDevice ChooseDevice(const ProbeOptions& options)
{
    const bool picking = options.deviceIndex || options.devicePath;
    const std::vector<ListedDevice> devices = ListDevices();
    const auto wanted = [&](std::size_t i) {
        if (options.deviceIndex) {
            return i == *options.deviceIndex;
        }
        return options.devicePath ? devices[i].path == *options.devicePath : devices[i].name == options.device;
    };
    ChosenDevice chosen;
    chosen.name = options.device.value_or("");
    for (std::size_t i = 0; i < devices.size() && !chosen.index; ++i) {
        if (wanted(i)) {
            chosen.index = i;
            chosen.listed = devices[i];
        }
    }
    if (!picking) {
        return chosen;
    }
    if (!chosen.index) {
        throw ProbeError(options.devicePath ? "no capture device has the path " + ProbeReport::Quoted(*options.devicePath)
                                            : "no capture device @" + std::to_string(*options.deviceIndex) +
                                                  "; --list-devices lists " + std::to_string(devices.size()));
    }
    if (!chosen.listed.filter) {
        throw ProbeError(ProbeReport::Quoted(chosen.listed.path) + ": " + chosen.listed.problem);
    }
    chosen.name = chosen.listed.name;
    chosen.picked = chosen.listed.filter;
    return chosen;
}

std::vector<std::string> SettingNotes(const ListedDevice& device)
{
    std::vector<std::string> notes;
    for (const std::string& refused : device.refusedSettings) {
        notes.push_back(ProbeReport::Quoted(device.name) + " does not take up its setting " + refused);
    }
    return notes;
}
