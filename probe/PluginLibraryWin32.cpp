/*
 * Loads the plug-in through LoadLibraryW, and reads versions and paths through the wide Windows
 * calls, with TextEncoding converting from and to the UTF-8 strings used elsewhere. A failed load
 * becomes a ProbeError that joins the system's reason and, where WineSession gives one, a further
 * cause.
 */
#include "PluginLibrary.h"

#include "ProbeError.h"
#include "TextEncoding.h"
#include "WineSession.h"

#include <windows.h>

#include <vector>

namespace {

// The system's reason in full; a message that names the file ("Bad EXE format
// for %1") gets the path in its place.
std::string LastError(const std::wstring& path)
{
    wchar_t* text = nullptr;
    const DWORD error = GetLastError();
    // The array fills the inserts %1 to %9: the path is the first and the others are zero.
    DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(path.c_str()), 0, 0, 0, 0, 0, 0, 0, 0};
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in text, hence the
    // cast; LocalFree releases it. On failure text stays null and the error number is shown
    // instead.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&text), 0, reinterpret_cast<va_list*>(arguments));
    std::string message = text ? TextEncoding::Utf8(text) : "error " + std::to_string(error);
    LocalFree(text);
    // System messages end in a full stop and a line break, which would split the sentence this one
    // is put into.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

} // namespace

PluginLibrary::PluginLibrary(const std::string& path)
{
    HMODULE module = LoadLibraryW(TextEncoding::Wide(path).c_str());
    if (!module) {
        // The reason names the file as the message does.
        const std::string shown = TextEncoding::QuotedPath(path);
        const std::string reason = LastError(TextEncoding::Wide(shown));
        const std::string why = WineSession::WhyNamesAreLost();
        throw ProbeError("cannot load the plug-in " + shown + ": " + reason + (why.empty() ? "" : "; " + why));
    }
    handle_ = module;
    entry_ = reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(module, kEntry)));
    RequireEntry(path);
}

const char* const PluginLibrary::kNoVersion = "no version resource";

void PluginLibrary::Unload() { FreeLibrary(static_cast<HMODULE>(handle_)); }

std::optional<std::string> PluginLibrary::Version(const std::string& path)
{
    DWORD ignored = 0;
    const std::wstring wide = TextEncoding::Wide(path);
    const DWORD size = GetFileVersionInfoSizeW(wide.c_str(), &ignored);
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // A size of 0 means no version resource and ends the test early. fixed points into data, so it
    // is valid only as long as data is.
    if (size == 0 || !GetFileVersionInfoW(wide.c_str(), 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof *fixed) {
        return std::nullopt;
    }
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + '.' + std::to_string(LOWORD(fixed->dwFileVersionMS)) + '.' +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + '.' + std::to_string(LOWORD(fixed->dwFileVersionLS));
}

std::string PluginLibrary::ProgramFolder()
{
    std::vector<wchar_t> path(MAX_PATH);
    DWORD length = 0;
    // A result equal to the buffer's size means the path was cut short, so the buffer doubles
    // until the path fits.
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size()) {
        path.resize(path.size() * 2);
    }
    const std::string program = TextEncoding::Utf8(std::wstring_view(path.data(), length));
    return program.substr(0, program.find_last_of("\\/") + 1);
}

bool PluginLibrary::Exists(const std::string& path)
{
    return GetFileAttributesW(TextEncoding::Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}
