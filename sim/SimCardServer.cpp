// TamaroSimCard.dll: the simulated card as an in-process COM server, registered
// as two video capture devices the way capture drivers register, so that a
// host reaches it through the system device enumerator and COM activation as
// it reaches a real card.
#include "ComObject.h"
#include "ComServer.h"
#include "KCTamaCardKinds.h"
#include "RegistryKey.h"
#include "SimClasses.h"
#include "SimPropertyPages.h"
#include "SimSettings.h"
#include "SimulatedCard.h"
#include "TextEncoding.h"

#include <dshow.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace {

struct Device {
    Device(const CLSID& clsid, const KCTamaCardKind& card)
        : clsid(clsid), name(TextEncoding::Wide(card.simulated)), encoder(card.encoder)
    {
    }
    const CLSID& clsid;
    std::wstring name; // the friendly name it is registered under
    bool encoder;
};

const Device kDevices[] = {
    {kSimTamaroClass, kTamaroCard},
    {kSimDavuvuriClass, kDavuvuriCard},
};

std::atomic<long> objects{0};
std::atomic<long> locks{0};

void ObjectGone() { --objects; }

// What the user set for the device; what the reader cannot take up keeps the
// simulated card's own answer, and the probe says so.
void Configure(SimulatedCard& card, const Device& device)
{
    card.SetClassId(device.clsid);
    if (!device.encoder) {
        card.Withhold(DriverInterface::Encoder);
    }
    std::vector<std::string> problems;
    SimSettings::FromRegistry(device.name, problems).ApplyTo(card);
    // The picture's controls kept as a driver keeps its settings, where the
    // card's are read from.
    card.KeepControlsWith([&name = device.name](const SimControlInfo& control, long value) {
        SimSettings::KeepControl(name, control, value);
    });
}

// A class factory of the module: it lives as long as the module, and the
// references to it count as locks on the module.
class ModuleFactory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return QueryOneInterface<IClassFactory>(this, riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        ++locks;
        return 2;
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        --locks;
        return 1;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) final
    {
        if (!object) {
            return E_POINTER;
        }
        *object = nullptr;
        if (outer) {
            return CLASS_E_NOAGGREGATION;
        }
        return Make(riid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        lock ? ++locks : --locks;
        return S_OK;
    }

protected:
    ~ModuleFactory() = default;
    // A new object, asked for the interface.
    virtual HRESULT Make(REFIID riid, void** object) = 0;
};

// One per device.
class Factory final : public ModuleFactory {
public:
    explicit Factory(const Device& device) : device_(device) {}

private:
    HRESULT Make(REFIID riid, void** object) override
    {
        auto* card = new SimulatedCard;
        Configure(*card, device_);
        HRESULT found = card->Filter()->QueryInterface(riid, object);
        // Never S_OK with nothing: a card told to answer so would take down
        // every program that lists devices.
        if (SUCCEEDED(found) && !*object) {
            found = E_NOINTERFACE;
        }
        if (FAILED(found)) {
            *object = nullptr;
            delete card;
            return found;
        }
        ++objects;
        card->DeleteWithLastReference(ObjectGone);
        return S_OK;
    }

    const Device& device_;
};

Factory factories[] = {Factory(kDevices[0]), Factory(kDevices[1])};

// The card's property pages, each a class of its own.
struct Page {
    const CLSID& clsid;
    const wchar_t* name;
};
const Page kPages[] = {{kSimProcAmpPage, L"Tamaro simulated card: Video Proc Amp"},
                       {kSimDecoderPage, L"Tamaro simulated card: Video Decoder"},
                       {kSimFormatPage, L"Tamaro simulated card: Stream Format"}};

// One per page.
class PageFactory final : public ModuleFactory {
public:
    explicit PageFactory(const CLSID& page) : page_(page) {}

private:
    HRESULT Make(REFIID riid, void** object) override
    {
        IPropertyPage* page = NewSimPropertyPage(page_, ObjectGone);
        ++objects;
        const HRESULT found = page->QueryInterface(riid, object);
        page->Release();
        return found;
    }

    const CLSID& page_;
};

PageFactory pageFactories[] = {PageFactory(kPages[0].clsid), PageFactory(kPages[1].clsid),
                               PageFactory(kPages[2].clsid)};

HRESULT RegisterClass(const CLSID& clsid, const std::wstring& name, const std::wstring& path)
{
    const std::wstring key = L"CLSID\\" + GuidText(clsid);
    RegistryKey server;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, (key + L"\\InprocServer32").c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        server.Receive(), nullptr) != ERROR_SUCCESS) {
        return SELFREG_E_CLASS;
    }
    const std::wstring threading = L"Both";
    LONG written = RegSetValueExW(server.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                                  static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
    if (written == ERROR_SUCCESS) {
        written =
            RegSetValueExW(server.Get(), L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(threading.c_str()),
                           static_cast<DWORD>((threading.size() + 1) * sizeof(wchar_t)));
    }
    server.Reset();
    if (written == ERROR_SUCCESS) {
        written = RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, REG_SZ, name.c_str(),
                                  static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
    }
    return written == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
}

} // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    for (std::size_t i = 0; i < 2; ++i) {
        if (clsid == kDevices[i].clsid) {
            return factories[i].QueryInterface(riid, object);
        }
    }
    for (std::size_t i = 0; i < std::size(kPages); ++i) {
        if (clsid == kPages[i].clsid) {
            return pageFactories[i].QueryInterface(riid, object);
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return objects == 0 && locks == 0 ? S_OK : S_FALSE; }

// Registers both devices in the video capture category, where the system
// device enumerator lists them, and their property pages.
STDAPI DllRegisterServer()
{
    const std::wstring path = ServerPath();
    if (path.empty()) {
        return SELFREG_E_CLASS;
    }
    const ComForRegistration com;
    ComPtr<IFilterMapper2> mapper;
    HRESULT result =
        CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2, mapper.ReceiveVoid());
    for (std::size_t i = 0; i < 2 && SUCCEEDED(result); ++i) {
        result = RegisterClass(kDevices[i].clsid, kDevices[i].name, path);
        if (SUCCEEDED(result)) {
            REGFILTER2 filter = {};
            filter.dwVersion = 1;
            filter.dwMerit = MERIT_DO_NOT_USE;
            result = mapper->RegisterFilter(kDevices[i].clsid, kDevices[i].name.c_str(), nullptr,
                                            &CLSID_VideoInputDeviceCategory, kDevices[i].name.c_str(), &filter);
        }
    }
    // The pages the filter and its capture pin name.
    for (const Page& page : kPages) {
        if (SUCCEEDED(result)) {
            result = RegisterClass(page.clsid, page.name, path);
        }
    }
    return result;
}

// Removes both devices, the pages and the classes, leaving nothing behind.
STDAPI DllUnregisterServer()
{
    const ComForRegistration com;
    ComPtr<IFilterMapper2> mapper;
    HRESULT result =
        CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2, mapper.ReceiveVoid());
    for (const Device& device : kDevices) {
        if (mapper) {
            mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, device.name.c_str(), device.clsid);
        }
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + GuidText(device.clsid)).c_str());
    }
    for (const Page& page : kPages) {
        RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + GuidText(page.clsid)).c_str());
    }
    return SUCCEEDED(result) ? S_OK : result;
}
