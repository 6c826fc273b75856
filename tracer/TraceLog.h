// The tracing device's log: one line for each call and each heading, stamped
// with the local time, the process and the thread, and written whole under a
// lock that every process tracing to the same file shares, so that lines
// never interleave. A log that cannot be written never fails a call: the
// line is lost, and the failure is said once, to the debugger's output.
#pragma once

#include <string>

//
// One is made for each tracing filter: its path is read, its folder made and
// its lock opened once, not at every call.
class TraceLog {
public:
    TraceLog();
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    // The path set in the registry, or %LOCALAPPDATA%\Tamaro\trace.log.
    static std::wstring Path();
    // "2026-12-25 06:40:01.123 [pid:tid] text", appended.
    void Write(const std::string& text) const;

private:
    std::wstring path_;
    void* lock_; // the mutex every process writing the path shares; null if none
};
