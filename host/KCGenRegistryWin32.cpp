#include "KCGenRegistry.h"

unsigned long KCGenRegistry::GetDWORD(HKEY root, const std::string& key, const std::string& name,
                                      unsigned long fallback)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
        return fallback;
    }
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LONG read = RegQueryValueExA(opened, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(opened);
    // A value of another type, a longer one included, is not ours.
    return read == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? value : fallback;
}
