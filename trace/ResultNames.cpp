/*
 * Turns HRESULTs into codes and names and back, and gives names for registry types and the article
 * for a count. Name, Names and Of all walk the one table kNames, so a code added there is known to
 * all three, and to InputReaders::ReadResult through Of.
 */
#include "ResultNames.h"

#include "InputReaders.h"

#include <cstdio>

namespace {

// The common COM codes by name, for people who know them that way.
struct NamedCode {
    // Unsigned, since the failure codes have the top bit set and would not fit a signed 32-bit
    // HRESULT in a braced initializer.
    DWORD code;
    const char* name;
};
constexpr NamedCode kNames[] = {
    {0x00000000, "S_OK"},
    {0x00000001, "S_FALSE"},
    {0x80004001, "E_NOTIMPL"},
    {0x80004002, "E_NOINTERFACE"},
    {0x80004003, "E_POINTER"},
    {0x80004004, "E_ABORT"},
    {0x80004005, "E_FAIL"},
    {0x8000FFFF, "E_UNEXPECTED"},
    {0x80070005, "E_ACCESSDENIED"},
    {0x80070006, "E_HANDLE"},
    {0x8007000E, "E_OUTOFMEMORY"},
    {0x80070057, "E_INVALIDARG"},
    // What COM answers when a device's filter cannot be made.
    {0x80040110, "CLASS_E_NOAGGREGATION"},
    {0x80040111, "CLASS_E_CLASSNOTAVAILABLE"},
    {0x80040154, "REGDB_E_CLASSNOTREG"},
    {0x800401F0, "CO_E_NOTINITIALIZED"},
};

} // namespace

std::string ResultNames::Names()
{
    std::string names;
    for (const auto& named : kNames) {
        // The separator goes before each name but the first, so the list has no trailing comma.
        names += (names.empty() ? "" : ", ") + std::string(named.name);
    }
    return names;
}

const char* ResultNames::Name(HRESULT result)
{
    for (const NamedCode& named : kNames) {
        // An HRESULT is signed: E_FAIL is -2147467259 and matches the table's 0x80004005 only
        // after the cast.
        if (named.code == static_cast<DWORD>(result)) {
            return named.name;
        }
    }
    return nullptr;
}

std::string ResultNames::Named(HRESULT result)
{
    const char* name = Name(result);
    return Code(result) + (name ? std::string(" ") + name : "");
}

std::string ResultNames::Code(HRESULT result)
{
    char text[16];
    // The step through DWORD keeps a negative result at eight digits even where unsigned long has
    // 64 bits. The text takes 10 characters and its null.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<DWORD>(result)));
    return text;
}

const char* ResultNames::RegistryTypeName(unsigned long type)
{
    switch (type) {
    case REG_NONE:
        return "REG_NONE";
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN:
        return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK:
        return "REG_LINK";
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ";
    case REG_QWORD:
        return "REG_QWORD";
    default:
        // Callers must be ready for null and show an unknown type some other way.
        return nullptr;
    }
}

const char* ResultNames::Article(unsigned long long count)
{
    // Read out, the count begins with its leading group: "eighty", "eleven
    // thousand", "eighteen million".
    while (count >= 1000) {
        count /= 1000;
    }
    // 85000 comes down to 85 and takes "an"; 1800 comes down to 1 and takes "a". 11 and 18 count
    // only as the whole group, since 110 begins with "one".
    const bool eight = count == 8 || (count >= 80 && count < 90) || (count >= 800 && count < 900);
    return eight || count == 11 || count == 18 ? "an" : "a";
}

std::optional<HRESULT> ResultNames::Of(std::string_view name)
{
    for (const auto& named : kNames) {
        if (InputReaders::SameName(name, named.name)) {
            return static_cast<HRESULT>(named.code);
        }
    }
    return std::nullopt;
}
