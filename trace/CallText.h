// How driver calls and their values are written for people and scripts:
// integers in decimal, doubles in the shortest form that reads back exactly,
// the card's GUIDs by name and others braced in upper case, and a result
// other than S_OK as " -> 0x" and eight hex digits, then the code's name
// where it is one of the common COM codes.
#pragma once

#include "DriverCall.h"

#include <windows.h>

#include <optional>
#include <string>

class CallText {
public:
    static std::string Text(int value);
    static std::string Text(DWORD value);
    static std::string Text(double value);
    static std::string Text(const GUID& value);
    static std::string Text(const DriverValue& value);
    // A GUID as Text writes it: by its name, or braced in upper case.
    static std::optional<GUID> ReadGuid(const std::string& text);
    // What follows a call's text: nothing for S_OK, else " -> 0x80004005 E_FAIL".
    static std::string Result(HRESULT result);
};
