#include "TraceLog.h"

#include "RegistryKey.h"
#include "TamaroTrace.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>

namespace {

std::wstring RegistryPath()
{
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kTraceKey, 0, KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS) {
        return {};
    }
    wchar_t path[MAX_PATH] = {};
    // One character is held back from the zeroed buffer, so the text ends even if the stored value
    // has no terminator. Data over 518 bytes fails the query and counts as no path set.
    DWORD size = sizeof path - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key.Get(), kLogFileValue, nullptr, &type, reinterpret_cast<BYTE*>(path), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};
    }
    return path;
}

// The default's folder, made where it is missing.
std::wstring DefaultPath()
{
    wchar_t folder[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
    // A length of MAX_PATH or more means the folder did not fit and the buffer is not usable; the
    // current directory then serves, as when the variable is missing.
    const std::wstring base = length > 0 && length < MAX_PATH ? std::wstring(folder) : L".";
    CreateDirectoryW((base + L"\\Tamaro").c_str(), nullptr);
    return base + L"\\Tamaro\\trace.log";
}

HANDLE OpenForAppending(const std::wstring& path)
{
    // Sharing for deletion lets another process rename the log while this handle is open.
    return CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// One lock for every process that writes the file: named after its path,
// which a mutex's name may not hold as it is.
HANDLE LockOf(const std::wstring& path)
{
    // A backslash after the Local prefix is not allowed in a mutex name, and lower case gives one
    // lock for a path spelled in different cases.
    std::wstring name = L"Local\\TamaroTraceLog ";
    for (const wchar_t c : path) {
        name += c == L'\\' ? L'/' : static_cast<wchar_t>(towlower(c));
    }
    return CreateMutexW(nullptr, FALSE, name.c_str());
}

void NoteOnce(const std::wstring& path, DWORD error)
{
    static std::atomic<bool> noted{false};
    if (!noted.exchange(true)) {
        const std::wstring text =
            L"Tamaro trace: cannot write " + path + L" (error " + std::to_wstring(error) + L"); calls go on untraced\n";
        OutputDebugStringW(text.c_str());
    }
}

// The line appended, the file rolled over first where it would pass its
// size; false where it cannot be written, or cannot be rolled over.
bool Append(const std::wstring& path, const std::string& line)
{
    HANDLE file = OpenForAppending(path);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) &&
        static_cast<unsigned long long>(size.QuadPart) + line.size() > kTraceLogMostBytes && size.QuadPart > 0) {
        CloseHandle(file);
        // Where the older log cannot be replaced (a program holds it open),
        // the line is lost rather than the log let grow past its size.
        if (!MoveFileExW(path.c_str(), (path + L".1").c_str(), MOVEFILE_REPLACE_EXISTING)) {
            return false;
        }
        file = OpenForAppending(path);
        if (file == INVALID_HANDLE_VALUE) {
            return false;
        }
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == line.size();
}

} // namespace

// The lock's name is built from path_, so path_ must stay declared before lock_ in the class.
TraceLog::TraceLog() : path_(Path()), lock_(LockOf(path_)) {}

TraceLog::~TraceLog()
{
    if (lock_) {
        CloseHandle(lock_);
    }
}

std::wstring TraceLog::Path()
{
    const std::wstring set = RegistryPath();
    return set.empty() ? DefaultPath() : set;
}

void TraceLog::Write(const std::string& text) const
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu:%lu] ", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, GetCurrentProcessId(), GetCurrentThreadId());
    if (lock_) {
        // The wait is bounded, so a process that hangs while holding the mutex delays a traced
        // call by five seconds at most.
        WaitForSingleObject(lock_, 5000);
    }
    if (!Append(path_, stamp + text + "\r\n")) {
        NoteOnce(path_, GetLastError());
    }
    if (lock_) {
        ReleaseMutex(lock_);
    }
}
