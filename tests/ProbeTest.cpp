// tamaro-probe, run as its users run it: the trace and results it prints for
// a table of option sets, and what it says to input it cannot act on.
#include "DeliveredFormats.h"
#include "DriverSlots.h"
#include "KCTamaEncoderRegistry.h"
#include "KCVsCaptureDevices.h"
#include "ProbeOutput.h"
#include "SimulatedCard.h"
#include "TamaBuild.h"
#include "TestRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#ifdef _WIN32
#include "DeviceList.h"
#include "RegisteredServer.h"
#include "VideoFormat.h"
#endif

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
using testing::IsEmpty;
using testing::Not;

namespace {

// The tests write their values under this key in HKEY_LOCAL_MACHINE and remove them again, since a
// value left behind would change what later runs send to the encoder.
const std::string kKey = KCTamaEncoderRegistry::Key();

// The same file is what the probe as a program must print for this record.
std::string Golden()
{
    // Binary mode leaves the line ends as they are in the file, so the comparison with the probe's
    // output is byte for byte.
    std::ifstream in(TAMA_PROBE_GOLDEN, std::ios::binary);
    // Names the path when the file is missing. The function then returns an empty string, and the
    // caller's comparison fails as well.
    EXPECT_TRUE(in) << TAMA_PROBE_GOLDEN;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The one test that compares a whole trace. A wanted change in the wording or order of the output
// means a new golden file, which the registered-card test also builds on.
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
    // Becomes the test's name, so it has to be unique in the table and made of letters, digits and
    // underscores.
    const char* name;
    Lines arguments;
    const char* section; // the heading the lines are under
    Lines present;       // lines that the option brings, in this order
    Lines absent;        // lines that it takes away from the whole output
    // Left out of most entries, which then expect 0. It is the last member so that the others can
    // be given without it.
    int status = 0;      // 3 where the card reports a failure
};

class ProbeOptionTest : public testing::TestWithParam<OptionCase> {};

TEST_P(ProbeOptionTest, ReachesTheCard)
{
    const OptionCase& c = GetParam();
    const Output run = Probe(c.arguments);
    // Stops here on another status: the missing lines that would follow are just its consequences,
    // and the probe's errors are printed with it.
    ASSERT_EQ(run.status, c.status) << run.err;
    // The lines from the heading that begins with this text up to the next heading, so a line
    // printed under another heading does not count.
    const Lines section = run.Section(c.section);
    auto at = section.begin();
    for (const std::string& line : c.present) {
        // The search goes on from the last match, which gives the order. It starts at that match
        // and not after it, so naming one line twice would not ask for two occurrences.
        at = std::find(at, section.end(), line);
        ASSERT_NE(at, section.end()) << line << " missing or out of order under " << c.section;
    }
    // Checked against the whole output, not just the section, and by whole lines: a call that
    // failed has its result appended and is a different line from one that succeeded.
    for (const std::string& line : LinesOf(run.out)) {
        EXPECT_THAT(c.absent, Not(Contains(line)));
    }
}

// Without options the run is for the Davuvuri card, standard 1, code 0, uncompressed. A code
// reaches the card as a mode: code 1 is mode 2 and code 2 is mode 3, with 0, 0 for the size.
// Standard 2 uncompressed on the Davuvuri card sends mode 4 with the size written out. Code 3
// doubles its rate, so a simulated 25 reads back as 50, or 20000 microseconds a frame. After a
// failed encoder call the calls that would follow it are absent.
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

// A run that succeeds and what it has to say about itself on standard error, in order. An empty
// list asks for silence.
struct NoteCase {
    const char* name;
    Lines arguments;
    Lines notes; // on standard error, after "note: "
};

class ProbeNoteTest : public testing::TestWithParam<NoteCase> {};

TEST_P(ProbeNoteTest, SaysWhatSurprisesPeople)
{
    const Output run = Probe(GetParam().arguments);
    // A note by itself is no failure: each of these runs still ends with 0.
    EXPECT_EQ(run.status, 0);
    Lines notes;
    for (const std::string& line : LinesOf(run.err)) {
        // A line without the prefix would be an error message and not a note. The check also makes
        // sure that the six characters cut off next are the prefix.
        ASSERT_EQ(line.rfind("note: ", 0), 0u) << line;
        notes.push_back(line.substr(6));
    }
    EXPECT_EQ(notes, GetParam().notes);
}

// The device string is read number by number until one fails. In "1,2,3" the comma ends the
// reading after 1. In "5 99999999999 7" the second number exceeds the range of an int, becomes the
// largest one, 2147483647, and ends the reading, so the third stays 0. A simulated rate of 25 is
// doubled by code 3, hence the 50 in the second entry.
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
    TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 25);
    const Output run = Probe({"--compressed"});
    // Removed before anything is checked, so that a failed expectation does not leave the value
    // behind for the next test.
    TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "GopSize");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.Section("Applying"), testing::Contains("encoder.SetGopSize(25)"));
    // Quality has no value in the registry here, so its default is sent: the two values are looked
    // up independently.
    EXPECT_THAT(run.Section("Applying"), testing::Contains("encoder.SetQuality(85)"));
}

// Where the encoder's values came from, as the plug-in read them.
struct RegistryCase {
    const char* name;
    // A plain function pointer, which a lambda without captures converts to. The registry is
    // written when the test runs and not when the table is built.
    void (*write)();
    const char* line;
};

class ProbeRegistryTest : public testing::TestWithParam<RegistryCase> {
protected:
    void TearDown() override
    {
        // Both values are deleted whatever the case wrote, and also after a failed assertion, so
        // that each case starts from an empty key.
        TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "GopSize");
        TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "VideoQuality");
    }
};

TEST_P(ProbeRegistryTest, SaysWhatThePluginReadAndWhereFrom)
{
    GetParam().write();
    const Output run = Probe({"--compressed"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Eight lines, whatever they say. The registry's line starts with "# " and so ends the
    // section; printed as an ordinary line it would be a ninth.
    EXPECT_THAT(run.Section("Applying"), testing::ElementsAre(testing::_, testing::_, testing::_, testing::_,
                                                              testing::_, testing::_, testing::_, testing::_))
        << "the registry's line is a heading of its own, after the calls";
    // Exactly one such line in the whole output, with both values in it.
    EXPECT_THAT(LinesStartingWith(run.out, "# Registry: "),
                testing::ElementsAre(std::string("# Registry: ") + GetParam().line));
}

// Each value is either taken as it stands or replaced by its default with the reason in brackets.
// The text "70" is stored with its terminator, hence 3 bytes, and is not converted to a number.
const RegistryCase kRegistryCases[] = {
    RegistryCase{"None", [] {}, "GopSize = 10 (no value: default), VideoQuality = 85 (no value: default)"},
    RegistryCase{"GopSizeSet", [] { TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 15); },
                 "GopSize = 15, VideoQuality = 85 (no value: default)"},
    RegistryCase{"BothSet",
                 [] {
                     // Zero is a value like another and must not be mistaken for a missing one.
                     TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 0);
                     // The largest 32-bit value, which shows that it is printed unsigned and not
                     // as -1.
                     TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "VideoQuality", 4294967295u);
                 },
                 "GopSize = 0, VideoQuality = 4294967295"},
    RegistryCase{"QualityAsText", [] { TestRegistry::SetString(HKEY_LOCAL_MACHINE, kKey, "VideoQuality", "70"); },
                 "GopSize = 10 (no value: default), VideoQuality = 85 (a 3-byte REG_SZ, not a 4-byte REG_DWORD: "
                 "default)"}
