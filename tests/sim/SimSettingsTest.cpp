// The one reader of how a simulated card is told to answer, which the probe's
// --sim-* options and a registered card's registry values go through: what it
// takes, and what it refuses with why.
#include "SimSettings.h"
#include "InputReaders.h"
#include "SimulatedCard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using testing::HasSubstr;

namespace {

// Gives SimSettings the text a user would give and checks both what it takes and what it refuses.
// The refusals are a table of rows, each a test name, a call and a piece of the expected message,
// and one parameterised test runs them all: the call must throw InputError. Two plain tests cover
// the accepting side. The first reads good text and looks at the stored fields, the second passes
// the settings to a SimulatedCard with ApplyTo and looks at what a caller of the card then gets.
struct Refused {
    const char* name;
    std::function<void(SimSettings&)> read;
    const char* why; // in the message
};

class SimSettingsRefusalTest : public testing::TestWithParam<Refused> {};

TEST_P(SimSettingsRefusalTest, SaysWhatItCannotTakeUp)
{
    SimSettings settings;
    try {
        GetParam().read(settings);
        ADD_FAILURE() << "taken up";
    } catch (const InputError& e) {
        EXPECT_THAT(e.what(), HasSubstr(GetParam().why));
    }
    // Nothing of a refused setting is kept.
    EXPECT_FALSE(settings.status || settings.rate);
    EXPECT_TRUE(settings.results.empty() && settings.silent.empty() && settings.withheld.empty());
    for (const std::optional<long>& control : settings.controls) {
        EXPECT_FALSE(control);
    }
}

// Has static storage, so the LongName lambda can use it without a capture and still convert to the
// row's function. That row matches only the first eight letters of the echoed name, and so does
// not fix how much of a long name the message repeats.
const std::string kLong(300, 'x');

INSTANTIATE_TEST_SUITE_P(
    Settings, SimSettingsRefusalTest,
    testing::Values(
        Refused{"RateWithUnit", [](SimSettings& s) { s.ReadRate("25fps"); }, "\"25fps\" is not a number"},
        Refused{"RateOfLetters", [](SimSettings& s) { s.ReadRate("abc"); }, "\"abc\" is not a number"},
        Refused{"RateEmpty", [](SimSettings& s) { s.ReadRate(""); }, "\"\" is not a number"},
        Refused{"RateInfinite", [](SimSettings& s) { s.ReadRate("1e400"); }, "\"1e400\" is not a finite number"},
        Refused{"RateZero", [](SimSettings& s) { s.ReadRate("0"); },
                "\"0\" is not a rate a card runs at: above 0, up to 1000 frames a second"},
        Refused{"RateNegative", [](SimSettings& s) { s.ReadRate("-25"); }, "\"-25\" is not a rate a card runs at"},
        Refused{"RatePastTheHighest", [](SimSettings& s) { s.ReadRate("1000.5"); },
                "\"1000.5\" is not a rate a card runs at"},
        Refused{"RateOfNoCard", [](SimSettings& s) { s.ReadRate("1e30"); }, "\"1e30\" is not a rate a card runs at"},
        Refused{"UnknownMethod", [](SimSettings& s) { s.ReadFailure("SetGopLength"); },
                "no driver method \"SetGopLength\"; one of QueryInterface, SetRate,"},
        Refused{"UnknownResultName", [](SimSettings& s) { s.ReadFailure("SetGopSize=E_BROKEN"); },
                "\"E_BROKEN\" is not a number"},
        Refused{"EmptyResult", [](SimSettings& s) { s.ReadFailure("SetGopSize="); }, "\"\" is not a number"},
        Refused{"ResultTooLarge", [](SimSettings& s) { s.ReadFailure("GetRate=0x100000000"); }, "is out of range"},
        Refused{"PlaceholderFailed", [](SimSettings& s) { s.ReadFailure("Unused7"); }, "no driver method \"Unused7\""},
        Refused{"SilentSetter", [](SimSettings& s) { s.ReadSilent("SetRate"); },
                "SetRate writes no value; one of GetRate, GetParam2, GetParam1, GetParam3"},
        Refused{"SilentQueryInterface", [](SimSettings& s) { s.ReadSilent("QueryInterface"); },
                "QueryInterface cannot be silenced"},
        Refused{"SilentAddRef", [](SimSettings& s) { s.ReadSilent("addref"); }, "addref cannot be silenced"},
        Refused{"SilentRelease", [](SimSettings& s) { s.ReadSilent("Release"); }, "Release cannot be silenced"},
        Refused{"WithoutTheFilter", [](SimSettings& s) { s.ReadWithout("filter"); },
                "no interface \"filter\"; control or encoder"},
        Refused{"StatusOfWords", [](SimSettings& s) { s.ReadStatus("ok"); }, "\"ok\" is not a number"},
        Refused{"StatusHalfANumber", [](SimSettings& s) { s.ReadStatus("1x"); }, "\"1x\" is not a number"},
        Refused{"TwoParameters", [](SimSettings& s) { s.ReadParams("1,2"); }, "is not three numbers A,B,C"},
        Refused{"ParameterPastTheRange", [](SimSettings& s) { s.ReadParam(1, "99999999999"); }, "is out of range"},
        Refused{"LongName", [](SimSettings& s) { s.ReadFailure(kLong); }, "no driver method \"xxxxxxxx"},
        Refused{"ControlPastItsRange", [](SimSettings& s) { s.ReadControl(SimControl::Hue, "181"); },
                "\"181\" is outside Hue's range, -180 to 180"},
        Refused{"ControlBelowItsRange", [](SimSettings& s) { s.TakeControl(SimControl::Contrast, -1); },
                "\"-1\" is outside Contrast's range, 0 to 200"},
        Refused{"ControlOfWords", [](SimSettings& s) { s.ReadControl(SimControl::Brightness, "bright"); },
                "\"bright\" is not a number"}),
    [](const testing::TestParamInfo<Refused>& info) { return info.param.name; });

TEST(SimSettingsTest, TakesNamesAndNumbersAsTheOptionsDo)
{
    SimSettings settings;
    settings.ReadStatus("S_FALSE");
    settings.ReadRate("12.5");
    settings.ReadParams("5,-3,120");
    // Index 1 is the middle of the three, counted from 0. Read after ReadParams, it replaces the
    // -3 and leaves the 5 and the 120 alone.
    settings.ReadParam(1, "2147483647");
    // With no "=" and result, the method is set to fail with E_FAIL.
    settings.ReadFailure("setgopsize");
    settings.ReadFailure("ApplyFormat=e_notimpl");
    // 2147483648 is 0x80000000, too large for a signed 32-bit number but taken as the bits of an
    // HRESULT, which makes it a negative one.
    settings.ReadFailure("GetStatus=2147483648");
    settings.ReadSilent("getparam2");
    settings.ReadWithout("Control");
    settings.ReadWithout("ENCODER");

    EXPECT_EQ(settings.status, S_FALSE);
    EXPECT_EQ(settings.rate, 12.5);
    // Stops the test here if a value is missing, since the lines below dereference all three.
    ASSERT_TRUE(settings.params[0] && settings.params[1] && settings.params[2]);
    EXPECT_EQ(*settings.params[0], 5);
    EXPECT_EQ(*settings.params[1], 2147483647);
    EXPECT_EQ(*settings.params[2], 120);
    using Result = std::pair<DriverMethod, HRESULT>;
    // Failures are kept in the order they were read, so the comparison fails if they are sorted or
    // regrouped.
    EXPECT_EQ(settings.results, (std::vector<Result>{{DriverMethod::SetGopSize, E_FAIL},
                                                     {DriverMethod::ApplyFormat, E_NOTIMPL},
                                                     {DriverMethod::GetStatus, static_cast<HRESULT>(0x80000000u)}}));
    EXPECT_EQ(settings.silent, std::vector<DriverMethod>{DriverMethod::GetParam2});
    EXPECT_EQ(settings.withheld, (std::vector<DriverInterface>{DriverInterface::Control, DriverInterface::Encoder}));
}

TEST(SimSettingsTest, ACardGivenSettingsAnswersByThem)
{
    SimSettings settings;
    settings.ReadStatus("1");
    settings.ReadRate("50");
    settings.ReadParam(2, "-9");
    settings.ReadFailure("SetParam1=E_ACCESSDENIED");
    settings.ReadSilent("GetParam2");
    settings.ReadWithout("encoder");
    settings.ReadControl(SimControl::Saturation, "0");
    settings.TakeControl(SimControl::Brightness, -128);
    SimulatedCard card;
    settings.ApplyTo(card);
    EXPECT_EQ(card.PictureControls()[SimControl::Saturation], 0);
    EXPECT_EQ(card.PictureControls()[SimControl::Brightness], -128);
    EXPECT_EQ(card.PictureControls()[SimControl::Hue], 0) << "the rest as they were";
    EXPECT_FALSE(card.FollowsStandard()) << "a card given a rate keeps it";
    EXPECT_EQ(card.Rate(), 50.0);
    EXPECT_EQ(card.Param(2), -9);

    auto control = ComPtr<ICaptureCardControl>::Query(card.Filter());
    ASSERT_TRUE(control);
    EXPECT_EQ(control->GetStatus(), S_FALSE);
    EXPECT_EQ(control->SetParam1(4), static_cast<HRESULT>(0x80070005u));
    int value = 77;
    EXPECT_EQ(control->GetParam2(&value), S_OK);
    EXPECT_EQ(value, 77);
    EXPECT_FALSE(ComPtr<ICaptureCardEncoder>::Query(card.Filter()));

    SimulatedCard follower;
    SimSettings{}.ApplyTo(follower);
    EXPECT_TRUE(follower.FollowsStandard()) << "without a rate, the standard's";
}

} // namespace
