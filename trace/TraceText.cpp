/*
 * Turns the values of driver calls into text, and typed text back into numbers and HRESULTs. Text
 * has an overload per kind of value, and the one for DriverValue picks among them by what is held.
 * Result, Named, Code and ReadResult deal with HRESULTs, their names coming from the one table
 * kNames. Printable, Quoted and OneLine make foreign bytes fit to show, and the readers use Quoted
 * to name a bad value in the TraceTextError they throw.
 */
#include "TraceText.h"

#include "CardIdentifiers.h"

#ifdef _WIN32
#include "WideText.h"
#endif

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>

namespace {

// The common COM codes by name, for people who know them that way.
struct NamedCode {
    // Kept unsigned so that codes such as 0x80004005 can stand in the constexpr table without a
    // narrowing error; Name and ReadResult cast between it and HRESULT.
    DWORD code;
    const char* name;
};
// Searched from the top by Name and ReadResult, and listed in this order by Names.
constexpr NamedCode kNames[] = {
    {0x00000000, "S_OK"},
    {0x00000001, "S_FALSE"},
    {0x80004001, "E_NOTIMPL"},
    {0x80004002, "E_NOINTERFACE"},
    {0x80004003, "E_POINTER"},
    {0x80004004, "E_ABORT"},
    {0x80004005, "E_FAIL"},
    {0x8000FFFF, "E_UNEXPECTED"},
    {0x80070005, "E_ACCESSDENIED"},
    {0x80070006, "E_HANDLE"},
    {0x8007000E, "E_OUTOFMEMORY"},
    {0x80070057, "E_INVALIDARG"},
    // What COM answers when a device's filter cannot be made.
    {0x80040110, "CLASS_E_NOAGGREGATION"},
    {0x80040111, "CLASS_E_CLASSNOTAVAILABLE"},
    {0x80040154, "REGDB_E_CLASSNOTREG"},
    {0x800401F0, "CO_E_NOTINITIALIZED"},
};

} // namespace

std::string TraceText::Names()
{
    std::string names;
    for (const auto& named : kNames) {
        // An empty list so far means the first name, which gets no separator: "S_OK, S_FALSE,
        // ...".
        names += (names.empty() ? "" : ", ") + std::string(named.name);
    }
    return names;
}

std::string TraceText::Text(int value) { return std::to_string(value); }

std::string TraceText::Text(DWORD value) { return std::to_string(value); }

std::string TraceText::Text(double value)
{
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so 29.97 stays "29.97". That needs at most 24 characters. No null is written, hence the
    // string is built from the end pointer.
    const auto end = std::to_chars(std::begin(text), std::end(text), value).ptr;
    return std::string(text, end);
}

// A GUID the card interface uses is shown by name, any other in the registry's braced form.
std::string TraceText::Text(const GUID& value)
{
    struct Named {
        // A reference, so the table copies no GUID and relies on the constants living as long as
        // it does.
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
    // The braced form has 38 characters, and the null makes 39.
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(value.Data1), value.Data2, value.Data3, value.Data4[0], value.Data4[1],
                  value.Data4[2], value.Data4[3], value.Data4[4], value.Data4[5], value.Data4[6], value.Data4[7]);
    return text;
}

std::string TraceText::Text(const DriverValue& value)
{
    // The overload is chosen at compile time for each type the variant can hold, so a type added
    // to DriverValue must be one that a Text overload takes.
    return std::visit([](const auto& held) { return Text(held); }, value);
}

const char* TraceText::Name(HRESULT result)
{
    for (const NamedCode& named : kNames) {
        // Compared as unsigned, as the table holds the codes; a result not in the table gives
        // null, which Named checks for.
        if (named.code == static_cast<DWORD>(result)) {
            return named.name;
        }
    }
    return nullptr;
}

// Made to be appended to a call's text: plain success adds nothing, while S_FALSE, a success too,
// adds " -> 0x00000001 S_FALSE".
std::string TraceText::Result(HRESULT result) { return result == S_OK ? std::string() : " -> " + Named(result); }