#ifdef _WIN32
    ,
    RegistryCase{"ShortDword",
                 [] {
                     // The declared type is right and the size is not: two bytes stored as a
                     // REG_DWORD.
                     const WORD two = 25;
                     TestRegistry::Set(HKEY_LOCAL_MACHINE, kKey, "GopSize", REG_DWORD, &two, sizeof two);
                 },
                 "GopSize = 10 (a 2-byte REG_DWORD, not a 4-byte REG_DWORD: default), VideoQuality = 85 (no "
                 "value: default)"},
    RegistryCase{"LongBinary",
                 [] {
                     // Here both are wrong: the type is binary and the eight bytes are more than
                     // the reader's four.
                     const unsigned char eight[8] = {25};
                     TestRegistry::Set(HKEY_LOCAL_MACHINE, kKey, "VideoQuality", REG_BINARY, eight, sizeof eight);
                 },
                 "GopSize = 10 (no value: default), VideoQuality = 85 (an 8-byte REG_BINARY, not a 4-byte "
                 "REG_DWORD: default)"}
#endif
};

INSTANTIATE_TEST_SUITE_P(Values, ProbeRegistryTest, testing::ValuesIn(kRegistryCases),
                         [](const testing::TestParamInfo<RegistryCase>& info) { return info.param.name; });

TEST(ProbeTest, ReadsNoRegistryForAnUncompressedRecord)
{
    const Output run = Probe({"--standard", "2"});
    // Looks through the whole output for the heading: without compression no encoder values are
    // needed, so there is nothing to report about them.
    EXPECT_EQ(run.out.find("# Registry"), std::string::npos) << run.out;
}

#ifdef _WIN32
TEST(ProbeTest, RefusesToWriteTheRealRegistry)
{
    // On Windows the value would stay in the machine's registry after the run, so the option is
    // refused as a usage error and the message gives the command to type instead.
    const Output run = Probe({"--registry", "GopSize=25"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("reg add \"HKLM\\Software\\Kavrel\\Common\\Tamaro Davuvuri\" /v \"GopSize\""));
    // Selects the 32-bit view of the registry, the one that a 32-bit plug-in sees on 64-bit
    // Windows.
    EXPECT_THAT(run.err, HasSubstr("/reg:32"));
}
#else
TEST(ProbeTest, WritesTheHostsRegistryForTheRun)
{
    // The option may be given more than once, one value each time, and both reach the encoder in
    // this run.
    const Output run = Probe({"--compressed", "--registry", "GopSize=25", "--registry", "VideoQuality=4294967295"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.Section("Applying"), testing::Contains("encoder.SetGopSize(25)"));
    EXPECT_THAT(run.Section("Applying"), testing::Contains("encoder.SetQuality(4294967295)"));
    // Asks with 10 as the default: getting it back, and not 25, shows that the value is gone after
    // the run.
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 10), 10ul) << "left as it was found";
}
#endif

#ifdef _WIN32
// TamaroSimCard.dll registered in this prefix: the probe, as a host, then
// reaches the card through the system device enumerator, COM activation and
// the filter graph.
class RegisteredCardTest : public RegisteredServerTest {
protected:
    // The output without the lines that say which device a name resolved to
    // and the card its interfaces make it.
    static std::string WithoutResolution(std::string out)
    {
        // Each heading is one whole line, removed with its line end. If it starts at 100 and its
        // line end is at 150, 51 characters go. A heading that is not there leaves the text as it
        // was.
        for (const char* heading : {"# The device is ", "# The device offers "}) {
            const std::size_t at = out.find(heading);
            if (at != std::string::npos) {
                out.erase(at, out.find('\n', at) + 1 - at);
            }
        }
        return out;
    }
};

TEST_F(RegisteredCardTest, EnumeratorListsBothCards)
{
    // A superset, because the machine may have capture devices of its own beside these two.
    EXPECT_THAT(Listed(), testing::IsSupersetOf({"Simulated Tamaro", "Simulated Tamaro Davuvuri"}));
}

// The host's lookup walks every device to the enumerator's end (S_FALSE).
TEST_F(RegisteredCardTest, ANameNoDeviceHasFindsNone)
{
    // A registered name with something added, so a lookup that compared just the beginning would
    // wrongly find a device.
    const Output run = Probe({"--device", "Simulated Tamaro Davuvuri 2", "--trace"});
    EXPECT_EQ(run.status, 1);
    // Status 1 with the name in the message: the command line was fine, the device was not there.
    EXPECT_THAT(run.err, HasSubstr("no capture device is named \"Simulated Tamaro Davuvuri 2\""));
}

TEST_F(RegisteredCardTest, DrivenByNameItAnswersAsTheSimulatedCardDoes)
{
    const Lines tamaro = {"--card", "tamaro", "--frame-size", "1", "--device-string", "7 x 9"};
    Lines byName = tamaro;
    byName.insert(byName.end(), {"--device", "Simulated Tamaro", "--trace"});
    // The two runs differ in how they get at the card. Once the lines about finding the device are
    // taken out, the traces must be the same to the letter.
    EXPECT_EQ(WithoutResolution(Probe(byName).out), Probe(tamaro).out);
}

