// The checks of what a card did against what the plug-in promised, fed typed
// values as the recorder and the capture pin give them.
#include "CardChecks.h"
#include "CallText.h"
#include "CardIdentifiers.h"
#include "Mpeg4Sample.h"
#include "Record.h"
#include "SimFormat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Turns findings into their bare texts, in order, so a test can compare them with ElementsAre, and
// checks on the way that each one has the severity the caller expects. A severity that differs
// fails the test but the loop goes on, so the texts are still compared. With no findings the flag
// checks nothing.
std::vector<std::string> Notes(const CardFindings& findings, bool failures)
{
    std::vector<std::string> notes;
    for (const CardFinding& finding : findings) {
        EXPECT_EQ(finding.failure, failures) << finding.note;
        notes.push_back(finding.note);
    }
    return notes;
}

// A recorded read of the rate. The answer is kept in the call even when result is a failure code,
// which lets the tests tell a check that looks at the result from one that looks at the answer
// alone.
DriverCall GetRate(double answer, HRESULT result = S_OK)
{
    return DriverCall{DriverInterface::Control, DriverMethod::GetRate, 5, {}, DriverValue{answer}, result};
}

TEST(CardChecksTest, TheCardsRateIsItsLastReportedAnswer)
{
    EXPECT_EQ(ReportedRate({}), std::nullopt);
    // The failed call stands last on purpose: taking simply the last answer would give 50, so 25
    // shows that failed calls are passed over.
    EXPECT_EQ(ReportedRate({GetRate(25), GetRate(50, E_FAIL)}), 25.0) << "a failed call reported nothing";
    // S_FALSE is a success code, so its answer counts and replaces the earlier 25.
    EXPECT_EQ(ReportedRate({GetRate(25), GetRate(50, S_FALSE)}), 50.0);
    // A successful call with a numeric answer, but of another method: its 7 must not be taken for
    // a rate.
    const DriverCall other{DriverInterface::Control, DriverMethod::GetParam1, 14, {}, DriverValue{7}, S_OK};
    EXPECT_EQ(ReportedRate({other}), std::nullopt);
}

TEST(CardChecksTest, RateNotesEachAnswerThatIsNotTheHosts)
{
    EXPECT_THAT(CheckRate({GetRate(29.97)}, 29.97, true), IsEmpty());
    // Unlike ReportedRate, CheckRate also compares the answer of a call that failed: the 25 with
    // E_FAIL gets its note too. Both are notes, not failures, and the third argument adds the
    // words about standard 2; with false they are left out, as the next test shows.
    EXPECT_THAT(
        Notes(CheckRate({GetRate(50), GetRate(25, E_FAIL)}, 29.97, true), false),
        ElementsAre("the card reports 50 frames per second, GetFrameRate gives 29.97 (fixed under standard 2)",
                    "the card reports 25 frames per second, GetFrameRate gives 29.97 (fixed under standard 2)"));
}

// A card cannot run at a rate that is not above 0 or not finite: a failure,
// whatever the host was told.
TEST(CardChecksTest, ARateNoCardCanRunAtIsAFailure)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The same value goes in as the host's rate, so no difference is left to note. NaN is the hard
    // case, as it does not equal even itself: a plain comparison of the two would add a second
    // finding.
    for (const double rate : {0.0, -1.0, -29.97, nan, infinity}) {
        SCOPED_TRACE(rate);
        const CardFindings found = CheckRate({GetRate(rate)}, rate, false);
        // ASSERT, not EXPECT, because the lines below index found[0].
        ASSERT_EQ(found.size(), 1u) << "the host got what the card said: nothing else to note";
        EXPECT_TRUE(found[0].failure);
        EXPECT_EQ(found[0].note, "the card reports " + CallText::Text(rate) +
                                     " frames per second, a rate no card can "
                                     "run at");
    }
    // Here the host got 25 where the card said -1, so both findings are due: the impossible rate
    // first, as a failure, then the difference as a plain note.
    const CardFindings silent = CheckRate({GetRate(-1)}, 25, false);
    ASSERT_EQ(silent.size(), 2u);
    EXPECT_TRUE(silent[0].failure);
    EXPECT_FALSE(silent[1].failure);
    EXPECT_EQ(silent[1].note, "the card reports -1 frames per second, GetFrameRate gives 25");
}

// A recorded write of the rate: the value is an argument and there is no answer, so result alone
// tells whether the card took it.
DriverCall SetRate(double rate, HRESULT result = S_OK)
{
    return DriverCall{DriverInterface::Control, DriverMethod::SetRate, 4, {DriverValue{rate}}, {}, result};
}

