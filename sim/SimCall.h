#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// One driver call as a card's record or a recording stand-in keeps it: which
// interface, which method, its arguments and the driver's result, each as the
// trace writes it (SimTrace), and, where the stand-in saw the call return, the
// value its out-argument then held.
struct SimCall {
    std::string via; // "filter", "control" or "encoder"
    std::string method;
    std::vector<std::string> args;
    std::optional<std::string> out;
    HRESULT result = S_OK;

    // "control.GetRate() = 25", "encoder.SetGopSize(10) -> 0x80004005 E_FAIL"
    std::string Line() const;

    bool operator==(const SimCall& other) const
    {
        return via == other.via && method == other.method && args == other.args && out == other.out &&
               result == other.result;
    }
};
