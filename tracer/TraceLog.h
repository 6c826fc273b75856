// The tracing device's log: one line for each call and each heading, stamped
// with the local time, the process and the thread, and written whole under a
// lock that every process tracing to the same file shares, so that lines
// never interleave. A log that cannot be written never fails a call: the
// line is lost, and the failure is said once, to the debugger's output.
#pragma once

#include <string>

class TraceLog {
public:
    // The path set in the registry, or %LOCALAPPDATA%\Tamaro\trace.log.
    static std::wstring Path();
    // "2026-12-25 06:40:01.123 [pid:tid] text", appended.
    static void Write(const std::string& text);
};
