// TamaroTrace.dll's COM server: each tracing device is a class of its own,
// registered in the video capture category, whose key names the device it
// traces. Created, it finds that device through the system device
// enumerator, puts the recorder's stand-in in front of its filter, passing
// every interface but the cards' two through unchanged, and writes each call
// on those two to the log as it happens.
#include "ComObject.h"
#include "ComPtr.h"
#include "ComServer.h"
#include "DriverCall.h"
#include "Recorder.h"
#include "RegistryKey.h"
#include "TamaroTrace.h"
#include "TextEncoding.h"
#include "TraceLog.h"
#include "VideoInputDevices.h"

#include <dshow.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace {

// Counts live sessions, one for each tracing filter; DllCanUnloadNow refuses while it is above
// zero.
std::atomic<long> objects{0};
// Counts factory references and LockServer calls together, the other half of what keeps the DLL
// loaded.
std::atomic<long> locks{0};

// Where tamaro-probe keeps which devices are traced, and by which class.
constexpr const wchar_t* kIndexKey = L"Software\\Tamaro Trace\\Traced";
// This value does two jobs: its presence marks a class as a tracing one, and its text is the name
// or path that FindDevice looks up when a filter is created.
constexpr const wchar_t* kTracedValue = L"TracedDevice";

std::wstring ClassKey(const std::wstring& clsid) { return L"CLSID\\" + clsid; }

// A REG_SZ value, or nothing.
std::optional<std::wstring> ReadText(HKEY root, const std::wstring& key, const wchar_t* name)
{
    wchar_t text[1024] = {};
    DWORD size = sizeof text - sizeof(wchar_t);
    // A missing key, a value of another type and one too long for the buffer all come back as
    // nothing; callers cannot tell them apart.
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(text);
}

// The device a tracing class traces, if the class is one.
std::optional<std::wstring> TracedBy(const std::wstring& clsid)
{
    return ReadText(HKEY_CLASSES_ROOT, ClassKey(clsid), kTracedValue);
}

struct Found {
    ComPtr<IMoniker> moniker;
    std::wstring name;
    std::wstring path;
    bool tracing = false; // a tracing device itself
};

// The first device of the friendly name or path.
std::optional<Found> FindDevice(const std::wstring& wanted)
{
    for (const ComPtr<IMoniker>& moniker : VideoInputDevices()) {
        Found found{moniker, DeviceProperty(moniker.Get(), L"FriendlyName"), DevicePath(moniker.Get())};
        // The match is exact, case included, and the first hit wins. Of two cards with the same
        // friendly name, the second can be reached only by its path.
        if (found.name == wanted || found.path == wanted) {
            found.tracing = TracedBy(DeviceProperty(moniker.Get(), L"CLSID")).has_value();
            return found;
        }
    }
    return std::nullopt;
}

// The log's part of one tracing filter: its heading when it is made, and
// when the last reference to it goes, with the recorder's log.
class Session {
public:
    explicit Session(const Found& device)
    {
        // Counted from construction, so the DLL stays loaded for as long as the recorder's
        // callback holds the session.
        ++objects;
        log_.Write("# filter created, tracing " + TextEncoding::Quoted(TextEncoding::Utf8(device.name)) + " at " +
                   TextEncoding::Quoted(TextEncoding::Utf8(device.path)));
    }
    ~Session()
    {
        log_.Write("# filter released");
        --objects;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Write(const DriverCall& call) const { log_.Write(call.Line()); }

private:
    const TraceLog log_;
};

// Runs for each filter a program creates. The device is looked up anew each time, so one unplugged
// since it was registered gives VFW_E_NOT_FOUND here, not at registration.
HRESULT CreateTracing(const std::wstring& traced, REFIID riid, void** object)
{
    const std::optional<Found> device = FindDevice(traced);
    // A tracing device may be listed under the same name as the device it traces and be found
    // first. Binding to it would lead back into this function, so it is refused.
    if (!device || device->tracing) {
        return VFW_E_NOT_FOUND;
    }
    ComPtr<IBaseFilter> filter;
    const HRESULT bound = device->moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid());
    // A bind that reports success but hands over no filter is turned into a failure, as StandIn
    // needs a real one.
    if (FAILED(bound) || !filter) {
        return FAILED(bound) ? bound : E_POINTER;
    }
    Recorder recorder;
    recorder.PassEverything();
    // The callback shares ownership of the session. Once this function returns, the callback's
    // copies are all that hold it, and the last to go writes the closing heading.
    auto session = std::make_shared<Session>(*device);
    recorder.Observe([session](const DriverCall& call) { session->Write(call); });
    const ComPtr<IBaseFilter> standIn = recorder.StandIn(filter.Get());
    // The caller gets its own reference through this query; the local one is dropped on return. A
    // refused riid therefore leaves the caller with nothing to release.
    return standIn->QueryInterface(riid, object);
}

