// Text of any origin as the tools show it: UTF-8 as it is, every byte that
// is not part of a whole character as \xHH, and a quoted value that reads
// back as the one value it was.
#include "TextEncoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

struct Shown {
    const char* name;
    std::string text;
    std::string printable;
    std::string quoted;
};

class TextEncodingTest : public testing::TestWithParam<Shown> {};

TEST_P(TextEncodingTest, PrintableAndQuoted)
{
    EXPECT_EQ(TextEncoding::Printable(GetParam().text), GetParam().printable);
    EXPECT_EQ(TextEncoding::Quoted(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextEncodingTest,
    testing::Values(Shown{"Scripts", "Cam\xC3\xA9ra \xD0\xA2\xD0\xB0\xD0\xBC\xD0\xB0\xD1\x80\xD0\xBE",
                          "Cam\xC3\xA9ra \xD0\xA2\xD0\xB0\xD0\xBC\xD0\xB0\xD1\x80\xD0\xBE",
                          "\"Cam\xC3\xA9ra \xD0\xA2\xD0\xB0\xD0\xBC\xD0\xB0\xD1\x80\xD0\xBE\""},
                    Shown{"CjkAndEmoji", "\xE5\x8D\xA1 \xF0\x9F\x93\xB7", "\xE5\x8D\xA1 \xF0\x9F\x93\xB7",
                          "\"\xE5\x8D\xA1 \xF0\x9F\x93\xB7\""},
                    // A lead byte needs continuation bytes, not another lead.
                    Shown{"LeadBeforeLead", "\xC3\xC3", "\\xC3\\xC3", "\"\\xC3\\xC3\""},
                    Shown{"LeadBeforeCharacter", "\xC3\xC3\xA9", "\\xC3\xC3\xA9", "\"\\xC3\xC3\xA9\""},
                    Shown{"CutShortAtTheEnd", "a\xE2\x82", "a\\xE2\\x82", "\"a\\xE2\\x82\""},
                    Shown{"ContinuationAlone", "\xA9 alone", "\\xA9 alone", "\"\\xA9 alone\""},
                    Shown{"DoubleQuote", "a\"b", "a\"b", "\"a\\\"b\""},
                    Shown{"WindowsPath", "C:\\Program Files\\Host", "C:\\Program Files\\Host",
                          "\"C:\\Program Files\\Host\""},
                    Shown{"ControlCharacters", "two\nlines\x7F", "two\nlines\x7F", "\"two\\x0Alines\\x7F\""}));

TEST(TextEncodingCutTest, ALongValueIsCutShortWithItsLength)
{
    EXPECT_EQ(TextEncoding::Quoted("abcdef", 3), "\"abc...\" (6 bytes)");
    EXPECT_EQ(TextEncoding::Quoted("abc", 3), "\"abc\"");
}

} // namespace

// A path is shown whole, and past its limit cut in the middle, at whole
// characters, with its end, which tells two devices apart, kept.
TEST(TextEncodingTest, APathIsCutInTheMiddleKeepingItsEnd)
{
    const std::string short_ = "@device:sw:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Simulated Tamaro";
    EXPECT_EQ(TextEncoding::QuotedPath(short_), TextEncoding::Quoted(short_));
    const std::string start = "@device:pnp:\\\\?\\usb#vid_1234&pid_5678";
    const std::string long_ = start + std::string(300, 'x') + "\u00e9\u00e9\u00e9 \u041a\u0430\u0440\u0442\u0430 2";
    const std::string shown = TextEncoding::QuotedPath(long_);
    EXPECT_EQ(shown.rfind("\"" + start, 0), 0u) << shown;
    EXPECT_THAT(shown,
                testing::EndsWith("\u041a\u0430\u0440\u0442\u0430 2\" (" + std::to_string(long_.size()) + " bytes)"));
    EXPECT_THAT(shown, testing::HasSubstr("..."));
    EXPECT_EQ(shown.find("\\x"), std::string::npos) << "no character cut in two: " << shown;
    EXPECT_LT(shown.size(), long_.size());
}
