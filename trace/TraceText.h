#pragma once

#include "DriverCall.h"

#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A value people typed that does not read as what it must be; the message
// names the value ("\"3x\" is not a number"), the caller says where it was.
struct TraceTextError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// How driver calls and their values are written for people and scripts, and
// read back from what people type: integers in decimal, doubles in the
// shortest form that reads back exactly, the card's GUIDs by name and others
// braced in upper case, and a result other than S_OK as " -> 0x" and eight
// hex digits, then the code's name where it is one of the common COM codes.
class TraceText {
public:
    static std::string Text(int value);
    static std::string Text(DWORD value);
    static std::string Text(double value);
    static std::string Text(const GUID& value);
    static std::string Text(const DriverValue& value);
    static std::string Result(HRESULT result);
    // The code alone: "0x80004005".
    static std::string Code(HRESULT result);
    // The common COM code's name ("S_OK", "E_FAIL"), or null.
    static const char* Name(HRESULT result);
    // The common codes' names, in one line: "S_OK, S_FALSE, E_NOTIMPL, ...".
    static std::string Names();

    // A registry value type's name ("REG_SZ"), or null.
    static const char* RegistryTypeName(unsigned long type);

    // Whether two names are the same but for the case of their ASCII letters.
    static bool SameName(std::string_view a, std::string_view b);

    // Readers of what people type; each throws TraceTextError. A whole
    // integer in decimal or 0x hex, within the range.
    static long long ReadInteger(const std::string& text, long long lowest, long long highest);
    // A finite number.
    static double ReadReal(const std::string& text);
    // An HRESULT: a common code's name in any case (E_FAIL), or a number, in
    // decimal, signed or not, or in 0x hex.
    static HRESULT ReadResult(const std::string& text);
};
