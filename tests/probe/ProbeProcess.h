// tamaro-probe.exe as a program of its own, beside the tests: started, so
// that a test may work its windows as a user does, then finished: its exit
// status and what it wrote, in bytes.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

struct ProgramRun {
    int status; // -1 where it did not start
    std::string out;
    std::string err;
};

class ProbeProcess {
public:
    explicit ProbeProcess(const std::wstring& arguments)
    {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE outWrite = nullptr;
        HANDLE errWrite = nullptr;
        CreatePipe(&outRead_, &outWrite, &inherit, 0);
        CreatePipe(&errRead_, &errWrite, &inherit, 0);
        SetHandleInformation(outRead_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(errRead_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = outWrite;
        startup.hStdError = errWrite;
        std::wstring line = L"tamaro-probe.exe " + arguments;
        started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                  &process_) != FALSE;
        if (!started_) {
            ADD_FAILURE() << "tamaro-probe.exe does not start";
        }
        CloseHandle(outWrite);
        CloseHandle(errWrite);
    }
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;
    ~ProbeProcess()
    {
        CloseHandle(outRead_);
        CloseHandle(errRead_);
        if (started_) {
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }

    // Whether it ends within the time; what it writes meanwhile waits in
    // its pipes, so this is for a run that writes little.
    bool Ends(DWORD milliseconds) const
    {
        return started_ && WaitForSingleObject(process_.hProcess, milliseconds) == WAIT_OBJECT_0;
    }

    // What it wrote, once it ends. Standard error is short; standard output
    // is read to its end first.
    ProgramRun Finish()
    {
        ProgramRun run{-1, {}, {}};
        if (!started_) {
            return run;
        }
        run.out = Drain(outRead_);
        run.err = Drain(errRead_);
        WaitForSingleObject(process_.hProcess, INFINITE);
        DWORD status = 0;
        GetExitCodeProcess(process_.hProcess, &status);
        run.status = static_cast<int>(status);
        return run;
    }

private:
    static std::string Drain(HANDLE pipe)
    {
        std::string text;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            text.append(buffer, got);
        }
        return text;
    }

    HANDLE outRead_ = nullptr;
    HANDLE errRead_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
};

// The probe run to its end.
inline ProgramRun RunProgram(const std::wstring& arguments) { return ProbeProcess(arguments).Finish(); }
