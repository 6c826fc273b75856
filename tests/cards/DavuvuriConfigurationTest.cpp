// The Davuvuri card: MPEG-4 output through the encoder with the registry's
// values, explicit frame sizes under standard 2, and the doubled frame rate.
#include "CallText.h"
#include "CardFixture.h"
#include "KCGenRegistry.h"
#include "KCTamaCardKinds.h"
#include "TestRegistry.h"

#include <gmock/gmock.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <utility>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

// Spelled out here instead of being taken from the plug-in, so that a changed key fails in
// NewReads.
const std::string kKey = "Software\\Kavrel\\Common\\Tamaro Davuvuri";

class DavuvuriTest : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        KCGenRegistry::KeepReads(true);
    }
    // Removing both values brings the next test back to the defaults, 10 for GopSize and 85 for
    // VideoQuality. The base comes last: it destroys the source and checks that the card has its
    // references back.
    void TearDown() override
    {
        KCGenRegistry::KeepReads(false);
        TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "GopSize");
        TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "VideoQuality");
        CardTest::TearDown();
    }

    // The configuration has read each registry value as often as given since
    // the last look.
    void ExpectNewReads(unsigned long gopSize, unsigned long quality)
    {
        EXPECT_EQ(NewReads(), std::make_pair(gopSize, quality)) << "GopSize and VideoQuality reads";
    }

    std::pair<unsigned long, unsigned long> NewReads()
    {
        std::pair<unsigned long, unsigned long> reads{0, 0};
        for (const KCGenRegistryRead& read : KCGenRegistry::TakeReads()) {
            EXPECT_EQ(read.key, kKey);
            reads.first += read.name == "GopSize" ? 1 : 0;
            reads.second += read.name == "VideoQuality" ? 1 : 0;
        }
        return reads;
    }

    // The configuration with the record stored and the card's record emptied,
    // ready for one step of the sequence.
    KCTamaTamaroConfiguration* Applied(const KCVsVideoSettings& record)
    {
        // A new source each time; the one before it is destroyed, while results set on the card
        // stay in force.
        auto* configuration = Configure(kDavuvuriCard.typeCode);
        configuration->SetVideoSettings(record);
        // SetVideoSettings already sends the whole record to the card and reads the registry for
        // compressed output. Both logs are emptied, so a test sees just the step it calls itself.
        device.recorder.Clear();
        NewReads();
        return configuration;
    }
};

TEST_F(DavuvuriTest, CompressedRecordReachesTheCardInItsFixedOrder)
{
    // VideoQuality is left unset, so the 85 below is the default next to a 12 from the registry.
    TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 12);
    Configure(kDavuvuriCard.typeCode)->SetVideoSettings(Record(2, 0, true, "5 -3 120"));
    // The whole sequence is pinned: the standard is sent twice with the subtype and the encoder
    // between, the format follows the frame size, and the three parameters come last. Configure is
    // used rather than Applied, which would have cleared these calls.
    EXPECT_THAT(CardCalls(),
                ElementsAre("control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_MP4S)",
                            "encoder.SetEncoding(1)", "encoder.SetGopSize(12)", "encoder.SetQuality(85)",
                            "control.SetStandard(1, 0)", "control.SetFrameSize(0, 0, 0)", "control.ApplyFormat(0, 0)",
                            "control.SetParam1(5)", "control.SetParam2(-3)", "control.SetParam3(120)"));
}

TEST_F(DavuvuriTest, UncompressedOutputIsRgb32AloneWithoutTheEncoder)
{
    auto* configuration = Applied(Record(2, 0, false));
    EXPECT_TRUE(configuration->ApplyMediaSubtype());
    EXPECT_THAT(CardCalls(), ElementsAre("control.SetSubtype(MEDIASUBTYPE_RGB32)"));
    ExpectNewReads(0, 0);
}

struct EncoderCase {
    const char* name;
    DriverMethod failing;
    HRESULT result;
    bool applied;
    Calls calls;
    unsigned long gopSizeReads;
    unsigned long qualityReads;
};

class EncoderSequenceTest : public DavuvuriTest, public testing::WithParamInterface<EncoderCase> {};

TEST_P(EncoderSequenceTest, StopsAtTheFirstFailure)
{
    // Set before Applied, so the record has already been applied once with this answer.
    // ApplyMediaSubtype must begin again at the subtype and not remember the earlier failure.
    device.card.SetResult(GetParam().failing, GetParam().result);
    auto* configuration = Applied(Record(1, 0, true));
    EXPECT_EQ(configuration->ApplyMediaSubtype(), GetParam().applied);
    EXPECT_THAT(CardCalls(), ElementsAreArray(GetParam().calls));
    // A value is read only once the encoder is about to be sent it.
    ExpectNewReads(GetParam().gopSizeReads, GetParam().qualityReads);
}