// A rate the card said it took and then does not report, until a standard
// that may bring its own.
TEST(CardChecksTest, ARateTheCardTookIsTheRateItReports)
{
    // Setting a standard ends the hold of the rate set before it.
    const DriverCall standard{DriverInterface::Control, DriverMethod::SetStandard, 19, {0, 0}, {}, S_OK};
    // The first 25 comes before any SetRate and so is held to nothing. After it 50.2 is compared
    // with 50, which is 0.4 per cent off and passes.
    EXPECT_THAT(CheckRateTaken({GetRate(25), SetRate(50), GetRate(50), GetRate(50.2)}), IsEmpty())
        << "within half a per cent";
    EXPECT_THAT(CheckRateTaken({SetRate(50, E_FAIL), GetRate(25)}), IsEmpty()) << "a rate refused is not taken";
    EXPECT_THAT(CheckRateTaken({SetRate(50, S_FALSE), GetRate(50)}), IsEmpty());
    // Without the standard in between, 25 after a taken 50 would be a finding.
    EXPECT_THAT(CheckRateTaken({SetRate(50), standard, GetRate(25)}), IsEmpty());
    EXPECT_THAT(CheckRateTaken({SetRate(50), GetRate(25, E_FAIL)}), IsEmpty()) << "a failed read reports nothing";
    // Each report is held to the latest rate taken: 29.97 against 50, then 25 against 59.94, not
    // against 50 again. The last read answers S_FALSE, which is a success and so counts as a
    // report.
    EXPECT_THAT(
        Notes(CheckRateTaken({GetRate(25), SetRate(50), GetRate(29.97), SetRate(59.94), GetRate(25, S_FALSE)}), true),
        ElementsAre("the card took control.SetRate(50) and then reports 29.97 frames per second",
                    "the card took control.SetRate(59.94) and then reports 25 frames per second"));
}

TEST(CardChecksTest, EachFailedCallAndAStatusNotOkAreFailures)
{
    const DriverCall gop{DriverInterface::Encoder, DriverMethod::SetGopSize, 14, {DWORD{10}}, {}, E_FAIL};
    const DriverCall status{DriverInterface::Control, DriverMethod::GetStatus, 37, {}, {}, S_FALSE};
    // The GetStatus call is left out of the result because S_FALSE is no failure code; that answer
    // is for CheckStatus to judge. The other two keep the order in which they were recorded.
    EXPECT_THAT(Notes(CheckCalls({gop, status, GetRate(25, E_NOTIMPL)}), true),
                ElementsAre("encoder.SetGopSize(10) failed: 0x80004005 E_FAIL",
                            "control.GetRate() failed: 0x80004001 E_NOTIMPL"));
    EXPECT_THAT(Notes(CheckStatus(false, {status}), true),
                ElementsAre("IsDeviceOk is false: control.GetStatus() answered 0x00000001 S_FALSE, not S_OK"));
    // With no GetStatus among the calls there is no answer to quote, so the text gives the lack of
    // a control interface as the reason.
    EXPECT_THAT(Notes(CheckStatus(false, {}), true),
                ElementsAre("IsDeviceOk is false: the plug-in has no control interface of the card to ask"));
    // The flag decides: when the device counts as ok, even an S_FALSE answer raises nothing.
    EXPECT_THAT(CheckStatus(true, {status}), IsEmpty());
}

struct FormatCase {
    // Becomes part of the test's name, so it may hold only letters and digits and must be unique
    // within the suite.
    const char* name;
    // The cases use 3 for the Tamaro card, which is held neither to a size nor to a compressed
    // format, and 4 for a card that is held to both.
    int typeCode;
    KCVsVideoSettings kept;
    VideoFormat format;
    // The rate the card reported, against which the rate in format is held.
    double cardRate;
    std::vector<std::string> notes; // each a failure
};

class FormatCheckTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatCheckTest, HoldsTheFormatToTheRecordAndTheReportedRate)
{
    const FormatCase& c = GetParam();
    // Compares the whole list, so an extra finding, a missing one or another order fails the case,
    // as does a finding that is no failure.
    EXPECT_EQ(Notes(CheckFormat(c.format, c.typeCode, c.kept, c.cardRate), true), c.notes);
}

