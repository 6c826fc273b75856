/*
 * Turns the device string into the card's three integers and back, with no stream or locale. Read
 * zeroes its results first and then moves one pointer through the text, so it can stop early and
 * still leave three defined values. Write fills a stack buffer and assigns it once.
 */
#include "KCTamaDeviceString.h"

#include <charconv>
#include <iterator>
#include <limits>
#include <system_error>

namespace {

// What the classic locale calls white space.
bool IsClassicSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

void KCTamaDeviceString::Read(const std::string& text, Values& values)
{
    values[0] = values[1] = values[2] = 0;
    const char* at = text.data();
    const char* const end = at + text.size();
    for (int& value : values) {
        while (at != end && IsClassicSpace(*at)) {
            ++at;
        }
        // Extraction takes a plus sign, from_chars does not; a sign after it
        // is no number to either.
        const char* digits = at != end && *at == '+' ? at + 1 : at;
        // from_chars takes a minus itself, so without this test "+-5" would read as -5.
        if (digits != at && digits != end && *digits == '-') {
            return;
        }
        int read = 0;
        const auto [next, error] = std::from_chars(digits, end, read);
        if (error == std::errc::result_out_of_range) {
            // from_chars leaves its output alone on overflow, so the sign picks the bound:
            // 99999999999 gives 2147483647.
            value = *digits == '-' ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
            return;
        }
        if (error != std::errc()) {
            return;
        }
        value = read;
        at = next;
    }
}

void KCTamaDeviceString::Write(const Values& values, std::string& text)
{
    // "-2147483648 -2147483648 -2147483648" at the longest.
    char written[3 * (std::numeric_limits<int>::digits10 + 2) + 2];
    // The buffer holds 3 * (9 + 2) + 2 = 35 characters, exactly the longest text, so to_chars
    // cannot run out of room.
    char* end = written;
    for (int value : values) {
        if (end != written) {
            *end++ = ' ';
        }
        end = std::to_chars(end, std::end(written), value).ptr;
    }
    text.assign(written, end);
}
