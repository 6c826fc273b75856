#include "KCGenRegistry.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <variant>

namespace {

using Path = std::tuple<std::uintptr_t, std::string, std::string>;
using Value = std::variant<DWORD, std::string>;

std::map<Path, Value>& Store()
{
    static std::map<Path, Value> store;
    return store;
}

std::map<Path, unsigned long>& ReadCounts()
{
    static std::map<Path, unsigned long> reads;
    return reads;
}

std::string Folded(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

Path PathOf(HKEY root, const std::string& key, const std::string& name)
{
    return {reinterpret_cast<std::uintptr_t>(root), Folded(key), Folded(name)};
}

} // namespace

unsigned long KCGenRegistry::GetDWORD(HKEY root, const std::string& key, const std::string& name,
                                      unsigned long fallback)
{
    const auto& store = Store();
    const Path path = PathOf(root, key, name);
    ++ReadCounts()[path];
    const auto found = store.find(path);
    if (found == store.end()) {
        return fallback;
    }
    const DWORD* value = std::get_if<DWORD>(&found->second);
    return value ? *value : fallback;
}

void KCGenRegistry::SetDWORD(HKEY root, const std::string& key, const std::string& name, DWORD value)
{
    Store()[PathOf(root, key, name)] = value;
}

void KCGenRegistry::SetString(HKEY root, const std::string& key, const std::string& name, const std::string& value)
{
    Store()[PathOf(root, key, name)] = value;
}

void KCGenRegistry::DeleteValue(HKEY root, const std::string& key, const std::string& name)
{
    Store().erase(PathOf(root, key, name));
}

unsigned long KCGenRegistry::Reads(HKEY root, const std::string& key, const std::string& name)
{
    const auto& reads = ReadCounts();
    const auto found = reads.find(PathOf(root, key, name));
    return found == reads.end() ? 0 : found->second;
}
