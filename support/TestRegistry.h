#pragma once

#include "KCGenRegistry.h"

#ifdef _WIN32
#include "RegistryKey.h"
#endif

#include <string>

// Writes what KCGenRegistry reads: the real registry on Windows, the host's
// process-local one elsewhere. Tests remove what they wrote.
struct TestRegistry {
#ifdef _WIN32
    static void SetDWORD(HKEY root, const std::string& key, const std::string& name, DWORD value)
    {
        Set(root, key, name, REG_DWORD, &value, sizeof value);
    }
    static void SetString(HKEY root, const std::string& key, const std::string& name, const std::string& value)
    {
        Set(root, key, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1));
    }
    static void DeleteValue(HKEY root, const std::string& key, const std::string& name)
    {
        RegistryKey opened;
        if (RegOpenKeyExA(root, key.c_str(), 0, KEY_SET_VALUE, opened.Receive()) == ERROR_SUCCESS) {
            RegDeleteValueA(opened.Get(), name.c_str());
        }
    }
    // A value of any type and size, for those the reader must refuse.
    static void Set(HKEY root, const std::string& key, const std::string& name, DWORD type, const void* data,
                    DWORD size)
    {
        RegistryKey opened;
        if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, opened.Receive(), nullptr) ==
            ERROR_SUCCESS) {
            RegSetValueExA(opened.Get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
        }
    }
    // The same through the UTF-16 interface, which stores a string's bytes
    // as they are, where the ANSI one would convert them.
    static void SetRaw(HKEY root, const std::string& key, const std::string& name, DWORD type, const void* data,
                       DWORD size)
    {
        RegistryKey opened;
        if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, opened.Receive(), nullptr) ==
            ERROR_SUCCESS) {
            const std::wstring wide(name.begin(), name.end());
            RegSetValueExW(opened.Get(), wide.c_str(), 0, type, static_cast<const BYTE*>(data), size);
        }
    }
#else
    static void SetDWORD(HKEY root, const std::string& key, const std::string& name, DWORD value)
    {
        KCGenRegistry::SetDWORD(root, key, name, value);
    }
    static void SetString(HKEY root, const std::string& key, const std::string& name, const std::string& value)
    {
        KCGenRegistry::SetString(root, key, name, value);
    }
    static void DeleteValue(HKEY root, const std::string& key, const std::string& name)
    {
        KCGenRegistry::DeleteValue(root, key, name);
    }
#endif
};
