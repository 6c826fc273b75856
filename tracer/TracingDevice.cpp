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

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Counts live sessions, one for each tracing filter; DllCanUnloadNow refuses while it is above
// zero.
std::atomic<long> objects{0};
// Counts factory references and LockServer calls together, the other half of what keeps the DLL
// loaded.
std::atomic<long> locks{0};

// What the tracer made: under the index a key a tracing device, named by its
// class, with the traced device's path and name and the name it is listed
// under. A class key of the tracer's carries the traced device's path in
// TracedDevice: its mark, without which nothing is removed. (Tracers before
// this one kept a value a device under the index, named as the device was
// given, holding the class, and listed the device under an instance key of
// its name; such a device is still found and removed, its instance key only
// where it is the class's.)
constexpr const wchar_t* kIndexKey = L"Software\\Tamaro Trace\\Traced";
constexpr const wchar_t* kTracedValue = L"TracedDevice";
constexpr const wchar_t* kTracedNameValue = L"TracedName";
constexpr const wchar_t* kListedAsValue = L"ListedAs";

std::wstring ClassKey(const std::wstring& clsid) { return L"CLSID\\" + clsid; }

// Where the video capture category lists its devices, an instance key each.
std::wstring InstanceKey(const std::wstring& instance)
{
    return ClassKey(GuidText(CLSID_VideoInputDeviceCategory)) + L"\\Instance\\" + instance;
}

// A REG_SZ value of any length, or nothing.
std::optional<std::wstring> ReadText(HKEY root, const std::wstring& key, const wchar_t* name)
{
    DWORD size = 0;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    text.resize(std::wcslen(text.c_str()));
    return text;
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

class Factory final : public IClassFactory {
public:
    explicit Factory(std::wstring traced) : traced_(std::move(traced)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return QueryOneInterface<IClassFactory>(this, riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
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

// A key's subkeys' or values' names, as RegEnumKeyExW or RegEnumValueW
// gives them; none where the key is not there.
template <class Enumerate>
std::vector<std::wstring> Names(HKEY root, const wchar_t* key, Enumerate enumerate)
{
    std::vector<std::wstring> names;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return names;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD length = static_cast<DWORD>(std::size(name));
        if (enumerate(opened, i, name, &length) != ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, length);
    }
    RegCloseKey(opened);
    return names;
}

// A tracing device the tracer made, as its index has it.
struct Tracing {
    std::wstring clsid;
    std::wstring tracedPath; // as it was given, for a device of an earlier tracer
    std::wstring tracedName;
    std::wstring listedAs;
    std::wstring instance;     // its instance key under the category
    std::wstring earlierValue; // the earlier tracer's index value, else empty
};

std::vector<Tracing> Tracings()
{
    std::vector<Tracing> made;
    for (const std::wstring& clsid :
         Names(HKEY_LOCAL_MACHINE, kIndexKey, [](HKEY key, DWORD i, wchar_t*name, DWORD*length) {
             return RegEnumKeyExW(key, i, name, length, nullptr, nullptr, nullptr, nullptr);
         })) {
        const std::wstring key = std::wstring(kIndexKey) + L"\\" + clsid;
        made.push_back({clsid, ReadText(HKEY_LOCAL_MACHINE, key, kTracedValue).value_or(L""),
                        ReadText(HKEY_LOCAL_MACHINE, key, kTracedNameValue).value_or(L""),
                        ReadText(HKEY_LOCAL_MACHINE, key, kListedAsValue).value_or(L""), clsid, L""});
    }
    for (const std::wstring& given :
         Names(HKEY_LOCAL_MACHINE, kIndexKey, [](HKEY key, DWORD i, wchar_t*name, DWORD*length) {
             return RegEnumValueW(key, i, name, length, nullptr, nullptr, nullptr, nullptr);
         })) {
        const std::wstring clsid = ReadText(HKEY_LOCAL_MACHINE, kIndexKey, given.c_str()).value_or(L"");
        const std::wstring listedAs = ReadText(HKEY_CLASSES_ROOT, ClassKey(clsid), nullptr).value_or(L"");
        made.push_back({clsid, given, given, listedAs, listedAs, given});
    }
    return made;
}

// Whether the name may list a device: one that the registration keeps as
// it is, and no device's, as the system's lookups compare names.
HRESULT NameAllowed(const std::wstring& name)
{
    if (std::any_of(name.begin(), name.end(), [](wchar_t c) { return c == L'\\' || c < 0x20 || c == 0x7F; })) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    }
    for (const ComPtr<IMoniker>& moniker : VideoInputDevices()) {
        if (SameDeviceName(DeviceProperty(moniker.Get(), L"FriendlyName"), name)) {
            return HRESULT_FROM_WIN32(ERROR_DUP_NAME);
        }
    }
    return S_OK;
}

// The class of a new tracing device, served by this DLL, and its index entry.
HRESULT RegisterClass(const std::wstring& clsid, const Found& device, const std::wstring& listedAs)
{
    const std::wstring path = ServerPath();
    if (path.empty()) {
        return SELFREG_E_CLASS;
    }
    const std::wstring index = std::wstring(kIndexKey) + L"\\" + clsid;
    const std::wstring key = ClassKey(clsid);
    const struct {
        HKEY root;
        std::wstring key;
        const wchar_t* name;
        std::wstring text;
    } values[] = {
        {HKEY_LOCAL_MACHINE, index, kTracedValue, device.path},
        {HKEY_LOCAL_MACHINE, index, kTracedNameValue, device.name},
        {HKEY_LOCAL_MACHINE, index, kListedAsValue, listedAs},
        {HKEY_CLASSES_ROOT, key, kTracedValue, device.path},
        {HKEY_CLASSES_ROOT, key, nullptr, listedAs},
        {HKEY_CLASSES_ROOT, key + L"\\InprocServer32", nullptr, path},
        {HKEY_CLASSES_ROOT, key + L"\\InprocServer32", L"ThreadingModel", L"Both"},
    };
    for (const auto& value : values) {
        const LONG written = SetText(value.root, value.key, value.name, value.text);
        if (written != ERROR_SUCCESS) {
            return FromRegistry(written);
        }
    }
    return S_OK;
}

// The index key, and the one above it, gone once empty.
void RemoveEmptyIndex()
{
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kIndexKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kTraceKey);
}

// Everything of the tracing device that carries the tracer's mark: its
// instance key where that names its class, its class key where that names
// a traced device, its index entry.
HRESULT Remove(const Tracing& tracing)
{
    CLSID guid;
    if (!tracing.clsid.empty() && SUCCEEDED(CLSIDFromString(tracing.clsid.c_str(), &guid))) {
        const std::optional<std::wstring> owner = ReadText(HKEY_CLASSES_ROOT, InstanceKey(tracing.instance), L"CLSID");
        if (owner && SameDeviceName(*owner, tracing.clsid)) {
            ComPtr<IFilterMapper2> mapper;
            HRESULT result = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                              mapper.ReceiveVoid());
            if (SUCCEEDED(result)) {
                result = mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, tracing.instance.c_str(), guid);
            }
            if (FAILED(result)) {
                return result;
            }
        }
        if (TracedBy(tracing.clsid)) {
            const LONG removed = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(tracing.clsid).c_str());
            if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) {
                return FromRegistry(removed);
            }
        }
    }
    const LONG unindexed =
        tracing.earlierValue.empty()
            ? RegDeleteTreeW(HKEY_LOCAL_MACHINE, (std::wstring(kIndexKey) + L"\\" + tracing.clsid).c_str())
            : RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kIndexKey, tracing.earlierValue.c_str());
    RemoveEmptyIndex();
    return unindexed == ERROR_SUCCESS || unindexed == ERROR_FILE_NOT_FOUND ? S_OK : FromRegistry(unindexed);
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

