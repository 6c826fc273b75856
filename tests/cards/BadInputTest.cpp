// What the plug-in does with what a host or a driver can hand it that no one
// should: each row says it and holds it.
#include "CallText.h"
#include "CardFixture.h"

#include <gmock/gmock.h>

#include <climits>
#include <functional>

using testing::ElementsAreArray;

namespace {

// One row of the table. The card step runs before the configuration exists and may be null for a
// card that behaves. The host step is called unconditionally, so each row must set it.
struct BadInput {
    const char* name;
    int code;
    std::function<void(SimulatedCard&)> card;                    // how the driver misbehaves
    std::function<std::string(KCTamaTamaroConfiguration&)> host; // what the host does; what it gets back
    std::string result;
    // The complete, ordered list of calls that must reach the card. An empty list means that none
    // may.
    Calls calls;
};

class BadInputTest : public CardTest, public testing::WithParamInterface<BadInput> {};

TEST_P(BadInputTest, IsHandledAsStated)
{
    const BadInput& c = GetParam();
    // The misbehaviour must be in place before Configure, so that rows refusing an interface
    // already affect how the configuration gets its interfaces.
    if (c.card) {
        c.card(device.card);
    }
    auto* configuration = Configure(c.code);
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(c.host(*configuration), c.result);
    // Checked after the host step has run, since that step makes the calls. ElementsAreArray
    // compares order and length, so an extra call fails the row as a missing one does.
    EXPECT_THAT(CardCalls(), ElementsAreArray(c.calls));
}

std::function<std::string(KCTamaTamaroConfiguration&)> Apply(const KCVsVideoSettings& record)
{
    // The record is captured by value because the row calls this long after the argument, often a
    // temporary, has gone.
    return [record](KCTamaTamaroConfiguration& configuration) {
        configuration.SetVideoSettings(record);
        return "";
    };
}

std::function<std::string(KCTamaTamaroConfiguration&)> DeviceString(const std::string& text)
{
    return [text](KCTamaTamaroConfiguration& configuration) {
        configuration.SetDeviceString(text);
        return "";
    };
}

// Everything the host reads, in one line.
std::string ReadBack(KCTamaTamaroConfiguration& configuration)
{
    // Each read is its own statement because the calls are logged in order, and the operands of
    // one long expression could be evaluated in another. The log then shows GetStatus, GetRate for
    // the frame rate, GetRate again for the microseconds, and the three GetParam calls.
    const bool ok = configuration.IsDeviceOk();
    const double rate = configuration.GetFrameRate();
    const auto micros = configuration.GetMicrosPerFrame();
    const std::string text = configuration.GetVideoSettings().deviceString;
    // The microseconds follow from the rate: 1000000 / 29.97 is 33366.7, reported as 33367. A rate
    // of -1 gives 0.
    return std::string(ok ? "ok" : "not ok") + ", " + CallText::Text(rate) + " fps, " + std::to_string(micros) +
           " us, \"" + text + "\"";
}

// Applies the record, then reads everything back.
std::function<std::string(KCTamaTamaroConfiguration&)> ApplyAndReadBack(const KCVsVideoSettings& record)
{
    return [record](KCTamaTamaroConfiguration& configuration) {
        configuration.SetVideoSettings(record);
        return ReadBack(configuration);
    };
}

// All three parameters are expected to be sent even when the text holds fewer numbers; those not
// read go out as 0.
Calls Params(int first, int second, int third)
{
    return {"control.SetParam1(" + std::to_string(first) + ")", "control.SetParam2(" + std::to_string(second) + ")",
            "control.SetParam3(" + std::to_string(third) + ")"};
}

// Reading back from a card that writes nothing: the plug-in's own starting values.
const Calls kReadBackNothingCalls = {"control.GetStatus()",     "control.GetRate() = -1",  "control.GetRate() = -1",
                                     "control.GetParam1() = 0", "control.GetParam2() = 0", "control.GetParam3() = 0"};

// A failing getter still writes its value, so the row using this expects 29.97 fps and "0 0 0"
// next to "not ok".
void FailEverything(SimulatedCard& card)
{
    // Starts at 1, so the method numbered 0 keeps its normal result. The row expects calls on the
    // control interface, which the configuration must therefore still obtain.
    for (std::size_t i = 1; i < kDriverMethodCount; ++i) {
        card.SetResult(static_cast<DriverMethod>(i), E_FAIL);
    }
}

void WriteNothing(SimulatedCard& card)
{
    // Only getters that hand back a value are silenced. They still succeed, and GetStatus is left
    // alone, so the card reads as "ok" while every value is the caller's own.
    for (DriverMethod method :
         {DriverMethod::GetRate, DriverMethod::GetParam1, DriverMethod::GetParam2, DriverMethod::GetParam3}) {
        card.Silence(method);
    }
}

// The device-string rows share one rule: reading stops at the first number that cannot be taken,
// and the rest stay 0. "99999999999999999999999 5 6" is clamped to INT_MAX and the 5 and 6 are
// dropped, giving INT_MAX, 0, 0. "1 \xFF2 3" gives 1, 0, 0. The NulByte row passes the length 6
// explicitly, as the literal would otherwise end after the 1.
INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInputTest,
    testing::Values(
        // Settings records with codes no card has.
        // Only standard 2 reports 29.97 whatever the card says.
        BadInput{"StandardOutOfRange",
                 4,
                 [](SimulatedCard& card) { card.SetRate(25.0); },
                 [](auto& c) {
                     // With a standard that is neither 1 nor 2, only the first SetStandard is
                     // expected; the rows with a known standard expect a second one after the
                     // subtype.
                     c.SetVideoSettings(Record(INT_MIN, 0, false));
                     return CallText::Text(c.GetFrameRate());
                 },
                 "25",
                 {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_RGB32)",
                  "control.SetFrameSize(0, 0, 0)", "control.ApplyFormat(0, 0)", "control.GetRate() = 25"}},
        BadInput{"FrameSizeOutOfRangeUnderStandardTwo",
                 4,
                 nullptr,
                 Apply(Record(2, INT_MAX, false)),
                 "",
                 {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_RGB32)", "control.SetStandard(1, 0)",
                  "control.SetFrameSize(4, 0, 0)", "control.ApplyFormat(0, 0)"}},
        BadInput{"NegativeFrameSize",
                 3,
                 nullptr,
                 Apply(Record(1, -7, false)),
                 "",
                 {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_RGB32)", "control.SetStandard(0, 0)",
                  "control.SetFrameSize(0, 0, 0)", "control.ApplyFormat(0, 0)"}},
        // Device strings.
        BadInput{"HugeNumber", 3, nullptr, DeviceString("99999999999999999999999 5 6"), "", Params(INT_MAX, 0, 0)},
        BadInput{"HugeNegativeNumber", 4, nullptr, DeviceString("-99999999999999999999 5 6"), "",
                 Params(INT_MIN, 0, 0)},
        BadInput{"NulByte", 3, nullptr, DeviceString(std::string("1\0 2 3", 6)), "", Params(1, 0, 0)},
        BadInput{"MegabyteOfValues", 4, nullptr, DeviceString([] {
                     std::string text;
                     // Two characters a turn up to 1048576 make 524288 sevens, of which only the
                     // first three may reach the card.
                     while (text.size() < (1u << 20)) {
                         text += "7 ";
                     }
                     return text;
                 }()),
                 "", Params(7, 7, 7)},
        BadInput{"MegabyteOfSpaceFirst", 3, nullptr, DeviceString(std::string(1u << 20, ' ') + "1 2 3"), "",
                 Params(1, 2, 3)},
        BadInput{"MegabyteOfDigits", 4, nullptr, DeviceString(std::string(1u << 20, '1')), "", Params(INT_MAX, 0, 0)},
        BadInput{"NonAsciiFirst", 3, nullptr, DeviceString("\xC3\xA9 1 2"), "", Params(0, 0, 0)},
        BadInput{"NonAsciiLater", 4, nullptr,
                 DeviceString("1 \xFF"
                              "2 3"),
                 "", Params(1, 0, 0)},
        // Drivers.
        BadInput{"FilterWithNeitherInterface",
                 4,
                 [](SimulatedCard& card) {
                     // With no interface to ask, the text read back is the "1 2 3" of the applied
                     // record. Where the card can be asked, its parameters are reported instead,
                     // as the "0 0 0" of the later rows shows.
                     card.Withhold(DriverInterface::Control);
                     card.Withhold(DriverInterface::Encoder);
                 },
                 ApplyAndReadBack(Record(2, 3, true, "1 2 3")),
                 "not ok, -1 fps, 0 us, \"1 2 3\"",
                 {}},
        BadInput{"FilterScribblesAndFails",
                 4,
                 [](SimulatedCard& card) {
                     // The empty call list holds the configuration to the result of
                     // QueryInterface, whatever the refused call left in the out pointer.
                     card.SetResult(DriverMethod::QueryInterface, E_NOINTERFACE);
                     card.ScribbleOnRefusal();
                 },
                 ApplyAndReadBack(Record(1, 0, true)),
                 "not ok, -1 fps, 0 us, \"\"",
                 {}},
        BadInput{"CardFailsEverything",
                 4,
                 FailEverything,
                 ApplyAndReadBack(Record(1, 3, true, "1 2 3")),
                 "not ok, 29.97 fps, 33367 us, \"0 0 0\"",
                 {"control.SetStandard(0, 0) -> 0x80004005 E_FAIL",
                  "control.SetSubtype(MEDIASUBTYPE_MP4S) -> 0x80004005 E_FAIL",
                  "control.SetStandard(0, 0) -> 0x80004005 E_FAIL",
                  "control.SetFrameSize(1, 0, 0) -> 0x80004005 E_FAIL",
                  "control.GetRate() = 29.97 -> 0x80004005 E_FAIL", "control.ApplyFormat(0, 0) -> 0x80004005 E_FAIL",
                  "control.SetParam1(1) -> 0x80004005 E_FAIL", "control.SetParam2(2) -> 0x80004005 E_FAIL",
                  "control.SetParam3(3) -> 0x80004005 E_FAIL", "control.GetStatus() -> 0x80004005 E_FAIL",
                  "control.GetRate() = 29.97 -> 0x80004005 E_FAIL", "control.GetRate() = 29.97 -> 0x80004005 E_FAIL",
                  "control.GetParam1() = 0 -> 0x80004005 E_FAIL", "control.GetParam2() = 0 -> 0x80004005 E_FAIL",
                  "control.GetParam3() = 0 -> 0x80004005 E_FAIL"}},
        BadInput{"CardWritesNothing", 4, WriteNothing, ApplyAndReadBack(Record(1, 3, false, "1 2 3")),
                 "ok, -1 fps, 0 us, \"0 0 0\"",
                 [] {
                     // GetRate shows 0 here but -1 when read back, because a silent card leaves
                     // the caller's variable as it was and the two callers start from different
                     // values. Frame-size code 3 asks for the rate in order to double it, but no
                     // SetRate is expected after a rate of 0.
                     Calls calls = {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_RGB32)",
                                    "control.SetStandard(0, 0)", "control.SetFrameSize(1, 0, 0)",
                                    "control.GetRate() = 0",     "control.ApplyFormat(0, 0)",
                                    "control.SetParam1(1)",      "control.SetParam2(2)",
                                    "control.SetParam3(3)"};
                     // The reading back comes after the whole record has been applied, so its
                     // calls go at the end.
                     calls.insert(calls.end(), kReadBackNothingCalls.begin(), kReadBackNothingCalls.end());
                     return calls;
                 }()}),
    [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

} // namespace
