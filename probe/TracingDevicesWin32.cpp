#include "TracingDevices.h"

#include "DeviceList.h"
#include "PluginLibrary.h"
#include "ProbeError.h"
#include "ProbeReport.h"
#include "ResultNames.h"
#include "SystemText.h"
#include "TamaroTrace.h"
#include "TextEncoding.h"
#include "VideoInputDevices.h"

#include <dshow.h>
#include <windows.h>

#include <iterator>
#include <optional>

namespace {

// TamaroTrace.dll, from the probe's own folder, where the build and the
// release put it.
class Tracer {
public:
    Tracer()
    {
        // Kept as UTF-8 because the messages quote it; only the load itself needs the wide form.
        path_ = PluginLibrary::ProgramFolder() + TextEncoding::Utf8(kTracerFileName);
        library_ = LoadLibraryW(TextEncoding::Wide(path_).c_str());
        // A constructor that throws never gets its destructor run, so FreeLibrary is not called
        // with a null handle.
        if (!library_) {
            throw ProbeError("cannot load " + TextEncoding::Quoted(path_) + " (error " +
                             std::to_string(GetLastError()) + "), which sets up tracing devices");
        }
    }
    ~Tracer() { FreeLibrary(library_); }
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;

    // The pointer is good only while the library is loaded, so call through it while the Tracer
    // lives. The cast checks nothing: Function has to be the export's exact type.
    template <class Function>
    Function Entry(const char* name) const
    {
        const auto entry = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library_, name)));
        if (!entry) {
            throw ProbeError(TextEncoding::Quoted(path_) + " has no " + name);
        }
        return entry;
    }

    // A call that fails gives an empty path, not an error; a DLL without the export still throws,
    // from Entry.
    std::string LogPath() const
    {
        wchar_t path[MAX_PATH];
        return SUCCEEDED(Entry<TamaTraceLogPathFunction>(kTraceLogPathExport)(path, MAX_PATH))
                   ? TextEncoding::Utf8(path)
                   : std::string();
    }

private:
    std::string path_;
    HMODULE library_ = nullptr;
};

// The listed device the name is, as the system's lookups compare names:
// whatever their case.
std::optional<ListedDevice> NamedSo(const std::string& name)
{
    const std::wstring wide = TextEncoding::Wide(name);
    for (const ListedDevice& device : ListDevices()) {
        if (SameDeviceName(wide, TextEncoding::Wide(device.name))) {
            return device;
        }
    }
    return std::nullopt;
}

// Why the tracer said no, for people. A device's name or path is shown
// whole: the end of a path is what tells two devices apart.
[[noreturn]] void Refused(HRESULT result, const std::string& device, const std::string& listedAs = {})
{
    const std::string named = TextEncoding::QuotedPath(device);
    const std::string listed = TextEncoding::Quoted(listedAs);
    switch (result) {
    case HRESULT_FROM_WIN32(ERROR_DUP_NAME): {
        const std::optional<ListedDevice> clash = NamedSo(listedAs);
        throw ProbeError("a tracing device cannot be listed as " + listed + ": " +
                         (clash ? "the capture device " + TextEncoding::Quoted(clash->name) + " at " +
                                      TextEncoding::Quoted(clash->path) + " has that name"
                                : "a capture device has that name") +
                         ", as programs compare names, whatever their case; --trace-as gives it another");
    }
    case HRESULT_FROM_WIN32(ERROR_INVALID_NAME):
        throw ProbeError("a tracing device cannot be listed as " + listed +
                         ": a device's registration keeps no backslash or control character in a name; --trace-as "
                         "gives it another");
    case E_ACCESSDENIED:
        throw ProbeError("a tracing device is registered in HKEY_LOCAL_MACHINE, which this user may not write: run "
                         "the probe as an administrator");
    case VFW_E_NOT_FOUND:
        throw ProbeError("no capture device has the name or path " + named + "; --list-devices lists them");
    case E_INVALIDARG:
        throw ProbeError(named + " is a tracing device; trace the device it stands in front of");
    case HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS):
        throw ProbeError(named + " is traced already; --untrace-device " + named + " removes its tracing device");
    case HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND):
        throw ProbeError("no tracing device is named " + named +
                         ", nor stands in front of a device of that name or path; --list-devices lists them");
    default: {
        const std::string text = SystemText(result);
        throw ProbeError("the tracer failed for " + named + ": " + ResultNames::Named(result) +
                         (text.empty() ? "" : ", " + text));
    }
    }
}

} // namespace

void TraceDevice(const ProbeOptions& options, std::ostream& out)
{
    const std::string& device = *options.traceDevice;
    const Tracer tracer;
    // Without --trace-as, the tracer names it after the device it found.
    wchar_t listed[1024] = {};
    const HRESULT result = tracer.Entry<TamaTraceDeviceFunction>(kTraceDeviceExport)(
        TextEncoding::Wide(device).c_str(), TextEncoding::Wide(options.traceAs).c_str(), listed,
        static_cast<DWORD>(std::size(listed)));
    if (FAILED(result)) {
        Refused(result, device, options.traceAs);
    }
    const std::string listedAs = TextEncoding::Utf8(listed);
    const std::string log = tracer.LogPath();
    if (options.format == ProbeOptions::Format::Json) {
        out << ProbeReport::Dump(
                   nlohmann::ordered_json{{"traced", device}, {"listedAs", listedAs}, {"log", log}, {"exitStatus", 0}})
            << '\n';
        return;
    }
    out << "Tracing " << TextEncoding::Quoted(device) << " as " << TextEncoding::Quoted(listedAs) << '\n'
        << "A program that picks " << TextEncoding::Quoted(listedAs)
        << " drives the device; its calls on the card's interfaces go to " << TextEncoding::Quoted(log) << '\n';
}

void UntraceDevice(const ProbeOptions& options, std::ostream& out)
{
    const std::string& device = *options.untraceDevice;
    const Tracer tracer;
    // As in TraceDevice, the wide text lives until the call is over.
    const HRESULT result =
        tracer.Entry<TamaUntraceDeviceFunction>(kUntraceDeviceExport)(TextEncoding::Wide(device).c_str());
    if (FAILED(result)) {
        Refused(result, device);
    }
    if (options.format == ProbeOptions::Format::Json) {
        out << ProbeReport::Dump(nlohmann::ordered_json{{"untraced", device}, {"exitStatus", 0}}) << '\n';
        return;
    }
    out << "The tracing device of " << TextEncoding::Quoted(device) << " is removed\n";
}
