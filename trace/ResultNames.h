// The names people know results and registry values by: the common COM
// codes ("E_FAIL") and the registry's types ("REG_SZ").
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

class ResultNames {
public:
    // The code alone: "0x80004005".
    static std::string Code(HRESULT result);
    // And its name where it has one: "0x80004005 E_FAIL".
    static std::string Named(HRESULT result);
    // The common COM code's name ("S_OK", "E_FAIL"), or null.
    static const char* Name(HRESULT result);
    // The common code of the name, in any case, if it is one's.
    static std::optional<HRESULT> Of(std::string_view name);
    // The common codes' names, in one line: "S_OK, S_FALSE, E_NOTIMPL, ...".
    static std::string Names();

    // A registry value type's name ("REG_SZ"), or null.
    static const char* RegistryTypeName(unsigned long type);
    // The article for a count as it is read out, as a value's size is said
    // before its type ("an 8-byte REG_BINARY"): "an" for 8, 11, 18, 80 and
    // the like, else "a".
    static const char* Article(unsigned long long count);
};
