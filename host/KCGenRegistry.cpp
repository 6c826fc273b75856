/*
 * Serves registry values from a map in process memory, guarded by one mutex. Both setters go
 * through Store, while GetDWORD and DeleteValue search the same map; all of them build the map key
 * with PathOf, so they agree on which entry a spelling means. GetDWORD hands its result, default
 * or not, to Kept on the way out.
 */
#include "KCGenRegistry.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <variant>

namespace {

using Path = std::tuple<std::uintptr_t, std::string, std::string>;
using Value = std::variant<DWORD, std::string>;

// The process-local registry. Like the Windows registry, it may be read and
// written from any thread at once.
struct Registry {
    std::mutex lock;
    std::map<Path, Value> values;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

std::string Folded(std::string text)
{
    for (char& c : text) {
        // tolower is undefined for negative values other than EOF, which a plain char can hold,
        // hence the cast to unsigned char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

Path PathOf(HKEY root, const std::string& key, const std::string& name)
{
    return {reinterpret_cast<std::uintptr_t>(root), Folded(key), Folded(name)};
}

void Store(HKEY root, const std::string& key, const std::string& name, Value value)
{
    Path path = PathOf(root, key, name);
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> held(registry.lock);
    // Overwrites an existing value even if it was of the other type.
    registry.values[std::move(path)] = std::move(value);
}

} // namespace

unsigned long KCGenRegistry::GetDWORD(HKEY root, const std::string& key, const std::string& name,
                                      unsigned long fallback)
{
    // The map has no keys apart from its values, so a missing key is also reported as NoValue,
    // with the default as value.
    KCGenRegistryRead read{key, name, fallback, KCGenRegistryRead::Found::NoValue};
    {
        const Path path = PathOf(root, key, name);
        Registry& registry = TheRegistry();
        // Held only within this block: Kept takes the log's own lock, and the two are never held
        // together.
        const std::lock_guard<std::mutex> held(registry.lock);
        const auto found = registry.values.find(path);
        if (found != registry.values.end()) {
            if (const DWORD* value = std::get_if<DWORD>(&found->second)) {
                read.found = KCGenRegistryRead::Found::Value;
                read.value = *value;
            } else {
                // A string, as Windows stores it: REG_SZ, with its terminator.
                read.found = KCGenRegistryRead::Found::OtherValue;
                read.type = REG_SZ;
                // "abc" counts as 4 bytes.
                read.size = static_cast<unsigned long>(std::get<std::string>(found->second).size() + 1);
            }
        }
    }
    return Kept(std::move(read));
}

void KCGenRegistry::SetDWORD(HKEY root, const std::string& key, const std::string& name, DWORD value)
{
    Store(root, key, name, value);
}

void KCGenRegistry::SetString(HKEY root, const std::string& key, const std::string& name, const std::string& value)
{
    Store(root, key, name, value);
}

void KCGenRegistry::DeleteValue(HKEY root, const std::string& key, const std::string& name)
{
    const Path path = PathOf(root, key, name);
    Registry& registry = TheRegistry();
    const std::lock_guard<std::mutex> held(registry.lock);
    // Erasing an absent path does nothing.
    registry.values.erase(path);
}
