#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// How driver calls and their values are written in a simulated card's record
// and the probe's output: integers in decimal, doubles in the shortest form
// that reads back exactly, the card's GUIDs by name and others braced in upper
// case, and a result other than S_OK as " -> 0x" and eight hex digits, then
// the code's name where it is one of the common COM codes.
class SimTrace {
public:
    static std::string Text(int value);
    static std::string Text(DWORD value);
    static std::string Text(double value);
    static std::string Text(const GUID& value);
    static std::string Result(HRESULT result);
    // The result of a common COM code's name ("E_FAIL"), or nothing.
    static std::optional<HRESULT> Named(std::string_view name);
    // Whether a line ends in a failure code, as Result writes it.
    static bool Failed(const std::string& line);

    // One call as a line: "control.SetFrameSize(4, 704, 480)".
    template <class... Args>
    static std::string Call(const char* via, const char* method, const Args&... args)
    {
        std::string line = std::string(via) + '.' + method + '(';
        [[maybe_unused]] const char* separator = "";
        ((line += separator, line += Text(args), separator = ", "), ...);
        return line + ')';
    }
};
