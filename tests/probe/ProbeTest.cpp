// tamaro-probe, run as its users run it: the trace and results it prints for
// a table of option sets, and what it says to input it cannot act on, in
// both builds. What only one build does is in ProbeWindowsTest.cpp and
// ProbeNativeTest.cpp.
#include "DeliveredFormats.h"
#include "DriverSlots.h"
#include "KCTamaEncoderRegistry.h"
#include "KCVsCaptureDevices.h"
#include "ProbeOutput.h"
#include "ProbeRegistryTest.h"
#include "SimulatedCard.h"
#include "TamaBuild.h"
#include "TestRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using testing::Contains;
using testing::HasSubstr;
using testing::Not;

namespace {

// Holds the run to one fixed text byte for byte, where the tables below only look for single
// lines. Golden() reads its file in binary, so line endings count too, and a file that does not
// open adds a failure of its own before the comparison. Standard error has to stay empty, so this
// record must be one that brings no note.
TEST(ProbeTest, PrintsTheWholeRunOfACompressedRecord)
{
    const Output run = Probe({"--compressed", "--standard", "2", "--device-string", "5 -3 120"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Golden());
}

// What one option changes in a run, against the same run without it: the card
// tests pin the whole sequences, so here each option only has to reach the
// card, or the reading back, as its help says.
struct OptionCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores only, as GoogleTest requires.
    const char* name;
    Lines arguments;
    // Matched as the start of the heading after "# ", so "Applying" also finds "# Applying
    // standard 1, frameSize 0, ...". Only lines below that heading, up to the next one, are
    // searched for the present lines.
    const char* section; // the heading the lines are under
    // Whole lines, failure suffix included; other lines may stand between them.
    Lines present;       // lines that the option brings, in this order
    // Compared as whole lines as well: "encoder.SetEncoding(1)" here does not forbid
    // "encoder.SetEncoding(1) -> 0x80004001 E_NOTIMPL", so a case must write the exact form it
    // rules out.
    Lines absent;        // lines that it takes away from the whole output
    int status = 0;      // 3 where the card reports a failure
};

class ProbeOptionTest : public testing::TestWithParam<OptionCase> {};

TEST_P(ProbeOptionTest, ReachesTheCard)
{
    const OptionCase& c = GetParam();
    const Output run = Probe(c.arguments);
    // Fatal, so that a refused command line shows its message once instead of a missing line for
    // each thing the case expected.
    ASSERT_EQ(run.status, c.status) << run.err;
    const Lines section = run.Section(c.section);
    auto at = section.begin();
    for (const std::string& line : c.present) {
        // The search goes on from the previous match, which is what checks the order. It starts at
        // that match and not after it, so the cases list lines that differ from each other; a
        // repeated line would not be counted twice.
        at = std::find(at, section.end(), line);
        // Stops at the first line not found: the position is then the section's end, and each
        // later line would be reported missing too.
        ASSERT_NE(at, section.end()) << line << " missing or out of order under " << c.section;
    }
    // Goes through the whole output and not just the section, so a call that moved under another
    // heading is still caught.
    for (const std::string& line : LinesOf(run.out)) {
        EXPECT_THAT(c.absent, Not(Contains(line)));
    }
}

// Worked values: "7 x 9" gives 7, 0, 0, as reading stops at the x. A simulated rate of 25 at frame
// size 3 is reported as 50, and 1000000 / 50 is 20000 microseconds per frame. S_FALSE is a success
// code to COM, yet here it makes the device not ok and the status 3. The decimal -2147467259 is
// the same 32 bits as 0x80004005. Where a setter fails, the absent line is the call that would
// follow it: no SetEncoding after a failed SetSubtype, no SetQuality after a failed SetGopSize.
INSTANTIATE_TEST_SUITE_P(
    Options, ProbeOptionTest,
    testing::Values(OptionCase{"TamaroCard",
                               {"--card", "tamaro"},
                               "Getting the configuration",
                               {"filter.QueryInterface(ICaptureCardControl)"},
                               {"filter.QueryInterface(ICaptureCardEncoder)", "encoder.Release()"}},
                    OptionCase{"Standard", {"--standard", "2"}, "Applying", {"control.SetStandard(1, 0)"}, {}},
                    OptionCase{"FrameSize",
                               {"--standard", "2", "--frame-size", "1"},
                               "Applying",
                               {"control.SetFrameSize(4, 352, 240)"},
                               {}},
                    OptionCase{"Compressed",
                               {"--compressed"},
                               "Applying",
                               {"control.SetSubtype(MEDIASUBTYPE_MP4S)", "encoder.SetEncoding(1)"},
                               {"control.SetSubtype(MEDIASUBTYPE_RGB32)"}},
                    OptionCase{"DeviceString",
                               {"--device-string", "7 x 9"},
                               "Applying",
                               {"control.SetParam1(7)", "control.SetParam2(0)", "control.SetParam3(0)"},
                               {}},
                    OptionCase{"NoApply", {"--no-apply"}, "Applying", {}, {"control.SetStandard(0, 0)"}},
                    OptionCase{"SimRate",
                               {"--frame-size", "3", "--sim-rate", "25"},
                               "Reading the configuration back",
                               {"GetFrameRate = 50", "GetMicrosPerFrame = 20000"},
                               {}},
                    OptionCase{"SimStatus",
                               {"--sim-status", "1"},
                               "Reading the configuration back",
                               {"control.GetStatus() -> 0x00000001 S_FALSE", "IsDeviceOk = false"},
                               {},
                               3},
                    OptionCase{
                        "SimParams",
                        {"--no-apply", "--sim-params", "5,-3,120"},
                        "Reading the configuration back",
                        {"GetVideoSettings = standard 1, frameSize 0, compressed false, deviceString \"5 -3 120\""},
                        {}},
                    OptionCase{"SimFailByName",
                               {"--compressed", "--sim-fail", "SetSubtype"},
                               "Applying",
                               {"control.SetSubtype(MEDIASUBTYPE_MP4S) -> 0x80004005 E_FAIL"},
                               {"encoder.SetEncoding(1)"},
                               3},
                    OptionCase{"SimFailHexResult",
                               {"--compressed", "--sim-fail", "SetEncoding=0x80004001"},
                               "Applying",
                               {"encoder.SetEncoding(1) -> 0x80004001 E_NOTIMPL"},
                               {},
                               3},
                    // What the card answered: the doubled rate it then runs at, and a value a
                    // silent card leaves as the plug-in started it.
                    OptionCase{"AnswerOfTheRate",
                               {"--standard", "2", "--frame-size", "3", "--sim-rate", "25"},
                               "Reading the configuration back",
                               {"control.GetRate() = 50", "GetFrameRate = 29.97"},
                               {}},
                    OptionCase{"AnswerOfASilentCard",
                               {"--sim-silent", "GetParam2", "--device-string", "1 2 3"},
                               "Reading the configuration back",
                               {"control.GetParam1() = 1", "control.GetParam2() = 0", "control.GetParam3() = 3"},
                               {}},
                    OptionCase{"CardWithEquals",
                               {"--card=Tamaro", "--frame-size=2"},
                               "Applying",
                               {"control.SetFrameSize(3, 0, 0)"},
                               {"filter.QueryInterface(ICaptureCardEncoder)"}},
                    OptionCase{"MethodAndResultInAnyCase",
                               {"--compressed", "--sim-fail=setgopsize=e_notimpl"},
                               "Applying",
                               {"encoder.SetGopSize(10) -> 0x80004001 E_NOTIMPL"},
                               {"encoder.SetQuality(85)"},
                               3},
                    OptionCase{"LastOfARepeatedOption",
                               {"--standard", "2", "--frame-size", "1", "--standard", "1"},
                               "Applying",
                               {"control.SetStandard(0, 0)", "control.SetFrameSize(2, 0, 0)"},
                               {"control.SetStandard(1, 0)"}},
                    OptionCase{"CompressedTurnedOff",
                               {"--compressed", "--compressed=false"},
                               "Applying",
                               {"control.SetSubtype(MEDIASUBTYPE_RGB32)"},
                               {"encoder.SetEncoding(1)"}},
                    OptionCase{"CardByTypeCode",
                               {"--card", "3"},
                               "Getting the configuration",
                               {"filter.QueryInterface(ICaptureCardControl)"},
                               {"filter.QueryInterface(ICaptureCardEncoder)"}},
                    OptionCase{"SimFailResultByName",
                               {"--compressed", "--sim-fail", "SetGopSize=E_NOTIMPL"},
                               "Applying",
                               {"encoder.SetGopSize(10) -> 0x80004001 E_NOTIMPL"},
                               {"encoder.SetQuality(85)"},
                               3},
                    OptionCase{"SimFailDecimalResult",
                               {"--compressed", "--sim-fail", "SetGopSize=-2147467259"},
                               "Applying",
                               {"encoder.SetGopSize(10) -> 0x80004005 E_FAIL"},
                               {"encoder.SetQuality(85)"},
                               3},
                    OptionCase{"SimSilent",
                               {"--frame-size", "3", "--sim-silent", "GetRate"},
                               "Reading the configuration back",
                               {"control.GetRate() = -1", "GetFrameRate = -1", "GetMicrosPerFrame = 0"},
                               {},
                               3},
                    OptionCase{"SimWithoutEncoder",
                               {"--compressed", "--sim-without", "encoder"},
                               "Getting the configuration",
                               {"filter.QueryInterface(ICaptureCardEncoder) -> 0x80004002 E_NOINTERFACE"},
                               {"encoder.SetEncoding(1)", "encoder.Release()"},
                               3},
                    OptionCase{"SimWithoutControl",
                               {"--device-string", "1 2 3", "--sim-without", "control"},
                               "Reading the configuration back",
                               {"IsDeviceOk = false", "GetFrameRate = -1",
                                "GetVideoSettings = standard 1, frameSize 0, compressed false, deviceString \"1 2 3\""},
                               {"control.SetStandard(0, 0)", "control.GetStatus()", "control.Release()"},
                               3}),
    [](const testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

struct NoteCase {
    const char* name;
    Lines arguments;
    // The complete list in the order printed; an empty list means that standard error must be
    // empty.
    Lines notes; // on standard error, after "note: "
};

class ProbeNoteTest : public testing::TestWithParam<NoteCase> {};

TEST_P(ProbeNoteTest, SaysWhatSurprisesPeople)
{
    const Output run = Probe(GetParam().arguments);
    // A note is advice and leaves the status at 0, although the record may not do what its user
    // expects.
    EXPECT_EQ(run.status, 0);
    Lines notes;
    for (const std::string& line : LinesOf(run.err)) {
        // Checked fatally before the cut below: "note: " is six characters, so substr(6) leaves
        // the note's own text and cannot start past the end of the line.
        ASSERT_EQ(line.rfind("note: ", 0), 0u) << line;
        notes.push_back(line.substr(6));
    }
    // Comparing whole lists makes an extra note fail as surely as a missing one.
    EXPECT_EQ(notes, GetParam().notes);
}

// The device strings show how numbers are read. In "1,2,3" the comma ends the reading after 1,
// which leaves 1 0 0. In "5 99999999999 7" the second number is held at 2147483647, the largest
// 32-bit int, and the third is left at 0. Extra blanks, as in " 4  5 6 ", are no cause for a note.
// With standard 2 a simulated 25 is reported as 50 while GetFrameRate stays at 29.97, so the note
// gives both. Where two codes are not acted on, the standard's note comes first.
INSTANTIATE_TEST_SUITE_P(
    Records, ProbeNoteTest,
    testing::Values(
        NoteCase{"NothingToSay", {"--compressed", "--standard", "2", "--device-string", " 4  5 6 "}, {}},
        NoteCase{"RateFixedUnderStandardTwo",
                 {"--standard", "2", "--frame-size", "3", "--sim-rate", "25"},
                 {"the card reports 50 frames per second, GetFrameRate gives 29.97 (fixed under standard 2)"}},
        NoteCase{"CompressedOnTheTamaroCard",
                 {"--card", "tamaro", "--compressed"},
                 {"the Tamaro card has no encoder: a compressed record is sent RGB32 all the same"}},
        NoteCase{"CodesNotActedOn",
                 {"--standard", "3", "--frame-size", "-1"},
                 {"standard 3 is not one the plug-in acts on (1 or 2): the card is left at standard index 0",
                  "frame size code -1 is not one the plug-in acts on (0 to 3): it is taken as an unknown size"}},
        NoteCase{
            "DeviceStringThatDoesNotRead", {"--device-string", "1,2,3"}, {"device string \"1,2,3\" reads as 1 0 0"}},
        NoteCase{"DeviceStringPastTheRange",
                 {"--device-string", "5 99999999999 7"},
                 {"device string \"5 99999999999 7\" reads as 5 2147483647 0"}}),
    [](const testing::TestParamInfo<NoteCase>& info) { return info.param.name; });

TEST(ProbeTest, SendsTheEncoderValuesFromTheRegistry)
{
    // Has to be written before the run that is to read it. Only this value is set, so the quality
    // expected below is the default of 85.
    TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 25);
    const Output run = Probe({"--compressed"});
    // Taken away before anything is checked, since this test has no fixture to do it. Left in
    // place, the value would reach later compressed runs, and the option cases that expect
    // SetGopSize(10) would fail.
    TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "GopSize");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.Section("Applying"), testing::Contains("encoder.SetGopSize(25)"));
    EXPECT_THAT(run.Section("Applying"), testing::Contains("encoder.SetQuality(85)"));
}