// One factory class serves all the tracing classes; what sets one instance apart is the device
// text it was given. It starts with no references, so its maker must call AddRef before using it.
class Factory final : public IClassFactory {
public:
    explicit Factory(std::wstring traced) : traced_(std::move(traced)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return QueryOneInterface<IClassFactory>(this, IID_IClassFactory, riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        // Each reference also counts as a lock, so the DLL is not unloaded while a program merely
        // holds the factory.
        ++locks;
        return ++references_;
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        --locks;
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!object) {
            return E_POINTER;
        }
        *object = nullptr;
        return outer ? CLASS_E_NOAGGREGATION : CreateTracing(traced_, riid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        lock ? ++locks : --locks;
        return S_OK;
    }

private:
    std::wstring traced_;
    std::atomic<ULONG> references_{0};
};

// ERROR_SUCCESS comes out as S_OK, so callers can wrap a registry call's result directly and test
// it with SUCCEEDED.
HRESULT FromRegistry(LONG error) { return error == ERROR_ACCESS_DENIED ? E_ACCESSDENIED : HRESULT_FROM_WIN32(error); }

LONG SetText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text)
{
    // The size is in bytes and includes the terminator: "Both" is stored as (4 + 1) * 2 = 10
    // bytes. A missing key is created by the call.
    return RegSetKeyValueW(root, key.c_str(), name, REG_SZ, text.c_str(),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The class of a new tracing device, served by this DLL.
HRESULT RegisterClass(const std::wstring& clsid, const std::wstring& device, const std::wstring& listedAs)
{
    const std::wstring path = ServerPath();
    if (path.empty()) {
        return SELFREG_E_CLASS;
    }
    const std::wstring key = ClassKey(clsid);
    // The class's default value holds the listed name, which TamaUntraceDevice reads back to
    // unregister the filter. Each later write runs only if the one before it succeeded, so the
    // first error is the one returned.
    LONG written = SetText(HKEY_CLASSES_ROOT, key, nullptr, listedAs);
    if (written == ERROR_SUCCESS) {
        written = SetText(HKEY_CLASSES_ROOT, key, kTracedValue, device);
    }
    if (written == ERROR_SUCCESS) {
        written = SetText(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", nullptr, path);
    }
    if (written == ERROR_SUCCESS) {
        written = SetText(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"ThreadingModel", L"Both");
    }
    return FromRegistry(written);
}

// The index key, and the one above it, gone once empty.
void RemoveEmptyIndex()
{
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kIndexKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kTraceKey);
}

} // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    // The registry decides which classes this DLL serves: a CLSID is accepted if its key carries
    // the traced device's text, which then goes to the factory.
    const std::optional<std::wstring> traced = TracedBy(GuidText(clsid));
    if (!traced) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    auto* factory = new Factory(*traced);
    // This reference holds the factory through the query. If riid is refused, the Release below is
    // the last one and deletes it.
    factory->AddRef();
    const HRESULT result = factory->QueryInterface(riid, object);
    factory->Release();
    return result;
}

STDAPI DllCanUnloadNow() { return objects == 0 && locks == 0 ? S_OK : S_FALSE; }