const GUID kOther = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}}; // YUY2
// Differs from kOther in the first field alone, so the shared tail is not enough to give a subtype
// a name; the note then has to print the whole GUID.
const GUID kUnknown = {0x12345678, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatCheckTest,
    testing::Values(FormatCase{"AsPromised", 4, Record(2, 0, false), {kCardRgb32, 704, 480, 29.97}, 29.97, {}},
                    FormatCase{"ModePathHasNoSizeToHoldTo", 4, Record(2, 0, true), {kCardMp4s, 704, 576, 25}, 25, {}},
                    FormatCase{"TamaroIsGivenNoSize", 3, Record(2, 1, false), {kCardRgb32, 704, 480, 29.97}, 29.97, {}},
                    FormatCase{"NoRateGiven", 3, Record(1, 0, false), {kCardRgb32, 704, 576, 0}, 25, {}},
                    FormatCase{"WithinHalfAPerCent", 3, Record(1, 0, false), {kCardRgb32, 704, 576, 25.12}, 25, {}},
                    FormatCase{"OtherRate",
                               3,
                               Record(1, 0, false),
                               {kCardRgb32, 704, 576, 12.5},
                               25,
                               {"the card's capture pin gives 12.5 frames per second, and the card reports 25"}},
                    FormatCase{"OtherSizeThanSent",
                               4,
                               Record(2, 1, false),
                               {kCardRgb32, 704, 480, 29.97},
                               29.97,
                               {"the card delivers 704x480 where the plug-in sent 352x240"}},
                    FormatCase{"OtherHeightThanSent",
                               4,
                               Record(2, 2, false),
                               {kCardRgb32, 176, 120, 29.97},
                               29.97,
                               {"the card delivers 176x120 where the plug-in sent 176x112"}},
                    FormatCase{"UncompressedWhereCompressedWasAsked",
                               4,
                               Record(1, 0, true),
                               {kCardRgb32, 704, 576, 25},
                               25,
                               {"the card delivers RGB32 where the record asks for MP4S"}},
                    FormatCase{"TamaroIsAlwaysSentRgb32",
                               3,
                               Record(1, 0, true),
                               {kOther, 704, 576, 25},
                               25,
                               {"the card delivers YUY2 where the record asks for RGB32"}},
                    FormatCase{
                        "AnUnknownSubtypeByItsGuid",
                        3,
                        Record(1, 0, false),
                        {kUnknown, 704, 576, 25},
                        25,
                        {"the card delivers {12345678-0000-0010-8000-00AA00389B71} where the record asks for RGB32"}}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// The format's own rate stays 29.97 whatever rate is passed, so a stream of 25.12 that passes
// against 25 shows that CheckStream judges the measured rate and not the one in the format.
StreamReport Delivered(double rate, std::size_t frames = 60, std::size_t gaps = 0)
{
    StreamReport stream;
    stream.format = {kCardRgb32, 704, 480, 29.97};
    stream.frames = frames;
    stream.rate = rate;
    stream.gaps = gaps;
    return stream;
}

TEST(CardChecksTest, AStreamHasFramesAtTheReportedRateWithoutGaps)
{
    EXPECT_THAT(CheckStream(Delivered(29.97), 29.97), IsEmpty());
    EXPECT_THAT(CheckStream(Delivered(25.12), 25), IsEmpty()) << "within half a per cent";
    // The rate is 0 as well, yet one finding is expected: without frames there is no rate worth
    // comparing.
    EXPECT_THAT(Notes(CheckStream(Delivered(0, 0), 29.97), true),
                ElementsAre("the card delivered no frame within 5 s of the graph's start"));
    // The measured 12.504 appears as 12.5 in the text, so the note rounds what it prints.
    EXPECT_THAT(Notes(CheckStream(Delivered(12.504), 25), true),
                ElementsAre("the card delivers 12.5 frames per second by the sample times, and reports 25"));
    EXPECT_THAT(Notes(CheckStream(Delivered(29.97, 60, 3), 29.97), true),
                ElementsAre("3 samples do not start where the one before stopped: frames were lost"));
    EXPECT_THAT(Notes(CheckStream(Delivered(29.97, 60, 1), 29.97), true),
                ElementsAre("1 sample does not start where the one before stopped: frames were lost"))
        << "a single frame lost is a loss too";
}

// An untraced card under standard 2 reports no rate the run knows: its pin and
// stream are held to none.
// An MPEG-4 stream held to what its samples should say: each a VOP, sync
// points on the I-VOPs alone, the VOL the connection's size, and I-VOPs as
// far apart as the GOP length the card took.
struct Mpeg4Case {
    // Free text with spaces, which a test name cannot hold: it is shown when a case fails, and the
    // suite names its tests by index instead.
    const char* what;
    // Spoils one aspect of a stream that is otherwise right. A plain function pointer, so the
    // lambdas given for it must capture nothing.
    void (*change)(StreamReport::Vops&);
    // The GOP length the card took. Empty means it is not known and the spacing is held to
    // nothing, which is not the same as 0, where every frame is to be an I-VOP.
    std::optional<DWORD> gop;
    std::vector<std::string> notes;
};

class Mpeg4CheckTest : public testing::TestWithParam<Mpeg4Case> {};

TEST_P(Mpeg4CheckTest, SaysWhatTheStreamDoesNotDo)
{
    StreamReport stream;
    stream.format = {kCardMp4s, 704, 480, 29.97};
    stream.frames = 60;
    stream.rate = 29.97;
    StreamReport::Vops vops;
    // The starting point agrees with itself: 6 I-VOPs and 54 P-VOPs make the 60 frames, and one
    // I-VOP every 10 frames fits a GOP length of 10. A change to these numbers must keep that, or
    // cases that expect no notes will fail.
    vops.i = 6;
    vops.p = 54;
    vops.iSpacing = {10};
    vops.layerSize = std::make_pair(704, 480);
    vops.bytes = 100000;
    // The change edits the local counts, so it has to come before they are handed to the stream.
    GetParam().change(vops);
    stream.mpeg4 = vops;
    std::vector<std::string> notes;
    for (const CardFinding& finding : CheckStream(stream, 29.97, GetParam().gop)) {
        EXPECT_TRUE(finding.failure) << finding.note;
        notes.push_back(finding.note);
    }
    EXPECT_EQ(notes, GetParam().notes) << GetParam().what;
}

// Each case changes only what its note is about, so an unexpected second finding shows up as well.
// Spacing 12 passes when no GOP length is known and fails when 10 was taken.
INSTANTIATE_TEST_SUITE_P(
    Streams, Mpeg4CheckTest,
    testing::Values(Mpeg4Case{"as the card took it", [](StreamReport::Vops&) {}, 10, {}},
                    Mpeg4Case{
                        "no GOP length known", [](StreamReport::Vops& v) { v.iSpacing = {12}; }, std::nullopt, {}},
                    Mpeg4Case{"another GOP length",
                              [](StreamReport::Vops& v) { v.iSpacing = {12}; },
                              10,
                              {"I-VOPs come every 12 frames, where the card took encoder.SetGopSize(10)"}},
                    Mpeg4Case{"two spacings",
                              [](StreamReport::Vops& v) {
                                  // One spacing is right and the other is not: a single wrong one
                                  // is enough, and the note lists both.
                                  v.iSpacing = {5, 10};
                              },
                              10,
                              {"I-VOPs come every 5 or 10 frames, where the card took encoder.SetGopSize(10)"}},
                    Mpeg4Case{"a GOP of 0, every frame",
                              [](StreamReport::Vops& v) {
                                  // A GOP length of 0 is met by a spacing of 1, so the length
                                  // cannot be compared with the spacing as it stands.
                                  v.i = 60;
                                  v.p = 0;
                                  v.iSpacing = {1};
                              },
                              0,
                              {}},
                    Mpeg4Case{"one I-VOP where ten were due",
                              [](StreamReport::Vops& v) {
                                  v.i = 1;
                                  v.p = 59;
                                  // A single I-VOP has no second one to measure a distance to, so
                                  // the spacings are empty. The finding must therefore come from
                                  // the counts: one in 60 frames, where a length of 10 calls for
                                  // more.
                                  v.iSpacing = {};
                              },
                              10,
                              {"one I-VOP in 60 frames, where the card took encoder.SetGopSize(10)"}},
                    Mpeg4Case{"sync flags on P-VOPs",
                              [](StreamReport::Vops& v) { v.syncNotI = 3; },
                              10,
                              {"3 samples flagged as sync points hold no I-VOP"}},
                    Mpeg4Case{"an I-VOP not flagged",
                              [](StreamReport::Vops& v) { v.iNotSync = 1; },
                              10,
                              {"1 I-VOP is not flagged as a sync point"}},
                    Mpeg4Case{"filler",
                              [](StreamReport::Vops& v) {
                                  // Starts from fresh counts, so the I-VOPs, the spacing and the
                                  // layer size go too. Only the missing VOPs are noted, not the
                                  // lack of a size or of I-VOPs that follows from them.
                                  v = StreamReport::Vops{};
                                  v.none = 60;
                              },
                              10,
                              {"60 samples of the MPEG-4 stream hold no VOP: they are no MPEG-4 video"}},
                    Mpeg4Case{"another size in the VOL",
                              [](StreamReport::Vops& v) { v.layerSize = std::make_pair(352, 240); },
                              10,
                              {"the stream's VOL says 352x240, where the connection carries 704x480"}}),
    [](const testing::TestParamInfo<Mpeg4Case>& info) { return std::to_string(info.index); });

// The card's own samples read back by their start codes alone: an I-VOP
// after the headers with the VOL's size, a P-VOP, and filler that is none.
TEST(CardChecksTest, AnMpeg4SampleSaysItsVopAndLayer)
{
    const SimFormat format{352, 240, SimSubtype::Mp4s, 29.97, 1, 10, 85};
    // Large enough for any sample of this format, and used again for the next one.
    std::vector<unsigned char> sample(format.MaxSampleSize());
    // Fill returns the length it wrote, and Read is given that length rather than the buffer's
    // size. This matters for the second sample, where bytes of the first may still lie beyond the
    // end.
    Mpeg4Sample read = Mpeg4Sample::Read(sample.data(), format.Fill(0, sample.data()));
    EXPECT_EQ(read.vop, 'I');
    EXPECT_EQ(read.layerSize, std::make_pair(352, 240));
    read = Mpeg4Sample::Read(sample.data(), format.Fill(1, sample.data()));
    EXPECT_EQ(read.vop, 'P');
    // The P-VOP comes without the headers, so a missing size is normal here and does not mean a
    // broken sample.
    EXPECT_FALSE(read.layerSize);
    // All bytes are 0xFF, so the 00 00 01 that opens a start code cannot occur anywhere in it.
    const std::vector<unsigned char> filler(1000, 0xFF);
    read = Mpeg4Sample::Read(filler.data(), filler.size());
    EXPECT_FALSE(read.vop);
    EXPECT_FALSE(read.layerSize);
    // A start code of a video object layer with a single byte after it: the header is found, but
    // the data ends before width and height, and Read must stop there.
    const unsigned char cut[] = {0x00, 0x00, 0x01, 0x20, 0x00};
    read = Mpeg4Sample::Read(cut, sizeof cut);
    EXPECT_FALSE(read.layerSize) << "a header cut short gives no size";
}

TEST(CardChecksTest, WithoutTheCardsRateNoRateIsHeldAgainstIt)
{
    // Size and subtype fit the record, so the rate of 59.94 is the only thing left to object to,
    // and with no reported rate nothing is.
    EXPECT_THAT(CheckFormat({kCardRgb32, 704, 480, 59.94}, 4, Record(2, 3, false), std::nullopt), IsEmpty());
    EXPECT_THAT(CheckStream(Delivered(59.94), std::nullopt), IsEmpty());
    // The other checks do not depend on the reported rate: a stream without frames is still a
    // failure, and so is the wrong subtype below.
    EXPECT_THAT(Notes(CheckStream(Delivered(0, 0), std::nullopt), true),
                ElementsAre("the card delivered no frame within 5 s of the graph's start"));
    EXPECT_THAT(Notes(CheckFormat({kCardMp4s, 704, 480, 59.94}, 4, Record(2, 3, false), std::nullopt), true),
                ElementsAre("the card delivers MP4S where the record asks for RGB32"));
}

TEST(CardChecksTest, RecordNotesAreNoFailures)
{
    // The leading and doubled spaces in the device string are accepted: it reads as three numbers
    // and gives no note.
    EXPECT_THAT(CheckRecord(4, Record(2, 3, true, " 1  2 3")), IsEmpty());
    // One record that sets off all four notes at once, in a fixed order. Reading the device string
    // stops at the first comma, so only the 1 is taken and the other two numbers become 0.
    EXPECT_THAT(Notes(CheckRecord(3, Record(0, 4, true, "1,2,3")), false),
                ElementsAre("the Tamaro card has no encoder: a compressed record is sent RGB32 all the same",
                            "standard 0 is not one the plug-in acts on (1 or 2): the card is left at standard index 0",
                            "frame size code 4 is not one the plug-in acts on (0 to 3): it is taken as an unknown size",
                            "device string \"1,2,3\" reads as 1 0 0"));
}

} // namespace
