/*
 * Keeps the DLL's own module handle from process attach, so that ServerPath names this DLL's file
 * and not the program that loaded it.
 */
#include "ComServer.h"

namespace {

HMODULE module = nullptr;

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

std::wstring ServerPath()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut short.
    return length == 0 || length == MAX_PATH ? std::wstring() : std::wstring(path, length);
}