std::string TraceText::Named(HRESULT result)
{
    const char* name = Name(result);
    // A code without a name stands alone, with no blank after it.
    return Code(result) + (name ? std::string(" ") + name : "");
}

std::string TraceText::Code(HRESULT result)
{
    char text[16];
    // Cast to DWORD first, so that a negative result is not widened to sixteen digits where
    // unsigned long has 64 bits.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<DWORD>(result)));
    return text;
}

const char* TraceText::RegistryTypeName(unsigned long type)
{
    switch (type) {
    case REG_NONE:
        return "REG_NONE";
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN:
        return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK:
        return "REG_LINK";
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ";
    case REG_QWORD:
        return "REG_QWORD";
    default:
        // No name for a type outside the list; the caller has to handle null.
        return nullptr;
    }
}

namespace {

// The length of the whole UTF-8 character at the start of the text, or 0.
std::size_t CharacterAt(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unchecked, so callers must pass at least one; Printable and Quoted do
    // so by their loop conditions.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t least = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = 0x10000;
    } else {
        // Refuses a continuation byte in the lead's place, and leads that could start only an
        // overlong form (C0, C1) or a point past the last one (F5 and up).
        return 0;
    }
    // A character cut off by the end of the text counts as not whole, so its bytes end up escaped.
    if (text.size() < length) {
        return 0;
    }
    // Takes the payload bits out of the lead; each further byte adds six. For C3 A9 the mask is
    // 0x1F, which leaves 0x3, and the second byte makes it 0xE9.
    std::uint32_t point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        point = (point << 6) | (byte(i) & 0x3F);
    }
    // Not overlong, not a surrogate, not past the last code point.
    return point >= least && (point < 0xD800 || point > 0xDFFF) && point <= 0x10FFFF ? length : 0;
}

// Takes the byte as unsigned, so that 0xFF gives \xFF and not a sign-extended number that would
// overrun the two digits.
std::string Escaped(unsigned char byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    return text;
}

} // namespace

std::string TraceText::Printable(std::string_view text)
{
    std::string shown;
    while (!text.empty()) {
        const std::size_t length = CharacterAt(text);
        // Only one byte is given up, so a good character right after a bad byte is still found.
        // Control characters are whole characters here and pass as they are.
        if (length == 0) {
            shown += Escaped(static_cast<unsigned char>(text.front()));
            text.remove_prefix(1);
        } else {
            shown.append(text.substr(0, length));
            text.remove_prefix(length);
        }
    }
    return shown;
}

std::string TraceText::Quoted(std::string_view text, std::size_t most)
{
    std::string quoted = "\"";
    std::size_t at = 0;
    // The limit is compared with the place in the input, before each character, so escapes do not
    // use it up and a character is never split.
    while (at < text.size() && at < most) {
        const std::string_view rest = text.substr(at);
        const std::size_t length = CharacterAt(rest);
        const auto byte = static_cast<unsigned char>(rest.front());
        if (length == 0 || byte < 0x20 || byte == 0x7F) {
            quoted += Escaped(byte);
            at += 1;
            continue;
        }
        if (byte == '"') {
            quoted += '\\';
        }
        quoted.append(rest.substr(0, length));
        at += length;
    }
    // Something is left only when the limit stopped the loop. The size told is that of the whole
    // text, not of the part left out.
    if (at < text.size()) {
        return quoted + "...\" (" + std::to_string(text.size()) + " bytes)";
    }
    return quoted + '"';
}

std::string TraceText::OneLine(std::string_view text)
{
    std::string line;
    // Printable has already dealt with broken UTF-8, so only control characters are left to
    // escape, such as a line feed, which becomes \x0A.
    for (const char c : Printable(text)) {
        const auto byte = static_cast<unsigned char>(c);
        line += byte < 0x20 || byte == 0x7F ? Escaped(byte) : std::string(1, c);
    }
    return line;
}

#ifdef _WIN32
std::string TraceText::Utf8(std::wstring_view text) { return NarrowText(text, CP_UTF8); }

