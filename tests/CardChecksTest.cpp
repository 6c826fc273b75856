// The checks of what a card did against what the plug-in promised, fed typed
// values as the recorder and the capture pin give them.
#include "CardChecks.h"
#include "CardIdentifiers.h"
#include "Record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Takes the texts out of the findings and checks on the way that each has the expected severity,
// so that one comparison of texts covers both.
std::vector<std::string> Notes(const CardFindings& findings, bool failures)
{
    std::vector<std::string> notes;
    for (const CardFinding& finding : findings) {
        EXPECT_EQ(finding.failure, failures) << finding.note;
        notes.push_back(finding.note);
    }
    return notes;
}

// A recorded GetRate call. The answer is kept even beside a failing result, which lets a test see
// whether a check looks at the result or just at the value.
DriverCall GetRate(double answer, HRESULT result = S_OK)
{
    return DriverCall{DriverInterface::Control, DriverMethod::GetRate, 5, {}, DriverValue{answer}, result};
}

TEST(CardChecksTest, TheCardsRateIsItsLastReportedAnswer)
{
    EXPECT_EQ(ReportedRate({}), std::nullopt);
    EXPECT_EQ(ReportedRate({GetRate(25), GetRate(50, E_FAIL)}), 25.0) << "a failed call reported nothing";
    // S_FALSE is a success code, so this later answer counts and 50 replaces 25.
    EXPECT_EQ(ReportedRate({GetRate(25), GetRate(50, S_FALSE)}), 50.0);
    // An answer to another method is no rate, even though it holds a number.
    const DriverCall other{DriverInterface::Control, DriverMethod::GetParam1, 14, {}, DriverValue{7}, S_OK};
    EXPECT_EQ(ReportedRate({other}), std::nullopt);
}

TEST(CardChecksTest, RateNotesEachAnswerThatIsNotTheHosts)
{
    EXPECT_THAT(CheckRate({GetRate(29.97)}, 29.97, true), IsEmpty());
    // NaN is unequal even to itself, so a plain comparison would report a difference here.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THAT(CheckRate({GetRate(nan)}, nan, false), IsEmpty()) << "the host got what the card said";
    // Unlike ReportedRate, this check also notes the answer of a failed call. The last argument
    // says that the rate is fixed under standard 2, which adds the words in brackets.
    EXPECT_THAT(Notes(CheckRate({GetRate(50), GetRate(25, E_FAIL)}, 29.97, true), false),
                ElementsAre("the card reports 50 frames per second, GetFrameRate gives 29.97 (fixed under standard 2)",
                            "the card reports 25 frames per second, GetFrameRate gives 29.97 (fixed under standard 2)"));
    EXPECT_THAT(Notes(CheckRate({GetRate(-1)}, 25, false), false),
                ElementsAre("the card reports -1 frames per second, GetFrameRate gives 25"));
}

// A report without gaps. The 60 frames by default keep the no-frames failure out of the cases that
// are about something else.
StreamReport Delivered(int width, int height, const GUID& subtype, double rate, std::size_t frames = 60)
{
    StreamReport stream;
    stream.frames = frames;
    stream.width = width;
    stream.height = height;
    stream.subtype = subtype;
    stream.rate = rate;
    return stream;
}

// One stream and the failures it must bring; an empty list means that the stream passes. Type code
// 3 is the Tamaro card and 4 the Davuvuri.
struct StreamCase {
    const char* name;
    int typeCode;
    KCVsVideoSettings kept;
    StreamReport stream;
    double cardRate;
    std::vector<std::string> notes; // each a failure
};

class StreamCheckTest : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamCheckTest, HoldsTheStreamToTheRecordAndTheReportedRate)
{
    const StreamCase& c = GetParam();
    // The 2 is the stream's length in seconds, which comes back in the text of the no-frames
    // failure.
    EXPECT_EQ(Notes(CheckStream(c.stream, 2, c.typeCode, c.kept, c.cardRate), true), c.notes);
}

