// TamaroTrace.dll: a video capture device that stands in front of a real one
// and writes every call through the cards' private interfaces to a log, as
// it happens, while the program sees the real device. These are the DLL's
// own exports, which tamaro-probe calls to set one up and to remove it; each
// needs the rights to write HKEY_LOCAL_MACHINE, as registering a device does.
#pragma once

#include <windows.h>

// The device of the friendly name or path traced by a new device listed as
// listedAs, in the video capture category. VFW_E_NOT_FOUND: no such device;
// E_INVALIDARG: it is a tracing device itself; HRESULT_FROM_WIN32
// (ERROR_ALREADY_EXISTS): it is traced already; E_ACCESSDENIED: the
// registry may not be written.
using TamaTraceDeviceFunction = HRESULT(WINAPI*)(LPCWSTR device, LPCWSTR listedAs);
// The tracing device of the device, as it was given, gone with everything it
// wrote; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) where it is not traced.
using TamaUntraceDeviceFunction = HRESULT(WINAPI*)(LPCWSTR device);

// The log's path, as every tracing device of this user writes it: the
// registry's, or the default; the buffer holds size characters.
using TamaTraceLogPathFunction = HRESULT(WINAPI*)(LPWSTR path, DWORD size);

inline constexpr const char* kTraceDeviceExport = "TamaTraceDevice";
inline constexpr const char* kTraceLogPathExport = "TamaTraceLogPath";
inline constexpr const char* kUntraceDeviceExport = "TamaUntraceDevice";
inline constexpr const wchar_t* kTracerFileName = L"TamaroTrace.dll";

// Where a user sets the log's path: HKEY_CURRENT_USER\kTraceKey, LogFile.
inline constexpr const wchar_t* kTraceKey = L"Software\\Tamaro Trace";
inline constexpr const wchar_t* kLogFileValue = L"LogFile";
// A log past this size is renamed NAME.1, replacing the older one, and a new
// one begun.
inline constexpr unsigned long long kTraceLogMostBytes = 4ull << 20;
