// What both cards' configurations do alike: status, frame rate, device
// parameters, and a filter that offers no control interface.
#include "CardFixture.h"
#include "KCTamaCardKinds.h"

#include <gmock/gmock.h>

#include <climits>
#include <cmath>
#include <locale>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// "Tamaro", "Davuvuri": the card's --card word, capitalised.
std::string CardName(const testing::TestParamInfo<int>& info)
{
    std::string word = KCTamaCardOf(info.param)->word;
    // This needs a lower-case ASCII first letter: 't' is 116, and 116 - 97 + 65 gives 84, 'T'.
    word[0] = static_cast<char>(word[0] - 'a' + 'A');
    return word;
}

// Builds the source by hand because Configure would clear the record and lose the QueryInterface
// lines compared below. A second configuration object would add queries to that list.
TEST_P(EitherCardTest, ConfigurationAsksForItsInterfacesOnceAndGivesThemBackEncoderFirst)
{
    const bool davuvuri = GetParam() == kDavuvuriCard.typeCode;
    source = NewSource(GetParam());
    EXPECT_EQ(source->typeCode, GetParam());
    EXPECT_EQ(source->GetConfiguration(), nullptr) << "no filter yet";
    source->AddSourceFilter(nullptr);
    KCVsSourceConfiguration* configuration = source->GetConfiguration();
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(source->GetConfiguration(), configuration);
    EXPECT_EQ(device.Outstanding(), davuvuri ? 3u : 2u) << "the filter and each interface";

    // The releases are recorded while the source is destroyed, so this comes before the lists are
    // read. The filter's own reference counts in Outstanding but has no line in them.
    source.reset();
    if (davuvuri) {
        EXPECT_THAT(CardCalls(), ElementsAre("filter.QueryInterface(ICaptureCardControl)",
                                             "filter.QueryInterface(ICaptureCardEncoder)", "encoder.Release()",
                                             "control.Release()"));
    } else {
        EXPECT_THAT(CardCalls(), ElementsAre("filter.QueryInterface(ICaptureCardControl)", "control.Release()"));
    }
}

