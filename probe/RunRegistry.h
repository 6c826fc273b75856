// The registry as a run leaves it to the plug-in: the values --registry sets,
// and every read kept to be shown where it happens.
#pragma once

#include "KCGenRegistry.h"
#include "KCTamaEncoderRegistry.h"
#include "ProbeOptions.h"

#ifdef _WIN32
// The Windows build refuses --registry: the registry is the system's.
struct RegistryValues {
    explicit RegistryValues(const ProbeOptions&) {}
};
#else
// The --registry values, in the host's stand-in registry for the run. It
// lives as long as the process; a run leaves it as it found it.
struct RegistryValues {
    explicit RegistryValues(const ProbeOptions& options) : values(options.registry)
    {
        for (const auto& [name, value] : values) {
            KCGenRegistry::SetDWORD(HKEY_LOCAL_MACHINE, KCTamaEncoderRegistry::Key(), name, value);
        }
    }
    ~RegistryValues()
    {
        for (const auto& [name, value] : values) {
            KCGenRegistry::DeleteValue(HKEY_LOCAL_MACHINE, KCTamaEncoderRegistry::Key(), name);
        }
    }
    RegistryValues(const RegistryValues&) = delete;
    RegistryValues& operator=(const RegistryValues&) = delete;

    const std::vector<std::pair<std::string, DWORD>>& values;
};
#endif

// What the plug-in reads from the registry is kept for the run, and shown
// where it reads it.
struct KeptReads {
    KeptReads() { KCGenRegistry::KeepReads(true); }
    ~KeptReads() { KCGenRegistry::KeepReads(false); }
    KeptReads(const KeptReads&) = delete;
    KeptReads& operator=(const KeptReads&) = delete;
};
