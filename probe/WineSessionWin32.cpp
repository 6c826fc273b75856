#include "WineSession.h"

#include "TextEncoding.h"

#include <windows.h>

namespace {

// A variable of the environment, which Wine fills from the Linux one.
std::string Variable(const wchar_t* name)
{
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return TextEncoding::Utf8(value);
}

// The locale that Wine's side on Linux takes its character set from, named
// as the variable that sets it, in the order the C library reads them.
std::string LinuxLocale()
{
    for (const wchar_t* variable : {L"LC_ALL", L"LC_CTYPE", L"LANG"}) {
        if (const std::string value = Variable(variable); !value.empty()) {
            return "the locale " + TextEncoding::Utf8(variable) + "=" + TextEncoding::Quoted(value);
        }
    }
    return "the POSIX locale (LC_ALL, LC_CTYPE and LANG unset)";
}

} // namespace

namespace WineSession {

std::optional<std::string> WhyNoDisplay()
{
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (window) {
        DestroyWindow(window);
        return std::nullopt;
    }
    const std::string display = Variable(L"DISPLAY");
    if (display.empty()) {
        return "this machine has no display to show it on (under Wine, an X server: set DISPLAY, or run it under "
               "xvfb-run)";
    }
    // A Wine session's desktop keeps the display of the program that made
    // it; a program that joins the session later cannot bring its own.
    return "Wine shows no window on the display DISPLAY=" + TextEncoding::Quoted(display, TextEncoding::kShownBytes) +
           " names: either no X server answers there, or this program joined a Wine session that was started "
           "without a display, which keeps none for its programs (wineserver -w waits for the session to end)";
}

std::string WhyNamesAreLost()
{
    // Wine's own export, which Windows does not have: the Linux name of a
    // Windows one, or none where the locale's character set cannot hold it.
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixFileName) {
        return {};
    }
    // A Cyrillic letter: outside ASCII, as any other script's are.
    if (char* name = unixFileName(L"C:\\\x0442")) {
        HeapFree(GetProcessHeap(), 0, name);
        return {};
    }
    return "under Wine, in " + LinuxLocale() +
           ", file names and the command line pass between Linux and Windows in ASCII alone, so a name in another "
           "script is lost on the way; run it in a UTF-8 locale, as LC_ALL=C.UTF-8";
}

} // namespace WineSession
