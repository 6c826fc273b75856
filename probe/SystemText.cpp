#include "SystemText.h"

#include "TextEncoding.h"

std::string SystemText(HRESULT result)
{
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::wstring found = length > 0 && text ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!found.empty() && (found.back() == L'\n' || found.back() == L'\r' || found.back() == L' ')) {
        found.pop_back();
    }
    return TextEncoding::OneLine(TextEncoding::Utf8(found));
}
