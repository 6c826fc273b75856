#pragma once

#include "KCGenExport.h"

#include <windows.h>

#include <string>

// The host's registry reader.
class KCGEN_API KCGenRegistry {
public:
    // The DWORD stored under root\key as name; the default when the key cannot
    // be opened or the value is absent or of another type.
    static unsigned long GetDWORD(HKEY root, const std::string& key, const std::string& name, unsigned long fallback);

#ifndef _WIN32
    // Systems without a registry get a process-local one that programs fill
    // with these. Key paths and value names compare case-insensitively, as
    // Windows compares them; any thread may use it at any time, as any may use
    // the Windows registry.
    static void SetDWORD(HKEY root, const std::string& key, const std::string& name, DWORD value);
    static void SetString(HKEY root, const std::string& key, const std::string& name, const std::string& value);
    static void DeleteValue(HKEY root, const std::string& key, const std::string& name);
    // How often GetDWORD has asked for the value, present or not, so far.
    static unsigned long Reads(HKEY root, const std::string& key, const std::string& name);
#endif
};