// Each step runs only if the one before succeeded, and a value is read just before it is sent:
// when SetGopSize fails, GopSize was read once and VideoQuality not at all. S_FALSE is a success
// code, so the last case goes through all four steps. No values are set in the registry, hence 10
// and 85.
INSTANTIATE_TEST_SUITE_P(
    Steps, EncoderSequenceTest,
    testing::Values(EncoderCase{"AllSucceed",
                                DriverMethod::SetQuality,
                                S_OK,
                                true,
                                {"control.SetSubtype(MEDIASUBTYPE_MP4S)", "encoder.SetEncoding(1)",
                                 "encoder.SetGopSize(10)", "encoder.SetQuality(85)"},
                                1,
                                1},
                    EncoderCase{"SubtypeFails",
                                DriverMethod::SetSubtype,
                                E_FAIL,
                                false,
                                {"control.SetSubtype(MEDIASUBTYPE_MP4S) -> 0x80004005 E_FAIL"},
                                0,
                                0},
                    EncoderCase{
                        "EncodingFails",
                        DriverMethod::SetEncoding,
                        E_FAIL,
                        false,
                        {"control.SetSubtype(MEDIASUBTYPE_MP4S)", "encoder.SetEncoding(1) -> 0x80004005 E_FAIL"},
                        0,
                        0},
                    EncoderCase{"GopSizeFails",
                                DriverMethod::SetGopSize,
                                E_NOTIMPL,
                                false,
                                {"control.SetSubtype(MEDIASUBTYPE_MP4S)", "encoder.SetEncoding(1)",
                                 "encoder.SetGopSize(10) -> 0x80004001 E_NOTIMPL"},
                                1,
                                0},
                    EncoderCase{"QualityFails",
                                DriverMethod::SetQuality,
                                E_FAIL,
                                false,
                                {"control.SetSubtype(MEDIASUBTYPE_MP4S)", "encoder.SetEncoding(1)",
                                 "encoder.SetGopSize(10)", "encoder.SetQuality(85) -> 0x80004005 E_FAIL"},
                                1,
                                1},
                    EncoderCase{"SubtypeFalseStillSucceeds",
                                DriverMethod::SetSubtype,
                                S_FALSE,
                                true,
                                {"control.SetSubtype(MEDIASUBTYPE_MP4S) -> 0x00000001 S_FALSE",
                                 "encoder.SetEncoding(1)", "encoder.SetGopSize(10)", "encoder.SetQuality(85)"},
                                1,
                                1}),
    [](const testing::TestParamInfo<EncoderCase>& info) { return info.param.name; });

TEST_F(DavuvuriTest, WithoutEncoderCompressedOutputIsMp4sAlone)
{
    device.card.Withhold(DriverInterface::Encoder);
    for (HRESULT result : {S_OK, E_FAIL}) {
        SCOPED_TRACE(result);
        device.card.SetResult(DriverMethod::SetSubtype, result);
        auto* configuration = Applied(Record(1, 0, true));
        // Without an encoder the subtype's result alone decides, and the registry values that
        // nothing would receive are not read.
        EXPECT_EQ(configuration->ApplyMediaSubtype(), SUCCEEDED(result));
        EXPECT_THAT(CardCalls(), ElementsAre("control.SetSubtype(MEDIASUBTYPE_MP4S)" + CallText::Result(result)));
        ExpectNewReads(0, 0);
    }
}

TEST_F(DavuvuriTest, RegistryValuesAreSentUnchangedAndReadAtEveryApplication)
{
    TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 25);
    // No clamping: the largest DWORD arrives as 4294967295, which also shows that it is not turned
    // into a signed -1.
    TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "VideoQuality", 0xFFFFFFFF);
    auto* configuration = Applied(Record(1, 0, true));
    EXPECT_TRUE(configuration->ApplyMediaSubtype());

    TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 30);
    // A value of the wrong type counts as missing: the text 60 is not converted, and the default
    // 85 is sent.
    TestRegistry::SetString(HKEY_LOCAL_MACHINE, kKey, "VideoQuality", "60");
    configuration->SetVideoSettings(Record(1, 0, true));

    // Keeps only the encoder's calls, since SetVideoSettings also sends the standard, the size and
    // the parameters through the control interface. The recorder is not cleared between the two
    // applications, so both are in the list.
    const Calls encoder = [this] {
        Calls calls;
        for (const auto& call : CardCalls()) {
            if (call.rfind("encoder.", 0) == 0) {
                calls.push_back(call);
            }
        }
        return calls;
    }();
    EXPECT_THAT(encoder,
                ElementsAre("encoder.SetEncoding(1)", "encoder.SetGopSize(25)", "encoder.SetQuality(4294967295)",
                            "encoder.SetEncoding(1)", "encoder.SetGopSize(30)", "encoder.SetQuality(85)"));
}