// The case's function writes what it needs, the probe runs, and the fixture's TearDown deletes
// both values whichever of them was written. Cases therefore need no cleaning up, but a case that
// writes a third value would need it added there.
TEST_P(ProbeRegistryTest, SaysWhatThePluginReadAndWhereFrom)
{
    GetParam().write();
    const Output run = Probe({"--compressed"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Eight wildcards pin the number of lines and nothing of their text. Section() ends at the
    // next line that begins with "# ", so the registry's line is left out of the count; printed
    // without that mark it would be a ninth line and fail here. A call added to or dropped from a
    // compressed record changes the count as well.
    EXPECT_THAT(run.Section("Applying"), testing::ElementsAre(testing::_, testing::_, testing::_, testing::_,
                                                              testing::_, testing::_, testing::_, testing::_))
        << "the registry's line is a heading of its own, after the calls";
    // One matcher means exactly one registry line in the output, equal to the case's text from end
    // to end.
    EXPECT_THAT(LinesStartingWith(run.out, "# Registry: "),
                testing::ElementsAre(std::string("# Registry: ") + GetParam().line));
}

// The functions are lambdas without captures, as RegistryCase holds plain function pointers. In
// the last case "70" is stored as text of two characters and a terminating zero, hence the 3
// bytes; a value of the wrong type is reported with its type and size, and the default is used.
const RegistryCase kRegistryCases[] = {
    RegistryCase{"None", [] {}, "GopSize = 10 (no value: default), VideoQuality = 85 (no value: default)"},
    RegistryCase{"GopSizeSet", [] { TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 15); },
                 "GopSize = 15, VideoQuality = 85 (no value: default)"},
    RegistryCase{"BothSet",
                 [] {
                     // Zero is a value like another: it must be shown as 0, without the words for
                     // a missing value.
                     TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 0);
                     // The largest DWORD, 2 to the 32nd less 1, which must be printed unsigned and
                     // not as -1.
                     TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "VideoQuality", 4294967295u);
                 },
                 "GopSize = 0, VideoQuality = 4294967295"},
    RegistryCase{"QualityAsText", [] { TestRegistry::SetString(HKEY_LOCAL_MACHINE, kKey, "VideoQuality", "70"); },
                 "GopSize = 10 (no value: default), VideoQuality = 85 (a 3-byte REG_SZ, not a 4-byte REG_DWORD: "
                 "default)"}};

