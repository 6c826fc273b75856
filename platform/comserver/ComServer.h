// What each of our in-process COM servers (TamaroSimCard.dll,
// TamaroTrace.dll) has alike: its own file, learned as it loads, COM for
// its registration functions, and a class identifier as the registry writes
// it. ComServer.cpp holds the DLL's entry point.
#pragma once

#include <objbase.h>

#include <string>

// The server's own file, as classes register it; empty where its name does
// not fit.
std::wstring ServerPath();

// COM for a registration, as its caller may or may not have started it.
struct ComForRegistration {
    ComForRegistration() : result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComForRegistration()
    {
        if (SUCCEEDED(result)) {
            CoUninitialize();
        }
    }
    ComForRegistration(const ComForRegistration&) = delete;
    ComForRegistration& operator=(const ComForRegistration&) = delete;
    HRESULT result;
};

// "{6B1E2F40-3C7D-4E2A-9F51-2D8B7A10C301}"
inline std::wstring GuidText(const GUID& guid)
{
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}