TEST_F(RegisteredCardTest, ListedWithTheirInterfacesAndDrivenByPlaceAndPath)
{
    const Output list = Probe({"--list-devices"});
    EXPECT_EQ(list.status, 0) << list.err;
    // How the system names software devices in the video input category: this prefix, then the
    // name of the device.
    const std::string category = "@device:sw:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\";
    EXPECT_THAT(list.out, HasSubstr(" name=\"Simulated Tamaro\" path=\"" + category +
                                    "Simulated Tamaro\" control=yes encoder=no card=\"3 Tamaro\""));
    // The quotation mark after the name is part of the text searched for, so the entry of the card
    // with the shorter name does not match.
    const std::string davuvuri = " name=\"Simulated Tamaro Davuvuri\" path=\"" + category +
                                 "Simulated Tamaro Davuvuri\" control=yes encoder=yes card=\"4 Tamaro Davuvuri\"";
    const std::size_t line = list.out.find(davuvuri);
    ASSERT_NE(line, std::string::npos) << list.out;
    // Goes back from the name to the nearest @, where this entry's index begins. The text between
    // the two, such as "@1", is what --device accepts.
    const std::size_t at = list.out.rfind('@', line);
    const std::string index = list.out.substr(at, line - at);

    // What the by-name run prints, with the device it resolved to.
    std::string expected = Golden();
    const std::string adding = "# Adding the source filter to the graph\n";
    // The lines about the device belong right after this heading, which has no line end in the
    // search but one here, so the insertion starts on a fresh line.
    expected.insert(expected.find(adding) + adding.size(),
                    "# The device is " + index + davuvuri +
                        "\n# The device offers ICaptureCardControl and ICaptureCardEncoder: a Tamaro Davuvuri card "
                        "(type code 4)\n");
    // A registered simulated card is traced without being asked.
    for (const Lines& pick : {Lines{"--device", index, "--trace"},
                              Lines{"--device-path", category + "Simulated Tamaro Davuvuri", "--trace"},
                              Lines{"--device", "Simulated Tamaro Davuvuri"}}) {
        Lines arguments = pick;
        // The options the golden file was made with; with others the comparison would fail for
        // that reason alone.
        arguments.insert(arguments.end(), {"--compressed", "--standard", "2", "--device-string", "5 -3 120"});
        const Output run = Probe(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected) << pick[1];
    }
}

TEST_F(RegisteredCardTest, AnswersAsItsSettingsInTheRegistrySay)
{
    // A registered card reads its settings from a key named after the device, under the current
    // user.
    const std::string key = "Software\\Tamaro Simulated Card\\Simulated Tamaro Davuvuri";
    // 1 is S_FALSE, a success code that still makes IsDeviceOk false, as checked at the end.
    const DWORD status = 1;
    // The registry stores unsigned numbers: -3 goes in as 4294967293 and must come out of the card
    // as -3 again.
    const DWORD params[3] = {5, static_cast<DWORD>(-3), 120};
    TestRegistry::Set(HKEY_CURRENT_USER, key, "Status", REG_DWORD, &status, sizeof status);
    for (int i = 0; i < 3; ++i) {
        // The values are named Param1 to Param3, counted from one where the array counts from
        // zero.
        TestRegistry::Set(HKEY_CURRENT_USER, key, "Param" + std::to_string(i + 1), REG_DWORD, &params[i],
                          sizeof params[i]);
    }
    const std::string fail = "SetGopSize=0x80004001";
    // The size of a REG_SZ includes the terminating zero, hence one more than the length.
    TestRegistry::Set(HKEY_CURRENT_USER, key, "Fail", REG_SZ, fail.c_str(), static_cast<DWORD>(fail.size() + 1));
    TestRegistry::Set(HKEY_CURRENT_USER, key, "Rate", REG_SZ, "25", 3);

    // The same settings as options of the in-process card: status, three parameters, one failing
    // method and the rate.
    const Lines options = {"--compressed",          "--sim-status", "1", "--sim-params", "5,-3,120", "--sim-fail",
                           "SetGopSize=0x80004001", "--sim-rate",   "25"};
    Lines byName = {"--compressed", "--device", "Simulated Tamaro Davuvuri", "--trace"};
    const Output registered = Probe(byName);
    // The outputs are compared whole, so a setting that is read differently from its option shows
    // up wherever it has an effect.
    EXPECT_EQ(WithoutResolution(registered.out), Probe(options).out)
        << "the registered card as the simulated one with the same options";
    EXPECT_THAT(registered.out, HasSubstr("encoder.SetGopSize(10) -> 0x80004001 E_NOTIMPL"));
    EXPECT_THAT(registered.out, HasSubstr("IsDeviceOk = false"));
}

// What the registered card delivers through Wine's filter graph once the
// plug-in applied a record, judged by the samples' own time stamps.
struct StreamCase {
    // 3 for the Tamaro card and 4 for the Davuvuri, as for the probe's own --card.
    int card;
    int standard;
    bool compressed;
    int frameSize;
};