struct FrameSizeCase {
    int standard;
    bool compressed;
    int frameSize;
    const char* setFrameSize;
    // True where SetFullSizeRatio has to follow ApplyFormat: in this table only size 0,
    // uncompressed, under standard 2.
    bool ratio;
};

class FrameSizeTest : public DavuvuriTest, public testing::WithParamInterface<FrameSizeCase> {};

TEST_P(FrameSizeTest, SizeFollowsTheStandardAndOutput)
{
    const auto& c = GetParam();
    auto* configuration = Applied(Record(c.standard, c.frameSize, c.compressed));
    // Set after Applied, which for size 3 has already sent the card a doubled rate.
    device.card.SetRate(29.97);
    EXPECT_EQ(configuration->ApplyFrameSize(), S_OK);

    Calls expected = {std::string("control.SetFrameSize(") + c.setFrameSize + ")"};
    // Size 3 doubles the card's rate, 29.97 to 59.94, between the frame size and the format, in
    // each standard and output listed with it.
    if (c.frameSize == 3) {
        expected.insert(expected.end(), {"control.GetRate() = 29.97", "control.SetRate(59.94)"});
    }
    expected.push_back("control.ApplyFormat(0, 0)");
    if (c.ratio) {
        expected.push_back("control.SetFullSizeRatio(1000, 984)");
    }
    EXPECT_THAT(CardCalls(), ElementsAreArray(expected));
}

// Uncompressed output under standard 2 sends 4 with explicit dimensions for sizes 0 to 2, 1 for
// size 3, and 4, 0, 0 for sizes outside 0 to 3. The other rows send no dimensions and map sizes 0,
// 1, 2, 3 to 0, 2, 3, 1, with 0 for an unknown size. Standards 0 and 3 fall in with standard 1.
INSTANTIATE_TEST_SUITE_P(
    Settings, FrameSizeTest,
    testing::Values(FrameSizeCase{2, false, 0, "4, 704, 480", true}, FrameSizeCase{2, false, 1, "4, 352, 240", false},
                    FrameSizeCase{2, false, 2, "4, 176, 112", false}, FrameSizeCase{2, false, 3, "1, 0, 0", false},
                    FrameSizeCase{2, false, 4, "4, 0, 0", false}, FrameSizeCase{2, false, 7, "4, 0, 0", false},
                    FrameSizeCase{2, false, -1, "4, 0, 0", false}, FrameSizeCase{2, true, 0, "0, 0, 0", false},
                    FrameSizeCase{2, true, 1, "2, 0, 0", false}, FrameSizeCase{2, true, 3, "1, 0, 0", false},
                    FrameSizeCase{1, false, 0, "0, 0, 0", false}, FrameSizeCase{1, false, 2, "3, 0, 0", false},
                    FrameSizeCase{1, false, 3, "1, 0, 0", false}, FrameSizeCase{1, true, -1, "0, 0, 0", false},
                    FrameSizeCase{0, false, 1, "2, 0, 0", false}, FrameSizeCase{3, false, 4, "0, 0, 0", false}));

// The ratio's result counts only where the format succeeded: S_FALSE with E_NOTIMPL gives
// E_NOTIMPL, but E_NOTIMPL with E_FAIL stays E_NOTIMPL, the format's. A ratio of S_FALSE is passed
// on as it is, not turned into S_OK.
TEST_F(DavuvuriTest, FullSizeResultIsTheRatiosUnlessTheFormatFailed)
{
    const struct {
        HRESULT format;
        HRESULT ratio;
        HRESULT result;
    } cases[] = {{S_OK, S_OK, S_OK},       {S_OK, E_FAIL, E_FAIL}, {S_FALSE, E_NOTIMPL, E_NOTIMPL},
                 {S_OK, S_FALSE, S_FALSE}, {E_FAIL, S_OK, E_FAIL}, {E_NOTIMPL, E_FAIL, E_NOTIMPL}};
    auto* configuration = Applied(Record(2, 0, false));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.ratio);
        device.card.SetResult(DriverMethod::ApplyFormat, c.format);
        device.card.SetResult(DriverMethod::SetFullSizeRatio, c.ratio);
        EXPECT_EQ(configuration->ApplyFrameSize(), c.result);
    }
}

