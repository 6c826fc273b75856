#pragma once

#include "SimCall.h"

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
    // The code alone: "0x80004005".
    static std::string Code(HRESULT result);
    // The common COM code's name ("S_OK", "E_FAIL"), or null.
    static const char* Name(HRESULT result);
    // The common codes' names, in one line: "S_OK, S_FALSE, E_NOTIMPL, ...".
    static std::string Names();
    // The result of a common COM code's name ("E_FAIL", in any case), or nothing.
    static std::optional<HRESULT> Named(std::string_view name);

    // One call with its arguments written out and the driver's result.
    template <class... Args>
    static SimCall Call(const char* via, const char* method, HRESULT result, const Args&... args)
    {
        return SimCall{via, method, {Text(args)...}, std::nullopt, result};
    }
};
