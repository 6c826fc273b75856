#include "CallText.h"

#include "CardIdentifiers.h"
#include "ResultNames.h"

#include <charconv>
#include <cstdio>
#include <iterator>

std::string CallText::Text(int value) { return std::to_string(value); }

std::string CallText::Text(DWORD value) { return std::to_string(value); }

std::string CallText::Text(double value)
{
    char text[32];
    const auto end = std::to_chars(std::begin(text), std::end(text), value).ptr;
    return std::string(text, end);
}

std::string CallText::Text(const GUID& value)
{
    struct Named {
        const GUID& guid;
        const char* name;
    };
    static const Named names[] = {
        {kCardRgb32, "MEDIASUBTYPE_RGB32"},
        {kCardMp4s, "MEDIASUBTYPE_MP4S"},
        {kCardControlIid, "ICaptureCardControl"},
        {kCardEncoderIid, "ICaptureCardEncoder"},
    };
    for (const auto& named : names) {
        if (named.guid == value) {
            return named.name;
        }
    }
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(value.Data1), value.Data2, value.Data3, value.Data4[0], value.Data4[1],
                  value.Data4[2], value.Data4[3], value.Data4[4], value.Data4[5], value.Data4[6], value.Data4[7]);
    return text;
}

std::string CallText::Text(const DriverValue& value)
{
    return std::visit([](const auto& held) { return Text(held); }, value);
}

std::string CallText::Result(HRESULT result)
{
    return result == S_OK ? std::string() : " -> " + ResultNames::Named(result);
}
