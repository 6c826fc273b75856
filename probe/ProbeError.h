// What ends a probe run, and the exit status RunProbe gives it.
#pragma once

#include "ResultNames.h"

#include <windows.h>

#include <stdexcept>
#include <string>

// A failure the run reports and ends on: exit status 1.
class ProbeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A platform call that failed, as the run's error: "WHAT (0x80004005 E_FAIL)".
inline void ThrowIfFailed(HRESULT result, const std::string& what)
{
    if (FAILED(result)) {
        throw ProbeError(what + " (" + ResultNames::Code(result) + ")");
    }
}

// A command line the probe cannot act on; the message says what is wrong:
// exit status 2, and nothing runs.
class ProbeUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
