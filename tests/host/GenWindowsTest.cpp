// The host's registry reader on the real registry, which holds what the
// host's stand-in cannot: values of any type and size, and absent keys.
#include "RegistryTest.h"

namespace {

TEST_F(RegistryTest, ValueOfAnotherSizeYieldsTheDefault)
{
    // A DWORD value too short to be one.
    const unsigned short two = 25;
    TestRegistry::Set(HKEY_LOCAL_MACHINE, kKey, "GopSize", REG_DWORD, &two, sizeof two);
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 10), 10ul);
    const DWORD four = 25;
    TestRegistry::Set(HKEY_LOCAL_MACHINE, kKey, "GopSize", REG_BINARY, &four, sizeof four);
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 10), 10ul);
    const unsigned long long eight = 25;
    TestRegistry::Set(HKEY_LOCAL_MACHINE, kKey, "GopSize", REG_QWORD, &eight, sizeof eight);
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 10), 10ul);
    const DWORD big = 0x19000000;
    TestRegistry::Set(HKEY_LOCAL_MACHINE, kKey, "GopSize", REG_DWORD_BIG_ENDIAN, &big, sizeof big);
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 10), 10ul);
}

// What a tool is shown of a key that is not there and of values of another
// size.
TEST_F(RegistryTest, KeptReadsSayWhatTheRealRegistryHeld)
{
    KCGenRegistry::KeepReads(true);
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, "Software\\Kavrel\\Common\\No Such Card", "GopSize", 3), 3ul);
    const unsigned short two = 25;
    TestRegistry::Set(HKEY_LOCAL_MACHINE, kKey, "GopSize", REG_DWORD, &two, sizeof two);
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 10), 10ul);
    const unsigned long long eight = 25;
    TestRegistry::Set(HKEY_LOCAL_MACHINE, kKey, "GopSize", REG_QWORD, &eight, sizeof eight);
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 10), 10ul);
    const std::vector<KCGenRegistryRead> reads = KCGenRegistry::TakeReads();
    KCGenRegistry::KeepReads(false);

    using Found = KCGenRegistryRead::Found;
    ExpectReads(reads, {
                           {"GopSize", 3, Found::NoKey, 0, 0},
                           {"GopSize", 10, Found::OtherValue, REG_DWORD, 2},
                           {"GopSize", 10, Found::OtherValue, REG_QWORD, 8},
                       });
}

} // namespace