// A subtype without a name of its own in the notes, which therefore print it as a GUID in braces.
const GUID kOther = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The size is checked just where the plug-in sent one: card 4, standard 2, uncompressed. There
// code 1 means 352x240, so 704x480 fails, while card 3 passes with the same record. Rates may
// differ by half a per cent: 25.12 against 25 is 0.48 % off and passes, 12.504 is half the rate
// and fails, printed as 12.5.
INSTANTIATE_TEST_SUITE_P(
    Streams, StreamCheckTest,
    testing::Values(
        StreamCase{"AsPromised", 4, Record(2, 0, false), Delivered(704, 480, kCardRgb32, 29.97), 29.97, {}},
        StreamCase{"ModePathHasNoSizeToHoldTo", 4, Record(2, 0, true), Delivered(704, 576, kCardMp4s, 25), 25, {}},
        StreamCase{"TamaroIsGivenNoSize", 3, Record(2, 1, false), Delivered(704, 480, kCardRgb32, 29.97), 29.97, {}},
        StreamCase{"WithinHalfAPerCent", 3, Record(1, 0, false), Delivered(704, 576, kCardRgb32, 25.12), 25, {}},
        StreamCase{"NoFrames",
                   4,
                   Record(2, 0, false),
                   Delivered(0, 0, GUID{}, 0, 0),
                   29.97,
                   {"the card delivered no frames in 2 s"}},
        StreamCase{"OtherRate",
                   3,
                   Record(1, 0, false),
                   Delivered(704, 576, kCardRgb32, 12.504),
                   25,
                   {"the card delivers 12.5 frames per second by the sample times, and reports 25"}},
        StreamCase{"OtherSizeThanSent",
                   4,
                   Record(2, 1, false),
                   Delivered(704, 480, kCardRgb32, 29.97),
                   29.97,
                   {"the card delivers 704x480 where the plug-in sent 352x240"}},
        StreamCase{"UncompressedWhereCompressedWasAsked",
                   4,
                   Record(1, 0, true),
                   Delivered(704, 576, kCardRgb32, 25),
                   25,
                   {"the card delivers RGB32 where the record asks for MP4S"}},
        StreamCase{"TamaroIsAlwaysSentRgb32",
                   3,
                   Record(1, 0, true),
                   Delivered(704, 576, kOther, 25),
                   25,
                   {"the card delivers {32595559-0000-0010-8000-00AA00389B71} where the record asks for RGB32"}},
        StreamCase{"Gaps",
                   4,
                   Record(2, 2, false),
                   [] {
                       // Size, subtype and rate all fit record code 2, so the gaps set next are
                       // the one thing left to report.
                       StreamReport stream = Delivered(176, 112, kCardRgb32, 29.97);
                       stream.gaps = 3;
                       return stream;
                   }(),
                   29.97,
                   {"3 samples do not start where the one before stopped: frames were lost"}}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST(CardChecksTest, RecordNotesAreNoFailures)
{
    // Extra spaces around the numbers are no reason for a note, and code 3 is the highest
    // frame-size code acted on.
    EXPECT_THAT(CheckRecord(4, Record(2, 3, true, " 1  2 3")), IsEmpty());
    // One record with four oddities gives four notes, in this order. Reading the device string
    // stops at the first comma: 1 is taken and the other two stay 0.
    EXPECT_THAT(Notes(CheckRecord(3, Record(0, 4, true, "1,2,3")), false),
                ElementsAre("the Tamaro card has no encoder: a compressed record is sent RGB32 all the same",
                            "standard 0 is not one the plug-in acts on (1 or 2): the card is left at standard index 0",
                            "frame size code 4 is not one the plug-in acts on (0 to 3): it is taken as an unknown size",
                            "device string \"1,2,3\" reads as 1 0 0"));
}

} // namespace
