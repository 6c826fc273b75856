// What ends a probe run, and the exit status RunProbe gives it.
#pragma once

#include <stdexcept>

// A failure the run reports and ends on: exit status 1.
class ProbeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A command line the probe cannot act on; the message says what is wrong:
// exit status 2, and nothing runs.
class ProbeUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
