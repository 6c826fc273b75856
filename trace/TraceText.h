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
    // And its name where it has one: "0x80004005 E_FAIL".
    static std::string Named(HRESULT result);
    // The common COM code's name ("S_OK", "E_FAIL"), or null.
    static const char* Name(HRESULT result);
    // The common codes' names, in one line: "S_OK, S_FALSE, E_NOTIMPL, ...".
    static std::string Names();

    // A registry value type's name ("REG_SZ"), or null.
    static const char* RegistryTypeName(unsigned long type);

    // Text for people and scripts from text of any origin: its UTF-8 as it
    // is, each byte that is not part of a whole UTF-8 character as \xHH.
    static std::string Printable(std::string_view text);
    // In double quotes, printable, with its quotes escaped and control
    // characters as \xHH, so that it stays on its line; a backslash stays as
    // it is, as it stands in a Windows path. Past most bytes it is cut short,
    // and its length said: "abc..." (70000 bytes).
    static std::string Quoted(std::string_view text, std::size_t most = std::string_view::npos);
    // A message on one line: printable, control characters as \xHH.
    static std::string OneLine(std::string_view text);
#ifdef _WIN32
    // Between the system's UTF-16 and the UTF-8 the tools work in.
    static std::string Utf8(std::wstring_view text);
    static std::wstring Wide(std::string_view text);
#endif

    // Whether two names are the same but for the case of their ASCII letters.
    static bool SameName(std::string_view a, std::string_view b);

    // How long a quoted value people typed may run in a message.
    static constexpr std::size_t kShownBytes = 64;

    // Readers of what people type, read one way everywhere: the whole text,
    // nothing around it, decimal but where hex is said. Each throws
    // TraceTextError. A whole integer in decimal, a minus sign allowed,
    // within the range.
    static long long ReadInteger(const std::string& text, long long lowest, long long highest);
    // A 32-bit signed integer, as ReadInteger reads it.
    static int ReadInt32(const std::string& text);
    // A finite number in decimal, with a fraction and an exponent if need be.
    static double ReadReal(const std::string& text);
    // An HRESULT: a common code's name in any case (E_FAIL), or a number, in
    // decimal, signed or not, or in 0x hex.
    static HRESULT ReadResult(const std::string& text);

    // The article for a count as it is read out: "an" for 8, 11, 18, 80
    // and the like, else "a".
    static const char* Article(unsigned long long count);
};
