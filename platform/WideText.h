// Text between the UTF-16 of the Windows API and a code page of 8-bit text:
// UTF-8 (CP_UTF8) for what the tools print and read, the ANSI code page
// (CP_ACP) where the host's framework compares and shows names.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// The text in the code page; whole, where asked, says whether every
// character had a form there (never asked of CP_UTF8, which has one for
// each).
inline std::string NarrowText(std::wstring_view text, UINT codePage, bool* whole = nullptr)
{
    BOOL lost = FALSE;
    BOOL* lostFlag = whole && codePage != CP_UTF8 ? &lost : nullptr;
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, lostFlag);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), length, narrow.data(), size, nullptr, nullptr);
    if (whole) {
        *whole = !lost;
    }
    return narrow;
}

inline std::wstring WideText(std::string_view text, UINT codePage)
{
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), size);
    return wide;
}
