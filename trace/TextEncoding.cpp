#include "TextEncoding.h"

#include <cstdio>

namespace {

// The length of the whole UTF-8 character at the start of the text, or 0.
std::size_t CharacterAt(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The text must not be empty; both callers make sure of it.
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
        // Continuation bytes cannot lead, C0 and C1 could only start overlong forms, and F5 and up
        // lie past the last code point.
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2 82 AC
    // gives 0x2, then 0x82, then 0x20AC.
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

std::string Escaped(unsigned char byte)
{
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", byte);
    return text;
}

} // namespace

std::string TextEncoding::Printable(std::string_view text)
{
    std::string shown;
    while (!text.empty()) {
        const std::size_t length = CharacterAt(text);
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

std::string TextEncoding::Quoted(std::string_view text, std::size_t most)
{
    std::string quoted = "\"";
    std::size_t at = 0;
    // The limit counts bytes of the input, not of the output, and is checked only between
    // characters: with 64, a three-byte character at 63 is still copied whole.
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
    if (at < text.size()) {
        return quoted + "...\" (" + std::to_string(text.size()) + " bytes)";
    }
    return quoted + '"';
}

std::string TextEncoding::QuotedPath(std::string_view text)
{
    if (text.size() <= kShownPathBytes) {
        return Quoted(text);
    }
    // Its start and end, at whole characters: the end of a device's path or
    // a file's is what tells two apart.
    std::size_t end = text.size() - kShownPathBytes / 2;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        ++end;
    }
    const std::string start = Quoted(text.substr(0, kShownPathBytes / 2), kShownPathBytes / 2);
    const std::string last = Quoted(text.substr(end));
    return start.substr(0, start.size() - 1) + "..." + last.substr(1) + " (" + std::to_string(text.size()) + " bytes)";
}

std::string TextEncoding::OneLine(std::string_view text)
{
    std::string line;
    // Going byte by byte is enough, since bytes from 0x80 up are by now parts of whole characters
    // and pass unchanged.
    for (const char c : Printable(text)) {
        const auto byte = static_cast<unsigned char>(c);
        line += byte < 0x20 || byte == 0x7F ? Escaped(byte) : std::string(1, c);
    }
    return line;
}
