#include "InputReaders.h"

#include "ResultNames.h"
#include "TextEncoding.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

// Only A to Z are folded, whatever the locale; other bytes, those of UTF-8 letters too, must match
// exactly.
bool InputReaders::SameName(std::string_view a, std::string_view b)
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

// The whole text as a number of the base: its value, or that it is a number
// past what a long long holds, or nothing.
struct Number {
    std::optional<long long> value;
    bool past = false;
};

Number Whole(std::string_view text, int base)
{
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || at != end || error == std::errc::invalid_argument) {
        return {};
    }
    if (error == std::errc::result_out_of_range) {
        return {std::nullopt, true};
    }
    return {value};
}

// The number read, or why there is none: the text is no number, or the
// number is out of the range, which the message gives.
long long Checked(const std::string& text, const Number& number, long long lowest, long long highest)
{
    if (!number.value && !number.past) {
        throw InputError(TextEncoding::Quoted(text, TextEncoding::kShownBytes) + " is not a number");
    }
    if (number.past || *number.value < lowest || *number.value > highest) {
        // A number as long as a screen is shown cut short, with its length.
        const std::string shown =
            text.size() <= TextEncoding::kShownBytes ? text : TextEncoding::Quoted(text, TextEncoding::kShownBytes);
        throw InputError(shown + " is out of range (" + std::to_string(lowest) + " to " + std::to_string(highest) +
                         ")");
    }
    return *number.value;
}

} // namespace

long long InputReaders::ReadInteger(const std::string& text, long long lowest, long long highest)
{
    return Checked(text, Whole(text, 10), lowest, highest);
}

int InputReaders::ReadInt32(const std::string& text)
{
    return static_cast<int>(
        ReadInteger(text, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

double InputReaders::ReadReal(const std::string& text)
{
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || at != end || error == std::errc::invalid_argument) {
        throw InputError(TextEncoding::Quoted(text, TextEncoding::kShownBytes) + " is not a number");
    }
    // from_chars also reads "inf" and "nan" without an error, so the value itself must be checked.
    if (error == std::errc::result_out_of_range || !std::isfinite(value)) {
        throw InputError(TextEncoding::Quoted(text, TextEncoding::kShownBytes) + " is not a finite number");
    }
    return value;
}

HRESULT InputReaders::ReadResult(const std::string& text)
{
    if (const std::optional<HRESULT> named = ResultNames::Of(text)) {
        return *named;
    }
    const bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
    // Hex digits alone after the 0x: no sign.
    const std::string_view digits = std::string_view(text).substr(hex ? 2 : 0);
    const long long value =
        Checked(text, hex && (digits.empty() || digits.front() == '-') ? Number{} : Whole(digits, hex ? 16 : 10),
                std::numeric_limits<std::int32_t>::min(), 0xFFFFFFFFLL);
    return static_cast<HRESULT>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}