extern "C" HRESULT WINAPI TamaTraceDevice(LPCWSTR device, LPCWSTR listedAs, LPWSTR listed, DWORD size)
{
    if (!device || !*device) {
        return E_POINTER;
    }
    const ComForRegistration com;
    const std::optional<Found> found = FindDevice(device);
    if (!found) {
        return VFW_E_NOT_FOUND;
    }
    if (found->tracing) {
        return E_INVALIDARG;
    }
    const std::vector<Tracing> made = Tracings();
    if (std::any_of(made.begin(), made.end(), [&](const Tracing& tracing) {
            return tracing.tracedPath == found->path || tracing.tracedPath == found->name;
        })) {
        return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    }
    const std::wstring name = listedAs && *listedAs ? std::wstring(listedAs) : found->name + L" (traced)";
    HRESULT result = NameAllowed(name);
    if (FAILED(result)) {
        return result;
    }
    if (listed) {
        if (name.size() + 1 > size) {
            return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
        }
        name.copy(listed, name.size());
        listed[name.size()] = L'\0';
    }
    GUID guid;
    if (FAILED(CoCreateGuid(&guid))) {
        return E_FAIL;
    }
    const std::wstring clsid = GuidText(guid);
    result = RegisterClass(clsid, *found, name);
    ComPtr<IFilterMapper2> mapper;
    if (SUCCEEDED(result)) {
        result = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  mapper.ReceiveVoid());
    }
    if (SUCCEEDED(result)) {
        // An instance key of its class's name, which no other device has.
        REGFILTER2 filter = {};
        filter.dwVersion = 1;
        filter.dwMerit = MERIT_DO_NOT_USE;
        result = mapper->RegisterFilter(guid, name.c_str(), nullptr, &CLSID_VideoInputDeviceCategory, clsid.c_str(),
                                        &filter);
    }
    if (FAILED(result)) {
        // Nothing half made stays behind.
        Remove({clsid, found->path, found->name, name, clsid, L""});
    }
    return result;
}

extern "C" HRESULT WINAPI TamaUntraceDevice(LPCWSTR device)
{
    if (!device || !*device) {
        return E_POINTER;
    }
    const ComForRegistration com;
    for (const Tracing& tracing : Tracings()) {
        if (SameDeviceName(device, tracing.tracedName) || SameDeviceName(device, tracing.tracedPath) ||
            SameDeviceName(device, tracing.listedAs)) {
            return Remove(tracing);
        }
    }
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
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
