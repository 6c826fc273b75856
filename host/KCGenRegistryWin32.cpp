/*
 * Reads a DWORD from the Windows registry by opening the key, querying the value and sorting the
 * outcome into a KCGenRegistryRead, which passes through Kept on each path.
 */
#include "KCGenRegistry.h"

#include "RegistryKey.h"

unsigned long KCGenRegistry::GetDWORD(HKEY root, const std::string& key, const std::string& name,
                                      unsigned long fallback)
{
    KCGenRegistryRead read{key, name, fallback, KCGenRegistryRead::Found::NoKey};
    RegistryKey opened;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE, opened.Receive()) != ERROR_SUCCESS) {
        return Kept(std::move(read));
    }
    DWORD type = REG_NONE;
    DWORD value = 0;
    // Goes in as the buffer's capacity and comes back as the stored value's size.
    DWORD size = sizeof value;
    const LONG result =
        RegQueryValueExA(opened.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    opened.Reset();
    // A value of another type, a longer one included, is not ours.
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA) {
        read.found = KCGenRegistryRead::Found::NoValue;
    } else if (result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value) {
        read.found = KCGenRegistryRead::Found::Value;
        read.value = value;
    } else {
        // An 8-byte REG_QWORD, for instance, fails with ERROR_MORE_DATA and arrives here with size
        // 8; the default stays in read.value.
        read.found = KCGenRegistryRead::Found::OtherValue;
        read.type = type;
        read.size = size;
    }
    return Kept(std::move(read));
}