INSTANTIATE_TEST_SUITE_P(Values, ProbeRegistryTest, testing::ValuesIn(kRegistryCases),
                         [](const testing::TestParamInfo<RegistryCase>& info) { return info.param.name; });

TEST(ProbeTest, ReadsNoRegistryForAnUncompressedRecord)
{
    const Output run = Probe({"--standard", "2"});
    // Looks for the heading without its colon and anywhere in the output, so any form of a
    // registry heading fails. The encoder's values are sent for compressed records, and a record
    // without --compressed has no use for them.
    EXPECT_EQ(run.out.find("# Registry"), std::string::npos) << run.out;
}

TEST(ProbeTest, HelpPrintsTheUsage)
{
    const Output run = Probe({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("Usage: tamaro-probe [options]"));
    EXPECT_THAT(run.out, HasSubstr("--sim-fail METHOD[=HR]"));
    EXPECT_THAT(run.out, HasSubstr("mode 4, 704 x 480"));
    EXPECT_THAT(run.out, HasSubstr("Exit status: 0 when"));
    // Every method a card can be told about, the last of the table's closing the list.
    for (const DriverMethodInfo& method : kDriverMethods) {
        if (method.settable) {
            // Compares addresses, not names, so it holds only while Info() returns a reference
            // into kDriverMethods and the loop variable is a reference too; a copy would never
            // match. If another settable method comes to end the printed list, this has to name
            // that one.
            const bool last = &method == &Info(DriverMethod::SetGopSize);
            // The blank before and the mark after the name make it a whole word, so a method whose
            // name is part of a longer one is not found by mistake.
            EXPECT_THAT(run.out, HasSubstr(std::string(" ") + method.name + (last ? "." : ","))) << "methods listed";
        }
    }
    EXPECT_THAT(run.out, HasSubstr("by name, in any case: S_OK, S_FALSE,")) << "result names listed";
    for (const std::string& line : LinesOf(run.out)) {
        EXPECT_LE(line.size(), 80u) << "wider than a terminal: " << line;
    }
    // The JSON form carries the same help, line breaks included, as one string.
    const nlohmann::json json = nlohmann::json::parse(Probe({"--help", "--format", "json"}).out);
    EXPECT_EQ(json.at("usage"), run.out);
    EXPECT_EQ(json.at("exitStatus"), 0);
    // The lists as one paragraph, their lines joined where they were broken.
    std::string joined = run.out;
    // Swaps a line break and two blanks of indent for one blank, so "A,\n  B" becomes "A, B". Each
    // pass removes a line break and puts none back, so the loop ends. The names can then be looked
    // for in sequence wherever the help wraps, and rewrapping it does not break the test.
    for (std::size_t at = joined.find("\n  "); at != std::string::npos; at = joined.find("\n  ", at)) {
        joined.replace(at, 3, " ");
    }
    EXPECT_THAT(joined,
                HasSubstr(" E_INVALIDARG, CLASS_E_NOAGGREGATION, CLASS_E_CLASSNOTAVAILABLE, REGDB_E_CLASSNOTREG,"));
    EXPECT_EQ(run.err, "");
}

TEST(ProbeTest, VersionNamesTheProbesAndThePlugins)
{
    const Output run = Probe({"--version"});
    EXPECT_EQ(run.status, 0) << run.err;
    const Lines lines = LinesOf(run.out);
    // Fatal, because the two lines are indexed below.
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0], "tamaro-probe " TAMA_VERSION);
    // The blank after "plug-in" matters: where no plug-in is found the line begins "plug-in: none
    // found at", which fails here.
    EXPECT_EQ(lines[1].rfind("plug-in ", 0), 0u);
    EXPECT_THAT(lines[1], HasSubstr(TAMA_PLUGIN_FILE_NAME));
}

