// The host's general library: the registry reader and the in-place formatter.
#include "KCGenRegistry.h"
#include "RegistryTest.h"
#include "TestRegistry.h"
#include "kstringutil.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads values through KCGenRegistry::GetDWORD that TestRegistry has written under one shared key,
// and runs kstringutil::formatinplace over a table of strings. A read gives the stored number only
// when the value is a DWORD; otherwise the caller's default comes back. Because the tests share
// the key, what one writes must be gone before the next: the fixture removes GopSize, and a test
// that writes another value removes it itself. Keeping reads is a switch of the reader as a whole,
// so it is turned off again after use.
TEST_F(RegistryTest, AbsentValueYieldsTheDefault)
{
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 10), 10ul);
}

TEST_F(RegistryTest, StoredDwordIsReadBackWhateverItsValue)
{
    // The extremes show that no stored number doubles as a sign for "absent": a stored 0 comes
    // back as 0, not as the default 10.
    for (DWORD value : {DWORD{0}, DWORD{25}, DWORD{0xFFFFFFFF}}) {
        TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", value);
        EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 10), value);
    }
}

TEST_F(RegistryTest, ValueOfAnotherTypeYieldsTheDefault)
{
    // The text "25" is not parsed into a number.
    TestRegistry::SetString(HKEY_LOCAL_MACHINE, kKey, "GopSize", "25");
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 10), 10ul);
}

TEST_F(RegistryTest, KeyAndNameCompareWithoutCaseButNotAcrossKeys)
{
    TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 30);
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, "SOFTWARE\\kavrel\\common\\tamaro davuvuri", "gopsize", 10),
              30ul);
    // A key whose path is only the beginning of the stored one is a different key, so its default
    // comes back.
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, "Software\\Kavrel\\Common\\Tamaro", "GopSize", 10), 10ul);
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "VideoQuality", 85), 85ul);
}

TEST_F(RegistryTest, DeletedValueYieldsTheDefaultAgain)
{
    TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 30);
    TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "GopSize");
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 10), 10ul);
}

// What a tool is shown of each read: the value returned, and what was there.
TEST_F(RegistryTest, KeptReadsSayWhatEachReadFound)
{
    // Made before keeping is switched on, so it must not turn up in the first TakeReads().
    KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 10);
    KCGenRegistry::KeepReads(true);
    EXPECT_TRUE(KCGenRegistry::TakeReads().empty()) << "nothing from before";

    TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 25);
    TestRegistry::SetString(HKEY_LOCAL_MACHINE, kKey, "VideoQuality", "70");
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 10), 25ul);
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "VideoQuality", 85), 85ul);
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "Absent", 7), 7ul);
    // Taken before keeping is switched off, and as a copy that the checks below can use after the
    // registry has changed.
    std::vector<KCGenRegistryRead> reads = KCGenRegistry::TakeReads();
    KCGenRegistry::KeepReads(false);
    // The fixture's TearDown removes only GopSize.
    TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "VideoQuality");

    using Found = KCGenRegistryRead::Found;
    // Each entry gives the name, the value returned, what was found, and the type and size of a
    // value that did not fit. "70" takes 3 bytes with its terminating null, and its read still
    // returned the default 85.
    ExpectReads(reads, {
                           {"GopSize", 25, Found::Value, 0, 0},
                           {"VideoQuality", 85, Found::OtherValue, REG_SZ, 3},
                           {"Absent", 7, Found::NoValue, 0, 0},
                       });
    EXPECT_EQ(reads[0].key, kKey);

    KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 10);
    EXPECT_TRUE(KCGenRegistry::TakeReads().empty()) << "kept only while asked";
}

struct FormatCase {
    const char* text;
    const char* argument;
    const char* expected;
};

class FormatInPlaceTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatInPlaceTest, ReplacesTheFirstPlaceholderAsPlainText)
{
    std::string text = GetParam().text;
    // The function changes the string it is given and returns that same pointer, not a copy.
    EXPECT_EQ(kstringutil::formatinplace(&text, GetParam().argument), &text);
    EXPECT_EQ(text, GetParam().expected);
}

// Only the first %s counts, and %d or %n stay as they are. The inserted text is not scanned again:
// "[%s]" with "%s%n" gives "[%s%n]".
INSTANTIATE_TEST_SUITE_P(Cases, FormatInPlaceTest,
                         testing::Values(FormatCase{"Software\\Kavrel\\Common\\%s", "Tamaro Davuvuri",
                                                    "Software\\Kavrel\\Common\\Tamaro Davuvuri"},
                                         FormatCase{"no placeholder", "x", "no placeholder"},
                                         FormatCase{"%s and %s", "one", "one and %s"},
                                         FormatCase{"%d %n %s", "x", "%d %n x"}, FormatCase{"[%s]", "%s%n", "[%s%n]"},
                                         FormatCase{"%s", "", ""}));

} // namespace
