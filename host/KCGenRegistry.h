#pragma once

#include "KCGenExport.h"

#include <windows.h>

#include <string>
#include <vector>

// What one GetDWORD found, for tools that show where a value came from.
struct KCGenRegistryRead {
    enum class Found {
        Value,      // a 4-byte REG_DWORD, returned
        NoKey,      // the key cannot be opened: the default
        NoValue,    // the key has no such value: the default
        OtherValue, // a value of another type or size: the default
    };
    std::string key;
    std::string name;
    unsigned long value = 0; // what GetDWORD returned
    Found found = Found::NoKey;
    unsigned long type = 0; // the registry type of a value there (REG_SZ, ...)
    unsigned long size = 0; // and its size in bytes
};

// The host's registry reader.
class KCGEN_API KCGenRegistry {
public:
    // The DWORD stored under root\key as name; the default when the key cannot
    // be opened or the value is absent or of another type.
    static unsigned long GetDWORD(HKEY root, const std::string& key, const std::string& name, unsigned long fallback);

    // Off until a tool turns it on: from then on every GetDWORD is kept, in
    // order, until taken. Any thread may read meanwhile.
    static void KeepReads(bool keep);
    static std::vector<KCGenRegistryRead> TakeReads();

#ifndef _WIN32
    // Systems without a registry get a process-local one that programs fill
    // with these. Key paths and value names compare case-insensitively, as
    // Windows compares them; any thread may use it at any time, as any may use
    // the Windows registry.
    static void SetDWORD(HKEY root, const std::string& key, const std::string& name, DWORD value);
    static void SetString(HKEY root, const std::string& key, const std::string& name, const std::string& value);
    static void DeleteValue(HKEY root, const std::string& key, const std::string& name);
#endif

private:
    // Returns the read's value, kept first if reads are kept.
    static unsigned long Kept(KCGenRegistryRead read);
};
