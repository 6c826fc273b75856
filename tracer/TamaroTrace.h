// TamaroTrace.dll: a video capture device that stands in front of a real one
// and writes every call through the cards' private interfaces to a log, as
// it happens, while the program sees the real device. These are the DLL's
// own exports, which tamaro-probe calls to set one up and to remove it; each
// needs the rights to write HKEY_LOCAL_MACHINE, as registering a device does.
#pragma once

#include <windows.h>

// The device of the friendly name or path traced by a new device listed as
// listedAs, in the video capture category; where listedAs is null or empty,
// as the device's own name and " (traced)". The name it is listed under is
// written to listed, size characters, where listed is not null. It writes
// only keys of its own, marked as the tracer's. VFW_E_NOT_FOUND: no such
// device; E_INVALIDARG: it is a tracing device itself; HRESULT_FROM_WIN32
// (ERROR_ALREADY_EXISTS): it is traced already; HRESULT_FROM_WIN32
// (ERROR_DUP_NAME): a device has the name already, as the system's lookups
// compare names, whatever their case (the traced one's own among them);
// HRESULT_FROM_WIN32(ERROR_INVALID_NAME): the name holds a backslash or a
// control character, which a device's registration cannot keep as it is;
// E_ACCESSDENIED: the registry may not be written.
using TamaTraceDeviceFunction = HRESULT(WINAPI*)(LPCWSTR device, LPCWSTR listedAs, LPWSTR listed, DWORD size);
// The tracing device of the device, named by the traced device's name or
// path or by its own name, gone with everything it wrote, and nothing that
// does not carry its mark; HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) where no
// tracing device is named so.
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