// Each setting read as the probe's options are, whatever its length; what
// cannot be taken up is said, and the rest still holds.
TEST_F(RegisteredCardTest, ReadsItsSettingsStrictlyAndSaysWhatItDoesNotTakeUp)
{
    const std::string key = "Software\\Tamaro Simulated Card\\Simulated Tamaro Davuvuri";
    // Four different bytes, so that an answer put together in another order or from another value
    // would be seen. In decimal this is 287454020.
    const DWORD first = 0x11223344;
    const BYTE shortValue = 7;
    TestRegistry::Set(HKEY_CURRENT_USER, key, "Param1", REG_DWORD, &first, sizeof first);
    // One byte under a type that promises four. The setting must be refused, and the card must
    // answer 0 and not the leftovers of Param1.
    TestRegistry::Set(HKEY_CURRENT_USER, key, "Param2", REG_DWORD, &shortValue, sizeof shortValue);
    const unsigned long long eight = 9;
    TestRegistry::Set(HKEY_CURRENT_USER, key, "Param3", REG_BINARY, &eight, sizeof eight);
    // Written through the UTF-16 interface so that the single byte is stored as it is: half a
    // character.
    TestRegistry::SetRaw(HKEY_CURRENT_USER, key, "Status", REG_SZ, &shortValue, sizeof shortValue);
    // With 300 spaces in front, the method's name begins beyond the 256th character, so a reader
    // with a short buffer would lose it. The spaces and the lower case must not matter either.
    TestRegistry::SetString(HKEY_CURRENT_USER, key, "Fail", std::string(300, ' ') + "setgopsize=e_notimpl");
    TestRegistry::SetString(HKEY_CURRENT_USER, key, "Without", "Control");
    // The first word is refused and the second still holds: one bad word does not cost the rest of
    // the setting.
    TestRegistry::SetString(HKEY_CURRENT_USER, key, "Silent", "QueryInterface GetParam3");
    TestRegistry::SetString(HKEY_CURRENT_USER, key, "Rate", "25fps");
    // A misspelt name is reported together with the names that exist.
    TestRegistry::SetDWORD(HKEY_CURRENT_USER, key, "Stauts", 1);

    const Output list = Probe({"--list-devices"});
    // The notes do not make listing the devices a failure.
    EXPECT_EQ(list.status, 0) << "a card told to hand out nothing with S_OK is not";
    EXPECT_THAT(list.out, HasSubstr("name=\"Simulated Tamaro Davuvuri\""));
    const std::string card = "note: \"Simulated Tamaro Davuvuri\" does not take up its setting ";
    // In the order the registry keeps the values.
    EXPECT_THAT(LinesOf(list.err),
                testing::UnorderedElementsAre(
                    card + "Param2: a 1-byte REG_DWORD, where a 4-byte REG_DWORD or a REG_SZ goes",
                    card + "Param3: an 8-byte REG_BINARY, where a 4-byte REG_DWORD or a REG_SZ goes",
                    card + "Status: a 1-byte REG_SZ, which holds no whole UTF-16 character",
                    card + "Silent: QueryInterface cannot be silenced; one of GetRate, GetParam2, GetParam1, GetParam3",
                    card + "Rate: \"25fps\" is not a number",
                    card + "Stauts: not a setting of the simulated card; Status, Rate, Param1, Param2, Param3, Fail, "
                           "Silent, Without"));

    // What it took up: no control interface, so the plug-in calls nothing.
    const Output run = Probe({"--device", "Simulated Tamaro Davuvuri", "--compressed"});
    // Withholding the control interface took effect although its neighbours in the key were
    // refused. Without that interface the plug-in has nothing to call, which the probe counts as a
    // failure.
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_THAT(run.out, HasSubstr("filter.QueryInterface(ICaptureCardControl) -> 0x80004002 E_NOINTERFACE"));
    EXPECT_THAT(run.err, HasSubstr(card + "Rate: \"25fps\" is not a number"));

    // With the interface back, the settings hidden behind its absence can be seen at work in a
    // second run.
    TestRegistry::DeleteValue(HKEY_CURRENT_USER, key, "Without");
    const Output taken = Probe({"--device", "Simulated Tamaro Davuvuri", "--compressed"});
    EXPECT_THAT(taken.out, HasSubstr("encoder.SetGopSize(10) -> 0x80004001 E_NOTIMPL")) << "past 256 characters";
    EXPECT_THAT(taken.out, HasSubstr("control.GetParam1() = 287454020"));
    EXPECT_THAT(taken.out, HasSubstr("control.GetParam2() = 0")) << "not the bytes of the value before";
    EXPECT_THAT(taken.out, HasSubstr("control.GetParam3() = 0")) << "silent, past a word refused: the plug-in's own 0";
    // The configuration read back is built from the same three answers, so the refused and the
    // silenced parameter appear as 0 here too.
    EXPECT_THAT(taken.out, HasSubstr("deviceString \"287454020 0 0\""));
}

TEST_F(RegisteredCardTest, DeliversWhatEachRecordAskedFor)
{
    std::vector<StreamCase> cases;
    for (int card : {3, 4}) {
        for (int standard : {1, 2}) {
            for (bool compressed : {false, true}) {
                for (int frameSize = 0; frameSize < 4; ++frameSize) {
                    // Leaves out compression on the Tamaro card, which has no encoder. That makes
                    // 8 cases for it and 16 for the other card, 24 in all.
                    if (!compressed || card == 4) {
                        cases.push_back({card, standard, compressed, frameSize});
                    }
                }
            }
        }
    }
    // A short GOP, so that a short run holds several sync points.
    struct Gop {
        // Set for the whole loop and removed by the destructor, which also runs when a failed
        // ASSERT returns from the test early.
        Gop() { TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 3); }
        ~Gop() { TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "GopSize"); }
    } gop;
    for (const StreamCase& c : cases) {
        // Names the case in the messages of failures below, as all 24 run in one test.
        SCOPED_TRACE("card " + std::to_string(c.card) + ", standard " + std::to_string(c.standard) +
                     (c.compressed ? ", compressed" : "") + ", frame size " + std::to_string(c.frameSize));
        // About 10 frames after the graph's start.
        Lines arguments = {"--format",     "json",
                           "--stream",     "0.6",
                           "--device",     c.card == 3 ? "Simulated Tamaro" : "Simulated Tamaro Davuvuri",
                           "--card",       std::to_string(c.card),
                           "--standard",   std::to_string(c.standard),
                           "--frame-size", std::to_string(c.frameSize)};
        if (c.compressed) {
            arguments.push_back("--compressed");
        }
        const Output run = Probe(arguments);
        // Must hold before the output is parsed: a run that failed may lack the stream that the
        // next line takes out.
        ASSERT_EQ(run.status, 0) << run.err << run.out;
        const nlohmann::json stream = nlohmann::json::parse(run.out).at("steps").at(0).at("stream");
        const DeliveredSize size = ExpectedSize(c.card, c.standard, c.compressed, c.frameSize);
        EXPECT_EQ(stream.at("width"), size.width);
        EXPECT_EQ(stream.at("height"), size.height);
        EXPECT_EQ(stream.at("subtype"), c.compressed ? "MP4S" : "RGB32");
        // Four frames are also the fewest that can show the spacing checked below: with a sync
        // point every 3 frames, the first two are frames 0 and 3.
        ASSERT_GE(stream.at("frames").get<int>(), 4) << "0.6 s at 25 frames a second or more";
        EXPECT_EQ(stream.at("gaps"), 0);
        // Each spacing is the frame's duration in 100 ns, rounded one way or the other.
        const double frame = 1e7 / ExpectedRate(c.card, c.standard, c.frameSize);
        for (const std::int64_t interval : stream.at("intervals").get<std::vector<std::int64_t>>()) {
            EXPECT_TRUE(interval == static_cast<std::int64_t>(std::floor(frame)) ||
                        interval == static_cast<std::int64_t>(std::ceil(frame)))
                << interval << " for " << frame;
        }
        if (c.compressed) {
            // The list must hold the single value 3: one spacing off the rhythm would add another
            // entry.
            EXPECT_EQ(stream.at("syncSpacing").get<std::vector<int>>(), std::vector<int>{3})
                << "the registry's GOP length, as the plug-in sent it";
        } else {
            // Each uncompressed frame stands by itself, so each is a sync point and the spacing is
            // 1.
            EXPECT_EQ(stream.at("syncSpacing").get<std::vector<int>>(), std::vector<int>{1});
        }
    }
}