extern "C" HRESULT WINAPI TamaTraceDevice(LPCWSTR device, LPCWSTR listedAs)
{
    if (!device || !listedAs || !*device || !*listedAs) {
        return E_POINTER;
    }
    // Declared ahead of the found device and the mapper, so it is destroyed after those interfaces
    // are released.
    const ComForRegistration com;
    const std::optional<Found> found = FindDevice(device);
    if (!found) {
        return VFW_E_NOT_FOUND;
    }
    if (found->tracing) {
        return E_INVALIDARG;
    }
    // The index is keyed by the text the caller gave, be it name or path, and holds the tracing
    // class's CLSID.
    if (ReadText(HKEY_LOCAL_MACHINE, kIndexKey, device)) {
        return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    }
    GUID guid;
    if (FAILED(CoCreateGuid(&guid))) {
        return E_FAIL;
    }
    const std::wstring clsid = GuidText(guid);
    // The index entry is written first, so a caller without rights to HKEY_LOCAL_MACHINE fails
    // before a class is registered.
    HRESULT result = FromRegistry(SetText(HKEY_LOCAL_MACHINE, kIndexKey, device, clsid));
    if (SUCCEEDED(result)) {
        result = RegisterClass(clsid, device, listedAs);
    }
    ComPtr<IFilterMapper2> mapper;
    if (SUCCEEDED(result)) {
        result = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  mapper.ReceiveVoid());
    }
    if (SUCCEEDED(result)) {
        REGFILTER2 filter = {};
        filter.dwVersion = 1;
        // This merit keeps the filter graph from choosing the tracing device by itself when it
        // connects pins; programs still find it listed in the category.
        filter.dwMerit = MERIT_DO_NOT_USE;
        // The listed name is also the instance name, and UnregisterFilter must be given the same
        // one to find the entry.
        result = mapper->RegisterFilter(guid, listedAs, nullptr, &CLSID_VideoInputDeviceCategory, listedAs, &filter);
    }
    if (FAILED(result)) {
        // Nothing half made stays behind.
        RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(clsid).c_str());
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kIndexKey, device);
        RemoveEmptyIndex();
    }
    return result;
}

extern "C" HRESULT WINAPI TamaUntraceDevice(LPCWSTR device)
{
    if (!device) {
        return E_POINTER;
    }
    const std::optional<std::wstring> clsid = ReadText(HKEY_LOCAL_MACHINE, kIndexKey, device);
    if (!clsid) {
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    const ComForRegistration com;
    CLSID guid;
    ComPtr<IFilterMapper2> mapper;
    // Read before the class tree is deleted below, since the name is stored in that tree.
    const std::optional<std::wstring> listedAs = ReadText(HKEY_CLASSES_ROOT, ClassKey(*clsid), nullptr);
    if (SUCCEEDED(CLSIDFromString(clsid->c_str(), &guid)) && listedAs &&
        SUCCEEDED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   mapper.ReceiveVoid()))) {
        mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, listedAs->c_str(), guid);
    }
    const LONG removed = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(*clsid).c_str());
    // A class already gone is no error, so a removal that stopped halfway can be finished. Other
    // failures return with the index entry still in place, so a later call can find the CLSID and
    // try again.
    if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) {
        return FromRegistry(removed);
    }
    const HRESULT result = FromRegistry(RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kIndexKey, device));
    RemoveEmptyIndex();
    return result;
}

extern "C" HRESULT WINAPI TamaTraceLogPath(LPWSTR path, DWORD size)
{
    if (!path) {
        return E_POINTER;
    }
    // Asking for the path can create the default folder, as Path does so when no path is set in
    // the registry.
    const std::wstring log = TraceLog::Path();
    // The size must cover the terminator: a path of 40 characters needs 41. A shorter buffer is
    // left untouched.
    if (log.size() + 1 > size) {
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    log.copy(path, log.size());
    path[log.size()] = L'\0';
    return S_OK;
}