// The test is equality with S_OK, not SUCCEEDED: S_FALSE and 2 are success codes to that macro,
// and both must still count as not OK.
TEST_P(EitherCardTest, DeviceIsOkExactlyWhenTheStatusIsSOk)
{
    auto* configuration = Configure();
    const struct {
        HRESULT status;
        bool ok;
    } cases[] = {
        {S_OK, true}, {S_FALSE, false}, {2, false}, {E_FAIL, false}, {static_cast<HRESULT>(0x80000000u), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        device.card.SetResult(DriverMethod::GetStatus, c.status);
        device.recorder.Clear();
        EXPECT_EQ(configuration->IsDeviceOk(), c.ok);
        EXPECT_EQ(CardCalls().size(), 1u);
    }
}

TEST_P(EitherCardTest, FrameRateIsTheCardsUnderStandardOne)
{
    auto* configuration = Configure();
    device.card.SetRate(25.0);
    EXPECT_EQ(configuration->GetFrameRate(), 25.0);
    EXPECT_THAT(CardCalls(), ElementsAre("control.GetRate() = 25"));

    // A silenced GetRate leaves the caller's variable as it was, so -1 is the configuration's own
    // starting value, and the 25 from the first call is not kept.
    device.card.Silence(DriverMethod::GetRate);
    EXPECT_EQ(configuration->GetFrameRate(), -1.0);
}

TEST_P(EitherCardTest, FrameRateIsFixedUnderStandardTwoButTheCardIsStillAsked)
{
    auto* configuration = Configure();
    configuration->SetVideoSettings(Record(2, 0, false));
    device.card.SetRate(50.0);
    EXPECT_EQ(configuration->GetFrameRate(), 29.97);

    device.card.SetResult(DriverMethod::GetRate, E_FAIL);
    device.card.Silence(DriverMethod::GetRate);
    device.recorder.Clear();
    EXPECT_EQ(configuration->GetFrameRate(), 29.97);
    EXPECT_THAT(CardCalls(), ElementsAre("control.GetRate() = -1 -> 0x80004005 E_FAIL"));
    // 1,000,000 / 29.97 is about 33366.7, so 33367 shows that the result is rounded; cutting it
    // off would give 33366.
    EXPECT_EQ(configuration->GetMicrosPerFrame(), 33367);
}

// The record's own "1 2 3" must not show up: GetVideoSettings takes the device string from the
// card's three parameters and the other fields from the record. Three times INT_MIN gives the
// longest text, 3 x 11 characters and two spaces, 35 in all.
TEST_P(EitherCardTest, DeviceStringIsWrittenFromTheCardsParameters)
{
    auto* configuration = Configure();
    configuration->SetVideoSettings(Record(2, 3, false, "1 2 3"));
    const struct {
        int values[3];
        const char* text;
    } cases[] = {{{5, -3, 120}, "5 -3 120"},
                 {{0, 0, 0}, "0 0 0"},
                 {{INT_MIN, INT_MAX, -1}, "-2147483648 2147483647 -1"},
                 {{INT_MIN, INT_MIN, INT_MIN}, "-2147483648 -2147483648 -2147483648"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (std::size_t i = 0; i < 3; ++i) {
            device.card.SetParam(i, c.values[i]);
        }
        device.recorder.Clear();
        const KCVsVideoSettings settings = configuration->GetVideoSettings();
        EXPECT_EQ(settings.deviceString, c.text);
        EXPECT_EQ(settings.standard, 2);
        EXPECT_EQ(settings.frameSize, 3);
        EXPECT_FALSE(settings.compressed);
        EXPECT_THAT(CardCalls(), ElementsAre("control.GetParam1() = " + std::to_string(c.values[0]),
                                             "control.GetParam2() = " + std::to_string(c.values[1]),
                                             "control.GetParam3() = " + std::to_string(c.values[2])));

        // What was written reads back to the same values.
        device.recorder.Clear();
        configuration->SetDeviceString(settings.deviceString);
        EXPECT_THAT(CardCalls(), ElementsAre("control.SetParam1(" + std::to_string(c.values[0]) + ")",
                                             "control.SetParam2(" + std::to_string(c.values[1]) + ")",
                                             "control.SetParam3(" + std::to_string(c.values[2]) + ")"));
    }
}

TEST_P(EitherCardTest, SettingsBeforeAnyRecordAreTheDefaultRecordsWithZerosFromASilentCard)
{
    auto* configuration = Configure();
    // With 9 in the card, a "0" in first place has to be the configuration's starting value,
    // because the silenced getters write nothing.
    device.card.SetParam(0, 9);
    for (DriverMethod get : {DriverMethod::GetParam1, DriverMethod::GetParam2, DriverMethod::GetParam3}) {
        device.card.Silence(get);
    }
    const KCVsVideoSettings defaults;
    const KCVsVideoSettings settings = configuration->GetVideoSettings();
    EXPECT_EQ(settings.standard, defaults.standard);
    EXPECT_EQ(settings.frameSize, defaults.frameSize);
    EXPECT_EQ(settings.compressed, defaults.compressed);
    EXPECT_EQ(settings.deviceString, "0 0 0");
}

struct DeviceStringCase {
    const char* text;
    int first, second, third;
};

// The parameter is a tuple of type code and text case, so this derives from CardTest and not from
// EitherCardTest, whose parameter is the code alone.
class DeviceStringTest : public CardTest, public testing::WithParamInterface<std::tuple<int, DeviceStringCase>> {};

// All three setters are called however early the reading stops. A value not reached is sent as 0,
// so a short text overwrites what the card held.
TEST_P(DeviceStringTest, SendsAllThreeValuesAsFarAsTheTextReads)
{
    const auto& [code, c] = GetParam();
    Configure(code)->SetDeviceString(c.text);
    EXPECT_THAT(CardCalls(), ElementsAre("control.SetParam1(" + std::to_string(c.first) + ")",
                                         "control.SetParam2(" + std::to_string(c.second) + ")",
                                         "control.SetParam3(" + std::to_string(c.third) + ")"));
}

// Two cards by thirteen texts make 26 tests. Reading does not resume after a bad value: "1 x 3"
// gives 1 0 0, not 1 0 3, and "1.5 2 3" reads 1, then fails on ".5". Leading zeros stay decimal,
// so 007 is 7.
INSTANTIATE_TEST_SUITE_P(
    Texts, DeviceStringTest,
    testing::Combine(testing::Values(kTamaroCard.typeCode, kDavuvuriCard.typeCode),
                     testing::Values(DeviceStringCase{"5 -3 120", 5, -3, 120}, DeviceStringCase{"7", 7, 0, 0},
                                     DeviceStringCase{"1 x 3", 1, 0, 0}, DeviceStringCase{"1.5 2 3", 1, 0, 0},
                                     DeviceStringCase{" \t4\n  5\t\t6\r\n and more", 4, 5, 6},
                                     DeviceStringCase{"   ", 0, 0, 0}, DeviceStringCase{"x 1 2", 0, 0, 0},
                                     DeviceStringCase{"+5 -0 007", 5, 0, 7}, DeviceStringCase{"1 2 3 4", 1, 2, 3},
                                     DeviceStringCase{"-2147483648 2147483647 1", INT_MIN, INT_MAX, 1},
                                     // Out of range: the nearest bound, and the reading stops.
                                     DeviceStringCase{"2147483648 1 1", INT_MAX, 0, 0},
                                     DeviceStringCase{"99999999999999999999 1 1", INT_MAX, 0, 0},
                                     DeviceStringCase{"1 -2147483649 1", 1, INT_MIN, 0})));

TEST_P(EitherCardTest, EmptyDeviceStringSendsNothing)
{
    Configure()->SetDeviceString("");
    EXPECT_THAT(CardCalls(), IsEmpty());
}

// A host may switch the global locale to one that groups digits; the device
// string must still read and write the plain form.
struct GroupingPunctuation : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    // The character with value 3 asks for groups of three digits, repeated: under this facet
    // 1234567 would print as 1,234,567.
    std::string do_grouping() const override { return "\3"; }
};

TEST_P(EitherCardTest, DeviceStringIgnoresTheHostsGlobalLocale)
{
    auto* configuration = Configure();
    // The locale owns the facet and deletes it, so there is no matching delete. The previous
    // locale is kept because the setting holds for the whole process.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new GroupingPunctuation));
    // Read plainly, the comma ends the first number: 1 is sent and the rest become 0. A reader
    // that followed the global locale would send 1234, 5 and 6.
    configuration->SetDeviceString("1,234 5 6");
    // Set after SetDeviceString, which has just stored 1 in this parameter.
    device.card.SetParam(0, 1234567);
    const std::string written = configuration->GetVideoSettings().deviceString;
    std::locale::global(previous);

    EXPECT_THAT(CardCalls(),
                ElementsAre("control.SetParam1(1)", "control.SetParam2(0)", "control.SetParam3(0)",
                            "control.GetParam1() = 1234567", "control.GetParam2() = 0", "control.GetParam3() = 0"));
    EXPECT_EQ(written, "1234567 0 0");
}

// A filter without the control interface: the configuration exists, answers
// from what it was given and calls nothing.
TEST_P(EitherCardTest, WithoutControlNothingIsCalled)
{
    device.card.Withhold(DriverInterface::Control);
    auto* configuration = Configure();
    ASSERT_NE(configuration, nullptr);

    configuration->SetVideoSettings(Record(2, 0, true, "1 2 3"));
    configuration->SetDeviceString("4 5 6");
    EXPECT_FALSE(configuration->IsDeviceOk());
    const KCVsVideoSettings settings = configuration->GetVideoSettings();
    EXPECT_EQ(settings.standard, 2);
    EXPECT_TRUE(settings.compressed);
    // With no card to ask, the string comes from the record given to SetVideoSettings.
    // SetDeviceString does not alter that record, so "4 5 6" is not seen.
    EXPECT_EQ(settings.deviceString, "1 2 3");
    // Standard 2 does not give its fixed 29.97 here, since the missing control interface outweighs
    // it. The rate of -1 then becomes 0 microseconds, not a negative time.
    EXPECT_EQ(configuration->GetFrameRate(), -1.0);
    EXPECT_EQ(configuration->GetMicrosPerFrame(), 0);
    EXPECT_FALSE(configuration->ApplyMediaSubtype());
    EXPECT_EQ(configuration->ApplyFrameSize(), E_POINTER);
    EXPECT_THAT(CardCalls(), IsEmpty());
}

// A filter that refuses the card's interfaces and scribbles on the
// out-pointer: nothing of what it wrote is ever released.
TEST_P(EitherCardTest, RefusedInterfacesAreNeverReleased)
{
    // Both settings must be in place before Configure, which triggers the queries.
    device.card.SetResult(DriverMethod::QueryInterface, E_FAIL);
    device.card.ScribbleOnRefusal();
    auto* configuration = Configure();
    EXPECT_FALSE(configuration->IsDeviceOk());
    configuration->SetVideoSettings(Record(1, 3, true, "1 2 3"));
    // Resetting here, not in TearDown, puts any release into the record that the next line checks.
    source.reset();
    EXPECT_THAT(CardCalls(), IsEmpty());
}

// Runs each EitherCardTest test of this file once per card, with names ending in /Tamaro or
// /Davuvuri.
INSTANTIATE_TEST_SUITE_P(Cards, EitherCardTest, testing::Values(kTamaroCard.typeCode, kDavuvuriCard.typeCode),
                         CardName);

} // namespace