TEST_F(DavuvuriTest, OtherSizesGiveTheFormatsResult)
{
    device.card.SetResult(DriverMethod::ApplyFormat, E_FAIL);
    device.card.SetResult(DriverMethod::SetFrameSize, S_FALSE);
    // None of the three is an uncompressed size 0 under standard 2, so no ratio call follows whose
    // result could replace the format's. SetFrameSize's S_FALSE must not come back either.
    for (const auto& record : {Record(2, 1, false), Record(2, 0, true), Record(1, 3, false)}) {
        EXPECT_EQ(Applied(record)->ApplyFrameSize(), E_FAIL);
    }
}

TEST_F(DavuvuriTest, FrameRateStaysFixedUnderStandardTwoAfterDoubling)
{
    auto* configuration = Configure(kDavuvuriCard.typeCode);
    configuration->SetVideoSettings(Record(2, 3, false));
    // The exact comparison holds because doubling a double only changes its exponent, so 2 x 29.97
    // is the very value of the literal 59.94.
    EXPECT_EQ(device.card.Rate(), 59.94);
    EXPECT_EQ(configuration->GetFrameRate(), 29.97);
}

// Only a rate the card reports is doubled: a card that fails, writes nothing
// or reports a rate that is not positive and finite is left as it is.
struct RateCase {
    const char* name;
    double rate;
    HRESULT read;
    bool silent;
    const char* sent;
};

class RateDoublingTest : public DavuvuriTest, public testing::WithParamInterface<RateCase> {};

TEST_P(RateDoublingTest, SendsTwiceAReportedRate)
{
    const auto& c = GetParam();
    auto* configuration = Applied(Record(1, 3, false));
    device.card.SetRate(c.rate);
    device.card.SetResult(DriverMethod::GetRate, c.read);
    if (c.silent) {
        device.card.Silence(DriverMethod::GetRate);
    }
    configuration->ApplyFrameSize();

    // What the plug-in got back: the card's rate, or its own 0 where the card wrote nothing.
    Calls expected = {"control.SetFrameSize(1, 0, 0)",
                      "control.GetRate() = " + CallText::Text(c.silent ? 0.0 : c.rate) + CallText::Result(c.read)};
    if (c.sent) {
        expected.push_back(std::string("control.SetRate(") + c.sent + ")");
    }
    // The format is applied whether or not a rate was sent; an unusable rate skips just the
    // SetRate.
    expected.push_back("control.ApplyFormat(0, 0)");
    EXPECT_THAT(CardCalls(), ElementsAreArray(expected));
}

// The doubled value must be finite too: DBL_MAX is finite, but twice it is infinity, so nothing is
// sent, while twice DBL_MIN is still a positive rate and goes out. ReadFails has the card write a
// good 25, which the failing result rules out; Unwritten has 25 in the card but leaves the plug-in
// its own 0.
INSTANTIATE_TEST_SUITE_P(
    Rates, RateDoublingTest,
    testing::Values(RateCase{"Reported", 25.0, S_OK, false, "50"},
                    RateCase{"ReportedWithFalse", 12.5, S_FALSE, false, "25"},
                    RateCase{"Tiny", DBL_MIN, S_OK, false, "4.450147717014403e-308"},
                    RateCase{"Unwritten", 25.0, S_OK, true, nullptr},
                    RateCase{"ReadFails", 25.0, E_FAIL, false, nullptr}, RateCase{"Zero", 0.0, S_OK, false, nullptr},
                    RateCase{"Negative", -29.97, S_OK, false, nullptr},
                    RateCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), S_OK, false, nullptr},
                    RateCase{"Infinite", std::numeric_limits<double>::infinity(), S_OK, false, nullptr},
                    RateCase{"DoubleOverflows", DBL_MAX, S_OK, false, nullptr}),
    [](const testing::TestParamInfo<RateCase>& info) { return info.param.name; });

// The encoder interface is there, but the subtype has to be set through the control interface
// first. With no control ApplyMediaSubtype gives up before any encoder call.
TEST_F(DavuvuriTest, WithoutControlTheEncoderIsNeverProgrammed)
{
    device.card.Withhold(DriverInterface::Control);
    auto* configuration = Configure(kDavuvuriCard.typeCode);
    configuration->SetVideoSettings(Record(2, 3, true, "1 2 3"));
    EXPECT_FALSE(configuration->ApplyMediaSubtype());
    EXPECT_EQ(configuration->ApplyFrameSize(), E_POINTER);
    EXPECT_THAT(CardCalls(), IsEmpty());
    source.reset();
    // An interface that was obtained is released even though it was never used; control was never
    // obtained, so it has no Release here.
    EXPECT_THAT(CardCalls(), ElementsAre("encoder.Release()"));
}

} // namespace
