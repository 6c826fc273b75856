// What a tracing device's log tells of the host from the card's calls alone:
// the records it applied, and the notes a run makes. The calls are the
// plug-in's own, as a probe run on the simulated card shows them, written
// into a log as a tracing device writes it.
#include "DriverCall.h"
#include "HostOperations.h"
#include "ProbeOutput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

using testing::ElementsAre;

namespace {

using Kind = HostOperation::Kind;

std::vector<DriverCall> CallsOf(const std::string& out)
{
    std::vector<DriverCall> calls;
    for (const std::string& line : LinesOf(out)) {
        if (std::optional<DriverCall> call = DriverCall::Read(line)) {
            calls.push_back(std::move(*call));
        }
    }
    return calls;
}

// A filter's heading, its calls and its end, in one process, as the tracing
// device stamps them.
Lines LogLines(const std::vector<DriverCall>& calls, int process)
{
    const std::string stamp = "2026-12-25 10:00:00.000 [" + std::to_string(process) + ":" + std::to_string(process + 4);
    Lines lines{stamp + "] # filter created, tracing \"Карта\" at \"p\""};
    for (const DriverCall& call : calls) {
        lines.push_back(stamp + "] " + call.Line());
    }
    lines.push_back(stamp + "] # filter released");
    return lines;
}

class LogFile {
public:
    explicit LogFile(const Lines& lines)
    {
        std::ofstream file(path_, std::ios::binary);
        for (const std::string& line : lines) {
            file << line << "\r\n";
        }
    }
    ~LogFile() { std::filesystem::remove(path_); }
    Output Read(const Lines& more = {}) const
    {
        Lines arguments{"--read-trace", path_.u8string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return Probe(arguments);
    }

private:
    // One file a test: the suite's cases run at once, each in a process.
    static std::filesystem::path PathOfThisTest()
    {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("журнал-") + test->test_suite_name() + "-" + test->name() + ".log";
        std::replace(name.begin(), name.end(), '/', '-');
        return std::filesystem::u8path(name);
    }

    std::filesystem::path path_ = PathOfThisTest();
};

struct Applied {
    Lines options;
    std::string record;
};

void PrintTo(const Applied& applied, std::ostream* out) { *out << testing::PrintToString(applied.options); }

class RecordFromCallsTest : public testing::TestWithParam<Applied> {};

// Each record the plug-in applies reads back from the calls it makes, as far
// as they tell it, and the run's calls part into the host's operations in
// their order.
TEST_P(RecordFromCallsTest, EachAppliedRecordIsToldByItsCalls)
{
    const Output run = Probe(GetParam().options);
    ASSERT_NE(run.status, 1) << run.err;
    const std::vector<DriverCall> calls = CallsOf(run.out);
    const std::vector<HostOperation> operations = HostOperations(calls);

    std::vector<Kind> kinds;
    Lines parted;
    for (const HostOperation& operation : operations) {
        kinds.push_back(operation.kind);
        for (const DriverCall& call : operation.calls) {
            parted.push_back(call.Line());
        }
    }
    EXPECT_EQ(parted, CallLines(calls)) << "each call in one operation, in order";
    // Configuration; SetVideoSettings; IsDeviceOk; GetFrameRate and
    // GetMicrosPerFrame; the parameters read and the interfaces let go.
    EXPECT_THAT(kinds, ElementsAre(Kind::Other, Kind::Apply, Kind::Status, Kind::Rate, Kind::Rate, Kind::Other));
    ASSERT_EQ(operations.size(), 6u);
    EXPECT_EQ(operations[1].record.Text(), GetParam().record);
}

INSTANTIATE_TEST_SUITE_P(
    Records, RecordFromCallsTest,
    testing::Values(Applied{{"--frame-size", "3"}, "standard 1, frameSize 3, compressed false, deviceString \"\""},
                    Applied{{"--standard", "2", "--device-string", "5 -3 120"},
                            "standard 2, frameSize 0, compressed false, deviceString \"5 -3 120\""},
                    // Under standard 2 a code outside 0 to 3 is a size of its own.
                    Applied{{"--standard", "2", "--frame-size", "9"},
                            "standard 2, frameSize outside 0 to 3, compressed false, deviceString \"\""},
                    // Elsewhere it is sent as 0 is.
                    Applied{{"--compressed"},
                            "standard 1, frameSize 0 or one outside 0 to 3, compressed true, deviceString \"\""},
                    Applied{{"--standard", "7", "--frame-size", "2"},
                            "standard other than 1 and 2, frameSize 2, compressed false, deviceString \"\""},
                    Applied{{"--standard", "2", "--frame-size", "3", "--compressed"},
                            "standard 2, frameSize 3, compressed true, deviceString \"\""},
                    // The Tamaro card is sent RGB32 either way, and mode 2 at standard 2.
                    Applied{{"--card", "tamaro", "--standard", "2", "--frame-size", "1", "--compressed"},
                            "standard 2, frameSize 1, deviceString \"\""},
                    // What the card got: digits of another script are no number to the
                    // plug-in.
                    Applied{{"--device-string", "٣ ٤ 5"},
                            "standard 1, frameSize 0 or one outside 0 to 3, compressed false, "
                            "deviceString \"0 0 0\""},
                    // A rate the card does not write is not doubled: no SetRate follows.
                    Applied{{"--frame-size", "3", "--sim-silent", "GetRate"},
                            "standard 1, frameSize 3, compressed false, deviceString \"\""},
                    // The encoder is not programmed when the subtype fails.
                    Applied{{"--compressed", "--sim-fail", "SetSubtype"},
                            "standard 1, frameSize 0 or one outside 0 to 3, compressed true, deviceString \"\""}));

TEST(RecordFromCallsTest, EachApplicationOfAFilterIsItsOwn)
{
    const Output run = Probe({"--standard", "2", "--then", "--standard", "1", "--frame-size", "3", "--compressed"});
    ASSERT_EQ(run.status, 0) << run.err;
    Lines records;
    for (const HostOperation& operation : HostOperations(CallsOf(run.out))) {
        if (operation.kind == Kind::Apply) {
            records.push_back(operation.record.Text());
            EXPECT_EQ(operation.calls.front().Line(), "control.SetStandard(0, 0)");
        }
    }
    EXPECT_THAT(records, ElementsAre("standard 2, frameSize 0, compressed false, deviceString \"\"",
                                     "standard 1, frameSize 3, compressed true, deviceString \"\""));
}

// Calls in an order the plug-in never makes tell no record.
TEST(RecordFromCallsTest, CallsOfAnotherOrderAreNoApplication)
{
    const std::vector<DriverCall> calls = CallsOf("control.SetFrameSize(5, 0, 0)\n"
                                                  "control.GetRate() = 25\n"
                                                  "control.SetStandard(1, 0)\n"
                                                  "control.SetStandard(0, 0)\n"
                                                  "control.SetFrameSize(5, 0, 0)\n");
    const std::vector<HostOperation> operations = HostOperations(calls);
    ASSERT_EQ(operations.size(), 4u);
    EXPECT_EQ(operations[0].kind, Kind::Other);
    EXPECT_EQ(operations[1].kind, Kind::Rate);
    EXPECT_EQ(operations[2].kind, Kind::Other);
    EXPECT_EQ(operations[3].kind, Kind::Apply);
    EXPECT_EQ(operations[3].record.Text(), "standard other than 1 and 2, frameSize unknown, deviceString \"\"");
    EXPECT_EQ(operations[3].record.Json(),
              (nlohmann::ordered_json{
                  {"standard", nullptr}, {"frameSize", nullptr}, {"compressed", nullptr}, {"deviceString", ""}}));
}

// A run's notes but those on the format of the capture pin, which a Windows
// run reads from the pin after each step and no log holds.
std::string CallNotes(const std::string& err)
{
    std::string notes;
    for (const std::string& line : LinesOf(err)) {
        if (line.rfind("note: the card's capture pin gives", 0) != 0 && line.rfind("note: the card delivers", 0) != 0) {
            notes += line + "\n";
        }
    }
    return notes;
}

class ReadTraceNotesTest : public testing::TestWithParam<Lines> {};

// A log of a run's calls gives the run's notes, word for word, and its exit
// status: the card's answers are in the calls, and what the host was told
// follows from the record they show.
TEST_P(ReadTraceNotesTest, ALogOfARunsCallsGivesItsNotes)
{
    const Output run = Probe(GetParam());
    ASSERT_NE(run.status, 1) << run.err;
    const LogFile log(LogLines(CallsOf(run.out), 316));
    const Output read = log.Read();
    EXPECT_EQ(read.err, CallNotes(run.err));
    EXPECT_EQ(read.status, run.status);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ReadTraceNotesTest,
    testing::Values(Lines{}, Lines{"--standard", "2", "--sim-rate", "25"},
                    Lines{"--standard", "2", "--frame-size", "3"},
                    Lines{"--card", "tamaro", "--standard", "2", "--sim-rate", "25", "--frame-size", "3"},
                    Lines{"--sim-status", "S_FALSE"}, Lines{"--sim-fail", "GetStatus"},
                    Lines{"--compressed", "--sim-fail", "SetGopSize=E_NOTIMPL"}, Lines{"--sim-silent", "GetRate"},
                    Lines{"--standard", "2", "--sim-fail", "GetRate=E_NOTIMPL", "--sim-silent", "GetRate"},
                    Lines{"--sim-without", "encoder", "--compressed"}));

// A card that takes a doubled rate and then reports another: the host set
// frame size 3 under standard 1 and read back 29.97 from a card that ran at
// 25 and took 50.
TEST(ReadTraceNotesTest, ARateTheCardTookAndDoesNotReportIsAFailure)
{
    std::vector<DriverCall> calls = CallsOf(Probe({"--frame-size", "3"}).out);
    int reads = 0;
    for (DriverCall& call : calls) {
        if (call.method == DriverMethod::GetRate && ++reads > 1) {
            call.out = DriverValue{29.97};
        }
    }
    ASSERT_EQ(reads, 3);
    const LogFile log(LogLines(calls, 316));
    const Output read = log.Read();
    EXPECT_EQ(read.status, 3);
    EXPECT_THAT(Output::SectionOf(read.out, "The host applied"), testing::Contains("control.SetRate(50)"));
    EXPECT_THAT(LinesStartingWith(read.out, "# The host applied"),
                ElementsAre("# The host applied standard 1, frameSize 3, compressed false, deviceString \"\""));
    EXPECT_EQ(read.err, "note: the card took control.SetRate(50) and then reports 29.97 frames per second\n");
    EXPECT_EQ(LinesOf(read.out).back(),
              "result: the card reported 1 failure: the card took control.SetRate(50) and then reports 29.97 frames "
              "per second");
}

// Two processes tracing at once write one log between them: each one's calls
// are read as its own, in the order it made them.
TEST(ReadTraceNotesTest, TwoProcessesInOneLogAreReadApart)
{
    const Output fixed = Probe({"--standard", "2", "--sim-rate", "25"});
    const Output plain = Probe({"--frame-size", "3", "--compressed"});
    const Lines first = LogLines(CallsOf(fixed.out), 316);
    const Lines second = LogLines(CallsOf(plain.out), 1024);
    Lines woven;
    for (std::size_t i = 0; i < std::max(first.size(), second.size()); ++i) {
        for (const Lines* lines : {&first, &second}) {
            if (i < lines->size()) {
                woven.push_back((*lines)[i]);
            }
        }
    }
    const LogFile log(woven);
    const Output read = log.Read({"--format", "json"});
    EXPECT_EQ(read.err, fixed.err);
    EXPECT_EQ(read.status, 0);
    const nlohmann::json document = nlohmann::json::parse(read.out);
    EXPECT_EQ(document.at("applied"),
              nlohmann::json::parse(R"([{"standard": 2, "frameSize": 0, "compressed": false, "deviceString": ""},
                                         {"standard": 1, "frameSize": 3, "compressed": true, "deviceString": ""}])"));
    EXPECT_EQ(document.at("setup").at("calls").size(), CallsOf(fixed.out).size() + CallsOf(plain.out).size());
}

// One process's calls made from two threads, as a host that applies a
// record on one and reads the rate on another, are one filter's: read by the
// process the stamp names first, not by the thread.
TEST(ReadTraceNotesTest, OneProcessesCallsFromTwoThreadsAreReadAsOne)
{
    const Output run = Probe({"--standard", "2", "--sim-rate", "25"});
    Lines lines = LogLines(CallsOf(run.out), 316);
    for (std::size_t i = 1; i < lines.size(); i += 2) {
        lines[i].replace(lines[i].find(":320]"), 5, ":324]");
    }
    const LogFile log(lines);
    const Output read = log.Read();
    EXPECT_EQ(read.err, CallNotes(run.err));
    EXPECT_THAT(LinesStartingWith(read.out, "# The host applied"),
                ElementsAre("# The host applied standard 2, frameSize 0, compressed false, deviceString \"\""));
    EXPECT_EQ(LinesStartingWith(read.out, "control.").size(), LinesStartingWith(run.out, "control.").size());
}

// Each record a host applies is judged anew: the same finding after the
// next record is noted again, as a run notes it in each step.
TEST(ReadTraceNotesTest, TheSameFindingAfterTheNextRecordIsNotedAgain)
{
    const Output run = Probe({"--standard", "2", "--sim-rate", "25", "--then", "--frame-size", "1"});
    ASSERT_EQ(LinesStartingWith(run.err, "note: step ").size(), 2u) << run.err;
    const LogFile log(LogLines(CallsOf(run.out), 316));
    const Output read = log.Read();
    const std::string note =
        "note: the card reports 25 frames per second, GetFrameRate gives 29.97 (fixed under standard 2)\n";
    EXPECT_EQ(read.err, note + note);
    EXPECT_EQ(LinesStartingWith(read.out, "# The host applied").size(), 2u);
}

// A log is a file anyone may write: its headings are shown on their line, in
// UTF-8, whatever they hold; a stamp without a thread is a process's.
TEST(ReadTraceNotesTest, AHeadingOfAnyBytesStaysOnItsLine)
{
    const LogFile log({"2026-12-25 10:00:00.000 [316] # filter \xFF\x01 Карта",
                       "2026-12-25 10:00:00.000 [316] "
                       "control.GetStatus() -> 0x00000001 S_FALSE"});
    const Output read = log.Read();
    EXPECT_EQ(LinesOf(read.out), (Lines{"# 2026-12-25 10:00:00.000 [316] filter \\xFF\\x01 Карта",
                                        "control.GetStatus() -> 0x00000001 S_FALSE",
                                        "result: the card reported 1 failure: IsDeviceOk is false: "
                                        "control.GetStatus() answered 0x00000001 S_FALSE, not S_OK"}));
}

} // namespace
