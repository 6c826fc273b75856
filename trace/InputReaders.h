// Readers of what people type, read one way everywhere, on the command line
// as in the registry: the whole text, nothing around it, decimal but where
// hex is said, names in any case.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>

// A value people typed that does not read as what it must be; the message
// names the value ("\"3x\" is not a number"), the caller says where it was.
struct InputError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Each reader throws InputError.
class InputReaders {
public:
    // Whether two names are the same but for the case of their ASCII letters.
    static bool SameName(std::string_view a, std::string_view b);

    // A whole integer in decimal, a minus sign allowed, within the range.
    static long long ReadInteger(const std::string& text, long long lowest, long long highest);
    // A 32-bit signed integer, as ReadInteger reads it.
    static int ReadInt32(const std::string& text);
    // A finite number in decimal, with a fraction and an exponent if need be.
    static double ReadReal(const std::string& text);
    // An HRESULT: a common code's name in any case (E_FAIL), or a number, in
    // decimal, signed or not, or in 0x hex.
    static HRESULT ReadResult(const std::string& text);
};
