/*
 * Writes numbers, GUIDs and result codes as text, and finds a result code from its name. One table
 * of codes serves the lookups in both directions and the list of names, so they cannot disagree.
 * Result builds on Code and Name, adding the name only when the table has one.
 */
#include "SimTrace.h"

#include "SimIdentifiers.h"
#include "SimMethod.h"

#include <charconv>
#include <cstdio>
#include <iterator>

namespace {

// The common COM codes by name, for people who know them that way.
struct NamedCode {
    // A DWORD because codes such as 0x80004005 do not fit a signed HRESULT, and the braces below
    // allow no narrowing.
    DWORD code;
    const char* name;
};
constexpr NamedCode kNames[] = {
    {0x00000000, "S_OK"},          {0x00000001, "S_FALSE"},       {0x80004001, "E_NOTIMPL"},
    {0x80004002, "E_NOINTERFACE"}, {0x80004003, "E_POINTER"},     {0x80004004, "E_ABORT"},
    {0x80004005, "E_FAIL"},        {0x8000FFFF, "E_UNEXPECTED"},  {0x80070005, "E_ACCESSDENIED"},
    {0x80070006, "E_HANDLE"},      {0x8007000E, "E_OUTOFMEMORY"}, {0x80070057, "E_INVALIDARG"},
};

} // namespace

std::string SimTrace::Names()
{
    std::string names;
    for (const auto& named : kNames) {
        names += (names.empty() ? "" : ", ") + std::string(named.name);
    }
    return names;
}

std::optional<HRESULT> SimTrace::Named(std::string_view name)
{
    for (const auto& named : kNames) {
        if (SimSameName(name, named.name)) {
            return static_cast<HRESULT>(named.code);
        }
    }
    return std::nullopt;
}

std::string SimTrace::Text(int value) { return std::to_string(value); }

std::string SimTrace::Text(DWORD value) { return std::to_string(value); }

std::string SimTrace::Text(double value)
{
    // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308,
    // so to_chars has room.
    char text[32];
    const auto end = std::to_chars(std::begin(text), std::end(text), value).ptr;
    // to_chars writes no terminator, so the text is bounded by the pointer it returned.
    return std::string(text, end);
}

std::string SimTrace::Text(const GUID& value)
{
    struct Named {
        const GUID& guid;
        const char* name;
    };
    static const Named names[] = {
        {kSimRgb32, "MEDIASUBTYPE_RGB32"},
        {kSimMp4s, "MEDIASUBTYPE_MP4S"},
        {kSimControlIid, "ICaptureCardControl"},
        {kSimEncoderIid, "ICaptureCardEncoder"},
    };
    for (const auto& named : names) {
        if (named.guid == value) {
            return named.name;
        }
    }
    // The braced form is 38 characters and a terminator.
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(value.Data1), value.Data2, value.Data3, value.Data4[0], value.Data4[1],
                  value.Data4[2], value.Data4[3], value.Data4[4], value.Data4[5], value.Data4[6], value.Data4[7]);
    return text;
}

const char* SimTrace::Name(HRESULT result)
{
    for (const NamedCode& named : kNames) {
        // Compared as unsigned, the way the table holds them; a failing HRESULT is negative.
        if (named.code == static_cast<DWORD>(result)) {
            return named.name;
        }
    }
    return nullptr;
}

std::string SimTrace::Result(HRESULT result)
{
    // Only S_OK is left out: S_FALSE, though a success, gives " -> 0x00000001 S_FALSE".
    if (result == S_OK) {
        return {};
    }
    const char* name = Name(result);
    return " -> " + Code(result) + (name ? std::string(" ") + name : "");
}

std::string SimTrace::Code(HRESULT result)
{
    char text[16];
    // The cast through DWORD keeps the sign from being extended where long is wider than 32 bits,
    // so there are always eight digits.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<DWORD>(result)));
    return text;
}
