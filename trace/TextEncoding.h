// Text of any origin as the tools show it: UTF-8 kept, what is not UTF-8 or
// not printable escaped, on one line where it must stay there, and the
// system's UTF-16 turned into the UTF-8 the tools work in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class TextEncoding {
public:
    // Its UTF-8 as it is, each byte that is not part of a whole UTF-8
    // character as \xHH.
    static std::string Printable(std::string_view text);
    // In double quotes, printable, with its quotes escaped and control
    // characters as \xHH, so that it stays on its line; a backslash stays as
    // it is, as it stands in a Windows path. Past most bytes it is cut short,
    // and its length said: "abc..." (70000 bytes).
    static std::string Quoted(std::string_view text, std::size_t most = std::string_view::npos);
    // A path, as Quoted, whole up to kShownPathBytes; past them cut in the
    // middle, its start and its end kept: "@device:sw:{...}...\Card 2"
    // (300 bytes).
    static std::string QuotedPath(std::string_view text);
    static constexpr std::size_t kShownPathBytes = 192;
    // A message on one line: printable, control characters as \xHH.
    static std::string OneLine(std::string_view text);
    // How long a quoted value people typed may run in a message.
    static constexpr std::size_t kShownBytes = 64;

#ifdef _WIN32
    // Between the system's UTF-16 and UTF-8 (TextEncodingWin32.cpp).
    static std::string Utf8(std::wstring_view text);
    static std::wstring Wide(std::string_view text);
#endif
};