std::wstring TraceText::Wide(std::string_view text) { return WideText(text, CP_UTF8); }
#endif

// Compares without regard to the case of ASCII letters alone and independently of the locale, so
// "e_fail" matches "E_FAIL" while accented letters must be the same bytes.
bool TraceText::SameName(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

namespace {

// The whole text as a number of the base, or nothing.
std::optional<long long> Whole(std::string_view text, int base)
{
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value, base);
    // The parse must reach the end of the text: "12 " and "0x10" in base 10 both stop early and
    // give nothing.
    if (text.empty() || at != end || error == std::errc::invalid_argument) {
        return std::nullopt;
    }
    // from_chars passes over all the digits even when the number is too big for a long long, so
    // this is told apart from text that is no number.
    if (error == std::errc::result_out_of_range) {
        throw TraceTextError(std::string(text) + " is out of range");
    }
    return value;
}

// The number read, or why there is none: the text is no number, or the
// number is out of the range.
long long Checked(const std::string& text, std::optional<long long> value, long long lowest, long long highest)
{
    if (!value) {
        throw TraceTextError(TraceText::Quoted(text, TraceText::kShownBytes) + " is not a number");
    }
    if (*value < lowest || *value > highest) {
        // The text has parsed as a number by now, so it is shown without quotes or escapes.
        throw TraceTextError(text + " is out of range (" + std::to_string(lowest) + " to " + std::to_string(highest) +
                             ")");
    }
    return *value;
}

} // namespace

// Both bounds are allowed values. Whole throws by itself for a number beyond long long, and
// Checked for one merely outside the bounds.
long long TraceText::ReadInteger(const std::string& text, long long lowest, long long highest)
{
    return Checked(text, Whole(text, 10), lowest, highest);
}

int TraceText::ReadInt32(const std::string& text)
{
    // The bounds make the cast lossless: 2147483648 is refused rather than wrapped to a negative
    // number.
    return static_cast<int>(
        ReadInteger(text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

double TraceText::ReadReal(const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || at != end || error == std::errc::invalid_argument) {
        throw TraceTextError(Quoted(text, kShownBytes) + " is not a number");
    }
    // The words "inf" and "nan" parse without an error, and only isfinite keeps them out; 1e999 is
    // caught by the error code.
    if (error == std::errc::result_out_of_range || !std::isfinite(value)) {
        throw TraceTextError(Quoted(text, kShownBytes) + " is not a finite number");
    }
    return value;
}

const char* TraceText::Article(unsigned long long count)
{
    // Read out, the count begins with its leading group: "eighty", "eleven
    // thousand", "eighteen million".
    while (count >= 1000) {
        count /= 1000;
    }
    // Only the leading group matters: 8, the eighties and the eight hundreds begin with "eight",
    // and 11 and 18 with a vowel too. 11000 is cut to 11 and takes "an", 110 takes "a".
    const bool eight = count == 8 || (count >= 80 && count < 90) || (count >= 800 && count < 900);
    return eight || count == 11 || count == 18 ? "an" : "a";
}

HRESULT TraceText::ReadResult(const std::string& text)
{
    // Names are tried first, in any case; what matches none is read as a number.
    for (const auto& named : kNames) {
        if (SameName(text, named.name)) {
            return static_cast<HRESULT>(named.code);
        }
    }
    // from_chars takes no 0x itself, so the prefix is found here and cut off below. It would take
    // a minus sign in hex, though, which is why "0x-5" is turned away before the parse.
    const bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
    // Hex digits alone after the 0x: no sign.
    const std::string_view digits = std::string_view(text).substr(hex ? 2 : 0);
    const long long value =
        Checked(text, hex && (digits.empty() || digits.front() == '-') ? std::nullopt : Whole(digits, hex ? 16 : 10),
                std::numeric_limits<std::int32_t>::min(), 0xFFFFFFFFLL);
    // Numbers from 0x80000000 up wrap to the negative HRESULT of the same 32 bits, so 2147500037
    // and -2147467259 both become E_FAIL.
    return static_cast<HRESULT>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}
