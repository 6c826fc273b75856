#include "PluginLibrary.h"

#include "ProbeError.h"
#include "TraceText.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <vector>

namespace {

constexpr const char* kEntry = "_ZN4Tama11InitTamaDllEv";

#ifdef _WIN32
// The system's reason in full; a message that names the file ("Bad EXE format
// for %1") gets the path in its place.
std::string LastError(const std::wstring& path)
{
    wchar_t* text = nullptr;
    const DWORD error = GetLastError();
    DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(path.c_str()), 0, 0, 0, 0, 0, 0, 0, 0};
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, reinterpret_cast<va_list*>(arguments));
    std::string message = text ? TraceText::Utf8(text) : "error " + std::to_string(error);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}
#endif

} // namespace

PluginLibrary::PluginLibrary(const std::string& path)
{
#ifdef _WIN32
    const std::wstring wide = TraceText::Wide(path);
    HMODULE module = LoadLibraryW(wide.c_str());
    if (!module) {
        // The reason names the file as the message does.
        const std::string shown = TraceText::Quoted(path, TraceText::kShownBytes);
        throw ProbeError("cannot load the plug-in " + shown + ": " + LastError(TraceText::Wide(shown)));
    }
    handle_ = module;
    entry_ = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(module, kEntry)));
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // The system's reason, which begins with the path once more.
        std::string reason = dlerror();
        if (reason.rfind(path + ": ", 0) == 0) {
            reason.erase(0, path.size() + 2);
        }
        throw ProbeError("cannot load the plug-in " + TraceText::Quoted(path, TraceText::kShownBytes) + ": " + reason);
    }
    entry_ = reinterpret_cast<void (*)()>(dlsym(handle_, kEntry));
#endif
    if (!entry_) {
        Unload();
        throw ProbeError(TraceText::Quoted(path, TraceText::kShownBytes) +
                         " is not a Tamaro plug-in: it has no Tama::InitTamaDll (" + kEntry + ")");
    }
}

PluginLibrary::~PluginLibrary() { Unload(); }

void PluginLibrary::Unload()
{
#ifdef _WIN32
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
}

std::optional<std::string> PluginLibrary::Version(const std::string& path)
{
#ifdef _WIN32
    DWORD ignored = 0;
    const std::wstring wide = TraceText::Wide(path);
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoW(wide.c_str(), 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
        return std::nullopt;
    }
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + '.' + std::to_string(LOWORD(fixed->dwFileVersionMS)) + '.' +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + '.' + std::to_string(LOWORD(fixed->dwFileVersionLS));
#else
    (void)path;
    return std::nullopt;
#endif
}

std::vector<std::string> PluginLibrary::Places()
{
#ifdef _WIN32
    std::vector<wchar_t> path(MAX_PATH);
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size()) {
        path.resize(path.size() * 2);
    }
    const std::string program = TraceText::Utf8(std::wstring_view(path.data(), length));
    const std::string folder = program.substr(0, program.find_last_of("\\/") + 1);
#else
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    const std::string program = length > 0 ? std::string(path.data(), static_cast<std::size_t>(length)) : "";
    const std::string folder = program.substr(0, program.find_last_of('/') + 1);
#endif
    // Beside the probe, as in the build; else in the host's folder of the
    // release, beside the tools' folder.
    const std::size_t parent = folder.find_last_of("\\/", folder.size() >= 2 ? folder.size() - 2 : 0);
    const std::string released = folder.substr(0, parent == std::string::npos ? 0 : parent + 1) + "host" +
                                 (folder.empty() ? '/' : folder.back()) + TAMA_PLUGIN_FILE_NAME;
    return {folder + TAMA_PLUGIN_FILE_NAME, released};
}

bool PluginLibrary::Exists(const std::string& path)
{
#ifdef _WIN32
    return GetFileAttributesW(TraceText::Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    return access(path.c_str(), F_OK) == 0;
#endif
}

std::string PluginLibrary::BesideProgram()
{
    const std::vector<std::string> places = Places();
    for (const std::string& place : places) {
        if (Exists(place)) {
            return place;
        }
    }
    return places.front();
}
