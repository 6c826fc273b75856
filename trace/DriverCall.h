#pragma once

#include "DriverSlots.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A value as it crossed a driver slot: a 32-bit integer, a DWORD, a double or
// a GUID (a subtype, or the interface a QueryInterface asked for).
using DriverValue = std::variant<int, DWORD, double, GUID>;

// One driver call as the recorder saw it: which face of the card, which
// method, its arguments, the value its out-argument held as the call returned
// (what the caller got back, written by the driver or left as it was), and the
// driver's result.
struct DriverCall {
    DriverInterface via = DriverInterface::Filter;
    DriverMethod method = DriverMethod::QueryInterface;
    int position = 0; // in the face's method table; what names a placeholder
    std::vector<DriverValue> args;
    std::optional<DriverValue> out;
    HRESULT result = S_OK;

    // "SetRate", "Unused7"
    std::string Name() const;
    // "control.GetRate() = 25", "encoder.SetGopSize(10) -> 0x80004005 E_FAIL"
    std::string Line() const;
    // The call a Line() gives, read back with each value typed as its slot
    // takes it; nothing for a text that is not a call's line.
    static std::optional<DriverCall> Read(std::string_view line);
};

// Each call's line, in order.
std::vector<std::string> CallLines(const std::vector<DriverCall>& calls);
