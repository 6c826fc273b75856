/*
 * Both conversions pass CP_UTF8, so the system's ANSI code page plays no part.
 */
#include "TextEncoding.h"

#include "WideText.h"

std::string TextEncoding::Utf8(std::wstring_view text) { return NarrowText(text, CP_UTF8); }

std::wstring TextEncoding::Wide(std::string_view text) { return WideText(text, CP_UTF8); }