TEST_F(RegisteredCardTest, FormatChangedBetweenStepsReachesTheConnectedStream)
{
    // Options carry over from step to step: the second adds frame size 2 to standard 2, and the
    // third adds compression to both.
    const Output run = Probe({"--stream", "0.6", "--device", "Simulated Tamaro Davuvuri", "--standard", "2", "--then",
                              "--frame-size", "2", "--then", "--compressed"});
    ASSERT_EQ(run.status, 0) << run.err;
    Lines streams;
    for (const std::string& line : LinesStartingWith(run.out, "stream: ")) {
        // Cuts out what stands between the first comma and " fps". From "stream: 18 frames,
        // 704x480 RGB32, 29.97 fps" this leaves "704x480 RGB32, 29.97", without the frame count,
        // which may vary.
        streams.push_back(line.substr(line.find(", ") + 2, line.find(" fps") - line.find(", ") - 2));
    }
    // Compressed, the third step's record takes the mode path: code 2 is mode 3.
    EXPECT_EQ(streams, (Lines{"704x480 RGB32, 29.97", "176x112 RGB32, 29.97", "176x112 MP4S, 29.97"})) << run.out;
}

TEST_F(RegisteredCardTest, ACardThatDeliversNothingIsAFailure)
{
    // A card that runs at a frame every 10 s captures its first 10 s after
    // the graph's start.
    const std::string key = "Software\\Tamaro Simulated Card\\Simulated Tamaro Davuvuri";
    // 0.1 frames a second put the first frame 10 s after the start, twice as long as the 5 s the
    // probe waits for it.
    TestRegistry::SetString(HKEY_CURRENT_USER, key, "Rate", "0.1");
    const Output silent = Probe({"--stream", "0.2", "--device", "Simulated Tamaro Davuvuri"});
    // The record was applied without an error, but a stream that was asked for and brought nothing
    // still counts as the card's failure.
    EXPECT_EQ(silent.status, 3) << silent.out;
    EXPECT_THAT(silent.out, HasSubstr("control.GetRate() = 0.1\n"));
    EXPECT_THAT(silent.out, HasSubstr("stream: 0 frames"));
    EXPECT_THAT(silent.err, HasSubstr("note: the card delivered no frame within 5 s of the graph's start"));
}

// The capture pin's formats, as a program asks them, in both forms.
TEST_F(RegisteredCardTest, ListsTheFormatsOfItsCapturePin)
{
    const Output text = Probe({"--list-formats", "--device", "Simulated Tamaro Davuvuri"});
    EXPECT_EQ(text.status, 0) << text.err;
    Lines expected{
        "# Formats of the capture pin of \"Simulated Tamaro Davuvuri\", as the card is found, before any record"};
    // Four sizes with four subtypes each make 16 lines, grouped by size. The order is part of what
    // is compared.
    for (const char* size : {"704x480", "704x240", "352x240", "176x112"}) {
        for (const char* subtype : {"RGB32", "RGB24", "YUY2", "UYVY"}) {
            // The upper rate comes from an interval 0.5 % shorter than the card's: 333667 / 1.005
            // is about 332007 units of 100 ns, and 10,000,000 / 332007 is 30.12.
            expected.push_back(std::string(subtype) + ' ' + size + " at 29.97 fps, takes 1 to 30.12 fps");
        }
    }
    EXPECT_EQ(LinesOf(text.out), expected) << "the sizes of a new card's standard, index 1, in four layouts";
    const nlohmann::json one =
        nlohmann::json::parse(Probe({"--list-formats", "--device", "Simulated Tamaro", "--format", "json"}).out);
    EXPECT_EQ(one.at("exitStatus"), 0);
    EXPECT_EQ(one.at("formats").size(), 16u);

    // Under each device in the listing, its formats, indented.
    const Lines listed = LinesOf(Probe({"--list-devices", "--list-formats"}).out);
    std::vector<std::string> indented;
    // Begins after the heading, which the listing of devices does not repeat.
    for (auto line = expected.begin() + 1; line != expected.end(); ++line) {
        indented.push_back("  " + *line);
    }
    // The closing quotation mark keeps the shorter name from matching the entry of the other card.
    for (const char* device : {"Simulated Tamaro\"", "Simulated Tamaro Davuvuri\""}) {
        const auto at = std::find_if(listed.begin(), listed.end(), [&](const std::string& line) {
            return line.rfind("@", 0) == 0 && line.find(std::string("name=\"") + device) != std::string::npos;
        });
        ASSERT_NE(at, listed.end()) << device;
        // The device's own line and its 16 formats must be there before the range at + 1 to at +
        // 17 is read.
        ASSERT_GE(listed.end() - at, 17) << device;
        EXPECT_EQ(std::vector<std::string>(at + 1, at + 17), indented) << device;
    }
    const Output json = Probe({"--list-devices", "--list-formats", "--format", "json"});
    EXPECT_EQ(nlohmann::json::parse(json.out).at("exitStatus"), 0);
    const nlohmann::json devices = nlohmann::json::parse(json.out).at("devices");
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(devices.empty());
    for (const nlohmann::json& device : devices) {
        const nlohmann::json& formats = device.at("formats");
        ASSERT_EQ(formats.size(), 16u) << device.at("name");
        // From one frame a second to 0.5 % faster than the frame interval
        // the type gives, 333667 units of 100 ns.
        const nlohmann::json ninth = {{"subtype", "YUY2"},       {"minWidth", 352},     {"minHeight", 240},
                                      {"maxWidth", 352},         {"maxHeight", 240},    {"minRate", 1.0},
                                      {"maxRate", 1e7 / 332007}, {"rate", 1e7 / 333667}};
        // Index 10 counts from zero through groups of four: two groups are passed, which leads to
        // 352x240, and the third subtype in that group is YUY2.
        EXPECT_EQ(formats[10], ninth);
    }
}
#endif

#ifdef _WIN32
// The format each record leaves the card's capture pin in, said without
// streaming, for both cards, both standards and each frame-size code.
class ProbeFormatLineTest : public testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(ProbeFormatLineTest, SaysTheFormatAfterEachStep)
{
    const auto [card, standard, frameSize] = GetParam();
    // Neither a stream nor a device is asked for: the format line has to appear in a plain run of
    // the in-process card.
    const Output run = Probe({"--card", std::to_string(card), "--standard", std::to_string(standard), "--frame-size",
                              std::to_string(frameSize)});
    ASSERT_EQ(run.status, 0) << run.err;
    // False for compression, since the run does not ask for it; the size then depends on the card,
    // the standard and the code.
    const DeliveredSize size = ExpectedSize(card, standard, false, frameSize);
    EXPECT_THAT(LinesOf(run.out),
                Contains("format: " + std::to_string(size.width) + "x" + std::to_string(size.height) + " RGB32 at " +
                         RateText(ExpectedRate(card, standard, frameSize)) + " fps, from the capture pin"));
}

// Two cards, two standards and four codes give 16 tests.
INSTANTIATE_TEST_SUITE_P(Records, ProbeFormatLineTest,
                         testing::Combine(testing::Values(3, 4), testing::Values(1, 2), testing::Values(0, 1, 2, 3)));

