/*
 * Turns driver values and results into the text of a trace line, and GUID text back into a GUID.
 * Each kind of value has its own Text overload, and the one for a DriverValue picks among them by
 * the type held. ReadGuid checks its result through Text, and both use one table of names, so
 * reading and writing stay in step.
 */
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
    // The shortest form of a double needs at most 24 characters, as -1.7976931348623157e+308 does,
    // so the buffer cannot run out.
    char text[32];
    const auto end = std::to_chars(std::begin(text), std::end(text), value).ptr;
    return std::string(text, end);
}

namespace {

// The card's identifiers, by the names the trace gives them.
struct NamedGuid {
    const GUID& guid;
    const char* name;
};
const NamedGuid kNamedGuids[] = {
    {kCardRgb32, "MEDIASUBTYPE_RGB32"},
    {kCardMp4s, "MEDIASUBTYPE_MP4S"},
    {kCardControlIid, "ICaptureCardControl"},
    {kCardEncoderIid, "ICaptureCardEncoder"},
};

} // namespace

std::optional<GUID> CallText::ReadGuid(const std::string& text)
{
    for (const NamedGuid& named : kNamedGuids) {
        if (text == named.name) {
            return named.guid;
        }
    }
    unsigned long data1 = 0;
    unsigned int data2 = 0;
    unsigned int data3 = 0;
    unsigned int data4[8] = {};
    // The scan is lenient: it also takes lower case, short fields and any text after the last
    // digits.
    if (std::sscanf(text.c_str(), "{%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &data1, &data2, &data3, &data4[0],
                    &data4[1], &data4[2], &data4[3], &data4[4], &data4[5], &data4[6], &data4[7]) != 11) {
        return std::nullopt;
    }
    GUID guid{static_cast<DWORD>(data1), static_cast<WORD>(data2), static_cast<WORD>(data3), {}};
    for (std::size_t i = 0; i < 8; ++i) {
        guid.Data4[i] = static_cast<unsigned char>(data4[i]);
    }
    // Only Text's own spelling passes. {E436EB7E-524F-11CE-9F53-0020AF0BA770} scans, but is
    // refused because Text writes that GUID as MEDIASUBTYPE_RGB32.
    return Text(guid) == text ? std::optional<GUID>(guid) : std::nullopt;
}

std::string CallText::Text(const GUID& value)
{
    for (const auto& named : kNamedGuids) {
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
    // Compared with S_OK rather than tested for success, so that S_FALSE is written out too.
    return result == S_OK ? std::string() : " -> " + ResultNames::Named(result);
}
