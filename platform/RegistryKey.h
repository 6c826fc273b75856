// One open registry key, closed when its holder goes, however it goes: a
// throw between opening a key and closing it leaks nothing.
#pragma once

#include <windows.h>

#include <utility>

class RegistryKey {
public:
    RegistryKey() = default;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    RegistryKey(RegistryKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
    RegistryKey& operator=(RegistryKey&& other) noexcept
    {
        std::swap(key_, other.key_);
        return *this;
    }
    ~RegistryKey() { Reset(); }

    void Reset()
    {
        if (HKEY key = std::exchange(key_, nullptr)) {
            RegCloseKey(key);
        }
    }
    HKEY Get() const { return key_; }
    // For RegOpenKeyEx and RegCreateKeyEx: closes what is held and receives
    // the new key.
    HKEY* Receive()
    {
        Reset();
        return &key_;
    }

private:
    HKEY key_ = nullptr;
};