struct BadInput {
    const char* name;
    Lines arguments;
    // 2 for a command line that is refused before anything runs, 1 for one that is accepted but
    // fails on what it names, such as a device or a plug-in that is not there.
    int status;
    const char* message;
};

class ProbeBadInputTest : public testing::TestWithParam<BadInput> {};

TEST_P(ProbeBadInputTest, SaysWhatIsWrongOnOneLine)
{
    const BadInput& c = GetParam();
    const Output run = Probe(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_EQ(run.err.rfind("tamaro-probe: ", 0), 0u) << run.err;
    // Exactly one line break: the message is ended, is not spread over lines, and has no note
    // beside it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Runs with status 1 may have printed something before they failed, so they are left out. The
    // cases must keep to the text form, as a refusal under --format json prints its document on
    // standard output.
    if (c.status == 2) {
        EXPECT_EQ(run.out, "") << "nothing runs on a command line it cannot act on";
    }
}

// Numbers are tried just past their limits: 2147483648 is one above the largest int, and
// 0x100000000 is one above 4294967295. Results reach from -2147483648 to 4294967295, so that one
// can be given signed or unsigned. Digits too many for 64 bits must still be called out of range,
// not "not a number", and 1e400 is beyond a double. "--snapshot=" followed by "--trace" shows that
// an empty value is not filled from the next argument. With two stray arguments, the first is the
// one named.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ProbeBadInputTest,
    testing::Values(
        BadInput{"UnknownOption", {"--colour"}, 2, "unknown option \"--colour\""},
        BadInput{"UnknownOptionWithValue", {"--colour=red"}, 2, "unknown option \"--colour\""},
        BadInput{"StrayArgument", {"davuvuri"}, 2, "unexpected argument \"davuvuri\"; options begin with --"},
        BadInput{"StrayArgumentAfterAValue",
                 {"--format", "text", "davuvuri", "--frame-size=2", "x"},
                 2,
                 "unexpected argument \"davuvuri\"; options begin with --"},
        BadInput{"EmptyValue", {"--standard="}, 2, "--standard: \"\" is not a number"},
        BadInput{"FlagWithAValue", {"--compressed=maybe"}, 2, "--compressed"},
        BadInput{"SimulatedWithADevice",
                 {"--device", "Tamaro Card 1", "--sim-rate", "25"},
                 2,
                 "--sim-rate tells the in-process simulated card how to answer, not a device; a registered simulated "
                 "card takes its settings from HKCU\\Software\\Tamaro Simulated Card\\NAME"},
        BadInput{"NoStreamTime", {"--stream", "0"}, 2, "--stream: \"0\" is not a time from above 0 to 3600 seconds"},
        BadInput{"PreviewPastAnHour",
                 {"--preview", "3601"},
                 2,
                 "--preview: \"3601\" is not a time from above 0 to 3600 seconds"},
        BadInput{"UnknownFormat", {"--format", "xml"}, 2, "--format: no format \"xml\"; text or json"},
        BadInput{"NoApplyWithARecord",
                 {"--no-apply", "--standard", "2"},
                 2,
                 "--no-apply reads back without applying: a step with it takes no record options"},
        BadInput{"NoApplyWithARecordInALaterStep",
                 {"--then", "--device-string", "1 2 3", "--no-apply"},
                 2,
                 "--no-apply reads back without applying"},
        BadInput{"RecreateInTheFirstStep", {"--recreate"}, 2, "--recreate builds a source anew in a later step"},
        BadInput{"RunOptionInALaterStep",
                 {"--then", "--card=tamaro"},
                 2,
                 "--card is an option of the whole run; give it before the first --then"},
        BadInput{"BadValueInALaterStep", {"--then", "--frame-size", "big"}, 2, "--frame-size: \"big\" is not a number"},
        BadInput{"UnknownCard", {"--card", "bt848"}, 2, "--card: no card \"bt848\"; tamaro (3) or davuvuri (4)"},
        BadInput{"InfiniteRate", {"--sim-rate", "1e400"}, 2, "--sim-rate: \"1e400\" is not a finite number"},
        BadInput{"UnknownResultName", {"--sim-fail", "SetGopSize=E_BROKEN"}, 2, "\"E_BROKEN\" is not a number"},
        BadInput{"MissingValue", {"--standard"}, 2, "--standard needs a value"},
        BadInput{"NotANumber", {"--frame-size", "3x"}, 2, "--frame-size: \"3x\" is not a number"},
        BadInput{"TooLarge",
                 {"--standard", "2147483648"},
                 2,
                 "--standard: 2147483648 is out of range (-2147483648 to 2147483647)"},
        BadInput{"PastALongLong",
                 {"--frame-size", "99999999999999999999"},
                 2,
                 "--frame-size: 99999999999999999999 is out of range (-2147483648 to 2147483647)"},
        BadInput{"ResultPastALongLong",
                 {"--sim-status", "0x1000000000000000000000"},
                 2,
                 "--sim-status: 0x1000000000000000000000 is out of range (-2147483648 to 4294967295)"},
        BadInput{"ResultTooLarge", {"--sim-status", "0x100000000"}, 2, "is out of range"},
        BadInput{"RateNotANumber", {"--sim-rate", "fast"}, 2, "--sim-rate: \"fast\" is not a number"},
        BadInput{"NoRate", {"--sim-rate", "0"}, 2, "--sim-rate: \"0\" is not a rate a card runs at"},
        BadInput{"TwoParams", {"--sim-params", "1,2"}, 2, "is not three numbers A,B,C"},
        BadInput{"FourParams", {"--sim-params", "1,2,3,4"}, 2, "is not three numbers A,B,C"},
        BadInput{"ThenWithAValue", {"--then=1"}, 2, "--then takes no value; it starts the next step"},
        BadInput{"PictureOfNoKnownKind",
                 {"--snapshot", "bars.gif"},
                 2,
                 "--snapshot: \"bars.gif\" is no picture file the probe writes; its name ends in .png, .bmp, .jpg, "
                 ".jpeg, .tif or .tiff"},
        BadInput{"FlagNeitherTrueNorFalse", {"--compressed=maybe"}, 2, "--compressed: \"maybe\" is not true or false"},
        BadInput{"AnOptionForAValue", {"--device-string", "--compressed"}, 2, "--device-string needs a value"},
        BadInput{"AnEmptyFileName", {"--snapshot=", "--trace"}, 2, "--snapshot needs a file name"},
        BadInput{"HexWhereDecimal", {"--standard", "0x10"}, 2, "--standard: \"0x10\" is not a number"},
        BadInput{"SpaceBeforeANumber", {"--frame-size", " 1"}, 2, "--frame-size: \" 1\" is not a number"},
        BadInput{"SpaceAfterATime", {"--stream", "1 "}, 2, "--stream: \"1 \" is not a number"},
        BadInput{"HexTime", {"--stream", "0x10"}, 2, "--stream: \"0x10\" is not a number"},
        BadInput{"ListFormatsWithARecord",
                 {"--list-formats", "--standard", "1"},
                 2,
                 "--list-formats lists the formats of the card as it is found, before any record: it takes no "
                 "--standard"},
        BadInput{"ListFormatsWithASnapshot", {"--list-formats", "--snapshot", "x.png"}, 2, "it takes no --snapshot"},
        BadInput{"ListDevicesWithAStream",
                 {"--list-devices", "--stream", "1"},
                 2,
                 "--list-devices lists the devices there are and runs no step: it takes no --stream"},
        BadInput{"ListingWithASecondStep",
                 {"--list-devices", "--then", "--frame-size", "2"},
                 2,
                 "--list-devices lists what is there and runs no step: it takes no --then"},
        BadInput{"UnknownMethod", {"--sim-fail", "SetGopLength"}, 2, "no driver method \"SetGopLength\""},
        BadInput{"SilentSetter", {"--sim-silent", "SetRate"}, 2, "SetRate writes no value"},
        BadInput{"UnknownInterface", {"--sim-without", "filter"}, 2, "no interface \"filter\""},
        BadInput{"NoSuchDevice", {"--device", "Tamaro Card 7"}, 1, "no capture device is named \"Tamaro Card 7\""},
        BadInput{"NoDeviceAtIndex", {"--device", "@9"}, 1, "no capture device @9; --list-devices lists"},
        BadInput{"NoDeviceAtPath", {"--device-path", "nowhere"}, 1, "no capture device has the path \"nowhere\""},
        BadInput{"TwoDevices", {"--device", "@0", "--device-path", "x"}, 2, "give one of them"},
        BadInput{"PluginDoesNotLoad", {"--plugin", "no-such-plugin.dll"}, 1, "cannot load the plug-in"},
        BadInput{"PluginWithoutEntry",
                 {"--plugin", TAMA_HOST_LIBRARY},
                 1,
                 "is not a Tamaro plug-in: it has no Tama::InitTamaDll"}),
    [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

} // namespace