// The path --list-formats gives the in-process card is one --device-path takes.
TEST(ProbeTest, TheListedPathOfTheInProcessCardDrivesIt)
{
    // Without --device the listing is about the in-process card, whose path it gives as it does
    // for a registered one.
    const nlohmann::json listed = nlohmann::json::parse(Probe({"--list-formats", "--format", "json"}).out);
    const std::string path = listed.at("device").at("path");
    const Output run = Probe({"--device-path", path, "--format", "json"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The type code of the Davuvuri card, so the path led back to the card that was listed.
    EXPECT_EQ(nlohmann::json::parse(run.out).at("card").at("typeCode"), 4);
}

// A stream's time is counted by the samples' stamps, not the clock: a second
// of a card at 1000 frames a second is a thousand frames, however long the
// graph takes to stop, and the frames that came while it stopped are not.
TEST(ProbeTest, AStreamHoldsTheFramesOfItsTime)
{
    const Output run = Probe({"--sim-rate", "1000", "--frame-size", "2", "--stream", "1", "--format", "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json stream = nlohmann::json::parse(run.out).at("steps").at(0).at("stream");
    // Exactly 1000: one more would mean that frames from the time of stopping were counted, one
    // fewer that the last was cut off.
    EXPECT_EQ(stream.at("frames"), 1000);
    EXPECT_EQ(stream.at("gaps"), 0);
    // 1000 frames a second are 10000 units of 100 ns apart. The list holds the different spacings
    // and not one for each frame, hence the single entry.
    EXPECT_EQ(stream.at("intervals"), nlohmann::json::array({10000}));
}

// A stream is counted from its first frame, which comes about 0.2 s after
// the graph's start under Wine: a tenth of a second of it is frames, and a
// picture alone takes the first frame and no more.
TEST(ProbeTest, AStreamIsCountedFromItsFirstFrame)
{
    const Output brief = Probe({"--stream", "0.1"});
    EXPECT_EQ(brief.status, 0) << brief.err;
    const Lines streamed = LinesStartingWith(brief.out, "stream: ");
    ASSERT_EQ(streamed.size(), 1u);
    // If the tenth of a second ran from the graph's start, it would be over before the first frame
    // arrived, and the count would be 0.
    EXPECT_THAT(streamed[0], testing::Not(testing::StartsWith("stream: 0 frames")));
    const Output picture = Probe({"--snapshot", "first.png"});
    EXPECT_EQ(picture.status, 0) << picture.err;
    // "1 frame, " in the singular: taking the picture alone ends the stream after one frame.
    EXPECT_THAT(LinesStartingWith(picture.out, "stream: "),
                testing::ElementsAre(testing::StartsWith("stream: 1 frame, ")));
    // Cleans up, and by succeeding also shows that the picture had been written.
    EXPECT_TRUE(DeleteFileA("first.png"));
}

// A picture that cannot be taken is refused before the run where every step
// is MPEG-4, else said for its step; either way the run says it failed.
TEST(ProbeTest, APictureOfAnMpeg4StreamIsNotTaken)
{
    const Output all = Probe({"--compressed", "--snapshot", "mpeg4.png"});
    // Status 2 as for any command line that cannot be acted on, because it is known before the
    // start that no step could give a picture.
    EXPECT_EQ(all.status, 2);
    EXPECT_THAT(all.err, HasSubstr("--snapshot: every step asks the Davuvuri card for MPEG-4, which has no picture"));
    EXPECT_EQ(GetFileAttributesA("mpeg4.png"), INVALID_FILE_ATTRIBUTES);

    // The second step turns compression off again, so one of the two can be pictured and the run
    // is not refused at the outset.
    const Output mixed = Probe({"--compressed", "--snapshot", "mixed.png", "--then", "--compressed=false"});
    EXPECT_EQ(mixed.status, 3) << "a picture asked for and not saved";
    EXPECT_THAT(mixed.err, HasSubstr("the card delivers MP4S, which --snapshot cannot picture: nothing is saved"));
    // The picture saved is numbered by its step, 2, and not by how many pictures there were.
    EXPECT_THAT(LinesStartingWith(mixed.out, "snapshot: "),
                testing::ElementsAre(testing::StartsWith("snapshot: \"mixed-2.png\"")));
    EXPECT_EQ(GetFileAttributesA("mixed-1.png"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DeleteFileA("mixed-2.png"));

    // The folder does not exist, which is found out when the file is created and not from the
    // command line, so this is status 3.
    const Output unwritable = Probe({"--snapshot", "no such folder\\x.png"});
    EXPECT_EQ(unwritable.status, 3);
    EXPECT_THAT(unwritable.err,
                HasSubstr("cannot save \"no such folder\\x.png\": the file cannot be made (0x80070003, "))
        << "the code with the system's text";

    const Output json = Probe({"--format", "json", "--snapshot", "json.png", "--frame-size", "2"});
    EXPECT_EQ(json.status, 0) << json.err;
    const nlohmann::json step = nlohmann::json::parse(json.out).at("steps").at(0);
    // With a single step the file has the name as given, without a number.
    EXPECT_EQ(step.at("snapshot").at("file"), "json.png");
    EXPECT_EQ(step.at("snapshot").at("width"), 176);
    // Standard 1 with frame size 2: 176x144 at 25 frames a second, as the pin itself reports it.
    EXPECT_EQ(step.at("format"), nlohmann::json::parse(R"({"width": 176, "height": 144, "subtype": "RGB32",
        "rate": 25.0, "from": "the capture pin"})"));
    DeleteFileA("json.png");
}

// The kind of picture its name says, through the platform's encoders.
TEST(ProbeTest, EachPictureIsOfTheKindItsNameSays)
{
    // The name on the left and the first bytes the file must have on the right. Mixed case checks
    // that the extension is compared without regard to it. The TIFF signature contains a zero, so
    // its length is given; otherwise the string would end there.
    const std::pair<const char*, std::string> kinds[] = {{"bars.png", "\x89PNG"},
                                                         {"bars.BMP", "BM"},
                                                         {"bars.jpg", "\xFF\xD8\xFF"},
                                                         {"bars.jpeg", "\xFF\xD8\xFF"},
                                                         {"bars.tif", std::string("II*\0", 4)},
                                                         {"bars.Tiff", std::string("II*\0", 4)}};
    for (const auto& [name, signature] : kinds) {
        const Output run = Probe({"--snapshot", name, "--frame-size", "2"});
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        // Binary mode, as text mode on Windows could change some of the bytes being compared.
        std::FILE* file = std::fopen(name, "rb");
        ASSERT_NE(file, nullptr) << name;
        // As long as the signature it is compared with, so just the start of the file is read.
        std::string start(signature.size(), '\0');
        EXPECT_EQ(std::fread(start.data(), 1, start.size(), file), start.size());
        std::fclose(file);
        EXPECT_EQ(start, signature) << name;
        DeleteFileA(name);
    }
}

// Step N of several is named FILE-N before the extension, the last dot of
// the name, not of a folder on its way.
TEST(ProbeTest, EachStepsPictureIsNamedBeforeItsExtension)
{
    // A folder left by an earlier run will do as well. Its name contains a dot on purpose, as a
    // place where the number could wrongly be put.
    ASSERT_TRUE(CreateDirectoryA("shots.d", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    struct Named {
        const char* given;
        std::vector<std::string> saved;
        // The name that would come out if the number went before the wrong dot.
        const char* notSaved;
    };
    for (const Named& named :
         {Named{"my.bars.png", {"my.bars-1.png", "my.bars-2.png"}, "my-1.bars.png"},
          Named{"shots.d\\frame.png", {"shots.d\\frame-1.png", "shots.d\\frame-2.png"}, "shots-1.d\\frame.png"}}) {
        // A file left over under that name would make the last check of the turn fail for no
        // reason.
        DeleteFileA(named.notSaved);
        const Output run = Probe({"--snapshot", named.given, "--then", "--frame-size", "2"});
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> said;
        for (const std::string& line : LinesStartingWith(run.out, "snapshot: ")) {
            // Keeps the part before the first comma, which is the word and the quoted file name,
            // and drops the details after it.
            said.push_back(line.substr(0, line.find(',')));
        }
        EXPECT_THAT(
            said, testing::ElementsAre("snapshot: \"" + named.saved[0] + "\"", "snapshot: \"" + named.saved[1] + "\""));
        for (const std::string& file : named.saved) {
            EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
            DeleteFileA(file.c_str());
        }
        EXPECT_EQ(GetFileAttributesA(named.notSaved), INVALID_FILE_ATTRIBUTES) << named.notSaved;
    }
    // Works on an empty folder alone, which is why each picture is deleted as soon as it has been
    // checked.
    RemoveDirectoryA("shots.d");
}
#endif

#ifndef _WIN32
// A host's own device of that name: the probe puts the recorder's stand-in
// in its place for the run, and leaves the lookup as it found it.
TEST(ProbeTest, TracesARegisteredDeviceAndLeavesItRegistered)
{
    const std::string name = "Tamaro Card 1";
    SimulatedCard card;
    // The lookup keeps a reference to the filter, which is the 1 counted after the run.
    KCVsCaptureDevices::Register(name, card.Filter());
    const Output run = Probe({"--device", name, "--trace", "--compressed"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(LinesOf(run.out), Contains("encoder.SetEncoding(1)"));
    EXPECT_EQ(KCVsCaptureDevices::Find(name).Get(), card.Filter()) << "registered as it was";
    EXPECT_EQ(card.References(), 1u) << "the lookup's, and nothing the plug-in or the stand-in took";
    KCVsCaptureDevices::Unregister(name);
    // Once the name is gone, so is the last reference to the card.
    EXPECT_EQ(card.References(), 0u);
}

// Every exit status 3 names its causes, and a name that finds nothing says
// what there is.
TEST(ProbeTest, ExplainsEachFailure)
{
    // A silenced GetRate leaves the plug-in's own -1 in place. The call itself succeeded, so it is
    // the value that makes this a failure.
    const Output rate = Probe({"--sim-silent", "GetRate"});
    EXPECT_EQ(rate.status, 3);
    EXPECT_THAT(rate.err, HasSubstr("note: the card reports -1 frames per second, a rate no card can run at\n"));
    const Output status = Probe({"--sim-status", "S_FALSE", "--sim-fail", "GetParam2=0x80040200"});
    EXPECT_EQ(status.status, 3);
    // Compared whole: two causes, one note each, and nothing else on standard error.
    EXPECT_EQ(status.err, "note: IsDeviceOk is false: control.GetStatus() answered 0x00000001 S_FALSE, not S_OK\n"
                          "note: control.GetParam2() failed: 0x80040200\n");
    // The last line of the output repeats both causes, joined with a semicolon, for readers who do
    // not look at standard error.
    EXPECT_EQ(LinesOf(status.out).back(),
              "result: the card reported 2 failures: IsDeviceOk is false: control.GetStatus() answered 0x00000001 "
              "S_FALSE, not S_OK; control.GetParam2() failed: 0x80040200");

    const std::string name = "Tamaro Card 1";
    SimulatedCard card;
    KCVsCaptureDevices::Register(name, card.Filter());
    // The same name in lower case is not found, because the lookup minds the case, but it is close
    // enough to be suggested.
    const Output lookup = Probe({"--device", "tamaro card 1"});
    EXPECT_EQ(lookup.status, 1);
    EXPECT_THAT(lookup.err,
                HasSubstr("no capture device is named \"tamaro card 1\"; the devices are \"Tamaro Card 1\"; "
                          "the closest is \"Tamaro Card 1\""));
    const Output far = Probe({"--device", "Webcam"});
    // The line end straight after the list shows that no suggestion follows.
    EXPECT_THAT(far.err, HasSubstr("the devices are \"Tamaro Card 1\"\n")) << "none is close";

    // The card the device's interfaces make it, and a --card that does not fit.
    card.Withhold(DriverInterface::Encoder);
    // No --card is given, so the type comes from the interfaces the device offers: 3 when there is
    // no encoder.
    const Output found = Probe({"--device", name});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_THAT(LinesOf(found.out), Contains("# The device offers ICaptureCardControl but not ICaptureCardEncoder: a "
                                             "Tamaro card (type code 3)"));
    EXPECT_THAT(found.out, HasSubstr("# Creating a Tamaro source (type code 3) for \"Tamaro Card 1\""));
    const Output misfit = Probe({"--device", name, "--card", "davuvuri"});
    // A --card that contradicts the device is pointed out in a note that names both sides of the
    // conflict.
    EXPECT_THAT(misfit.err, HasSubstr("note: --card 4 (Tamaro Davuvuri) does not fit the device, which offers "
                                      "ICaptureCardControl but not ICaptureCardEncoder: a Tamaro card (type code 3)"));
    KCVsCaptureDevices::Unregister(name);
}

TEST(ProbeTest, ListsTheSimulatedCardsAndTheCardsTheyFit)
{
    const Output run = Probe({"--list-devices"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The whole listing, which also shows that the index counts from 0 and that the encoder column
    // decides the type in the last one.
    EXPECT_EQ(run.out, "# Video capture devices\n"
                       "@0 name=\"Simulated Tamaro\" path=\"in-process:Simulated Tamaro\" control=yes encoder=no "
                       "card=\"3 Tamaro\"\n"
                       "@1 name=\"Simulated Tamaro Davuvuri\" path=\"in-process:Simulated Tamaro Davuvuri\" "
                       "control=yes encoder=yes card=\"4 Tamaro Davuvuri\"\n");
}

TEST(ProbeTest, PicksADeviceByItsPlaceOrItsPath)
{
    // The index and the path of the same card, as the listing test above prints them.
    for (const Lines& pick :
         {Lines{"--device", "@1"}, Lines{"--device-path", "in-process:Simulated Tamaro Davuvuri"}}) {
        Lines arguments = pick;
        arguments.insert(arguments.end(),
                         {"--trace", "--compressed", "--standard", "2", "--device-string", "5 -3 120"});
        const Output run = Probe(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        // No calls are traced under this heading; the heading about the device comes next and ends
        // the section.
        EXPECT_THAT(run.Section("Adding"), IsEmpty());
        EXPECT_THAT(run.out, HasSubstr("# The device is @1 name=\"Simulated Tamaro Davuvuri\""));
        EXPECT_THAT(run.Section("Applying"), testing::Contains("encoder.SetGopSize(10)"));
    }
    const Output tamaro = Probe({"--device", "@0", "--card", "tamaro", "--trace"});
    EXPECT_THAT(tamaro.out, HasSubstr("# The device is @0 name=\"Simulated Tamaro\""));
    // Exactly one call: for the Tamaro card the encoder interface is not even asked for.
    EXPECT_THAT(tamaro.Section("Getting"), testing::ElementsAre("filter.QueryInterface(ICaptureCardControl)"));
}
#endif

#ifndef _WIN32
TEST(ProbeTest, WhatThePinDeliversNeedsTheWindowsBuild)
{
    // The option under test comes first in each set, because the message is expected to begin with
    // arguments[0].
    for (const Lines& arguments : {Lines{"--stream", "1"}, Lines{"--list-formats"}, Lines{"--snapshot", "a.png"}}) {
        const Output run = Probe(arguments);
        // A usage error: this build cannot act on the option at all, so nothing is started.
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr(arguments[0] + " asks the card's capture pin, in a DirectShow filter graph, "
                                                      "which the Windows build has"));
    }
}
#endif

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
            // Compares addresses, which works because Info refers to the entry in the table. The
            // last name is followed by a full stop and the others by a comma, so a settable method
            // added after SetGopSize means a change here.
            const bool last = &method == &Info(DriverMethod::SetGopSize);
            EXPECT_THAT(run.out, HasSubstr(std::string(" ") + method.name + (last ? "." : ","))) << "methods listed";
        }
    }
    EXPECT_THAT(run.out, HasSubstr("by name, in any case: S_OK, S_FALSE,")) << "result names listed";
    for (const std::string& line : LinesOf(run.out)) {
        // The longest line that fits the usual 80 columns without being broken.
        EXPECT_LE(line.size(), 80u) << "wider than a terminal: " << line;
    }
    const nlohmann::json json = nlohmann::json::parse(Probe({"--help", "--format", "json"}).out);
    // The JSON form carries the same text in one string.
    EXPECT_EQ(json.at("usage"), run.out);
    EXPECT_EQ(json.at("exitStatus"), 0);
    // The lists as one paragraph, their lines joined where they were broken.
    std::string joined = run.out;
    // A line end and the two spaces of indentation, three characters, become one space. Names that
    // were split over two lines of the help can then be found as one text, whatever the width at
    // which it was broken.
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
    // Guards the two indexed reads that follow.
    ASSERT_EQ(lines.size(), 2u) << run.out;
    // The version is a string macro joined to the literal by the compiler, so the test follows the
    // version of the build.
    EXPECT_EQ(lines[0], "tamaro-probe " TAMA_VERSION);
    EXPECT_EQ(lines[1].rfind("plug-in ", 0), 0u);
    EXPECT_THAT(lines[1], HasSubstr(TAMA_PLUGIN_FILE_NAME));
#ifdef _WIN32
    EXPECT_THAT(lines[1], testing::EndsWith(": version " TAMA_VERSION)) << "from its version resource";
    // Asking for the version does not need the plug-in's entry, so a library without one will do;
    // a normal run with the same file is refused in the table below.
    const Output host = Probe({"--version", "--plugin", TAMA_HOST_LIBRARY});
    EXPECT_THAT(host.out, HasSubstr(": version " TAMA_VERSION)) << "the host's libraries carry one too";
#else
    EXPECT_THAT(lines[1], testing::EndsWith(": no version resource (Windows builds carry one)"));
#endif
}

// Status 2 is for a command line that cannot be acted on. Status 1 is for one that reads well but
// names a device or plug-in that cannot be used.
struct BadInput {
    const char* name;
    Lines arguments;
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
    // The program's name comes first, so that the message can be told from the notes, which start
    // differently.
    EXPECT_EQ(run.err.rfind("tamaro-probe: ", 0), 0u) << run.err;
    // One line end in all: a single message, without the usage text after it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    // Left out for status 1, where the run may already have printed something before it found the
    // device or the plug-in missing.
    if (c.status == 2) {
        EXPECT_EQ(run.out, "") << "nothing runs on a command line it cannot act on";
    }
}

// The limits are tried one step beyond: 2147483648 is the largest int plus one, 0x100000000 needs
// a 33rd bit, and 1e400 exceeds what a double can hold. A result code may be hexadecimal, while a
// standard or a time may not. An empty value, as in --standard=, is a value that does not read and
// does not make the probe take the next argument; where the value is left out, a following option
// is not taken for it either.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ProbeBadInputTest,
    testing::Values(
        BadInput{"UnknownOption", {"--colour"}, 2, "unknown option \"--colour\""},
        BadInput{"UnknownOptionWithValue", {"--colour=red"}, 2, "unknown option \"--colour\""},
        BadInput{"StrayArgument", {"davuvuri"}, 2, "unexpected argument \"davuvuri\"; options begin with --"},
        BadInput{"EmptyValue", {"--standard="}, 2, "--standard: \"\" is not a number"},
        BadInput{"FlagWithAValue", {"--compressed=maybe"}, 2, "--compressed"},
        BadInput{"SimulatedWithADevice",
                 {"--device", "Tamaro Card 1", "--sim-rate", "25"},
                 2,
                 "--sim-rate tells the in-process simulated card how to answer, not a device; a registered simulated "
                 "card takes its settings from HKCU\\Software\\Tamaro Simulated Card\\NAME"},
        BadInput{"NoStreamTime", {"--stream", "0"}, 2, "--stream: \"0\" is not a time from above 0 to 3600 seconds"},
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
        BadInput{"TooLarge", {"--standard", "2147483648"}, 2, "--standard: 2147483648 is out of range"},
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
