// tamaro-probe, run as its users run it: the trace and results it prints for
// a table of option sets, and what it says to input it cannot act on.
#include "Probe.h"
#include "KCTamaEncoderRegistry.h"
#include "TestRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using testing::ElementsAreArray;
using testing::HasSubstr;

namespace {

using Lines = std::vector<std::string>;

const std::string kKey = KCTamaEncoderRegistry::Key();

struct Output {
    int status;
    std::string out;
    std::string err;

    // The lines under the heading that starts with the text, up to the next.
    Lines Section(const std::string& heading) const
    {
        Lines lines;
        std::istringstream in(out);
        bool inside = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("# ", 0) == 0) {
                inside = line.rfind("# " + heading, 0) == 0;
            } else if (inside) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

Output Probe(const Lines& arguments)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunProbe(arguments, out, err);
    return {status, out.str(), err.str()};
}

const Lines kReadBackAtRest = {"control.GetStatus()",  "IsDeviceOk = true",   "control.GetRate()",
                               "GetFrameRate = 29.97", "control.GetRate()",   "GetMicrosPerFrame = 33367",
                               "control.GetParam1()",  "control.GetParam2()", "control.GetParam3()"};

// The same file is what the probe as a program must print for this record.
std::string Golden()
{
    std::ifstream in(TAMA_PROBE_GOLDEN, std::ios::binary);
    EXPECT_TRUE(in) << TAMA_PROBE_GOLDEN;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ProbeTest, PrintsTheWholeRunOfACompressedRecord)
{
    const Output run = Probe({"--compressed", "--standard", "2", "--device-string", "5 -3 120"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Golden());
}

struct TraceCase {
    const char* name;
    Lines arguments;
    Lines configuration; // under "Getting the configuration"
    Lines applied;       // under "Applying"
    Lines readBack;      // under "Reading the configuration back"
    Lines destroyed;     // under "Destroying the source"
};

const Lines kDavuvuriInterfaces = {"filter.QueryInterface(ICaptureCardControl)",
                                   "filter.QueryInterface(ICaptureCardEncoder)"};
const Lines kTamaroInterface = {"filter.QueryInterface(ICaptureCardControl)"};
const Lines kDavuvuriReleases = {"encoder.Release()", "control.Release()"};
const Lines kTamaroRelease = {"control.Release()"};

Lines ReadBack(const std::string& settings, Lines head = kReadBackAtRest)
{
    head.push_back("GetVideoSettings = " + settings);
    return head;
}

class ProbeTraceTest : public testing::TestWithParam<TraceCase> {};

TEST_P(ProbeTraceTest, PrintsWhatReachesTheCardAndWhatComesBack)
{
    const TraceCase& c = GetParam();
    const Output run = Probe(c.arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.Section("Getting the configuration"), ElementsAreArray(c.configuration));
    EXPECT_THAT(run.Section("Applying"), ElementsAreArray(c.applied));
    EXPECT_THAT(run.Section("Reading the configuration back"), ElementsAreArray(c.readBack));
    EXPECT_THAT(run.Section("Destroying the source"), ElementsAreArray(c.destroyed));
}

const std::string kTamaroAtRest = "standard 1, frameSize 0, compressed false, deviceString \"0 0 0\"";

INSTANTIATE_TEST_SUITE_P(
    Options, ProbeTraceTest,
    testing::Values(
        TraceCase{"TamaroStandardOne",
                  {"--card", "tamaro"},
                  kTamaroInterface,
                  {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_RGB32)", "control.SetStandard(0, 0)",
                   "control.SetFrameSize(0, 0, 0)", "control.ApplyFormat(0, 0)"},
                  ReadBack(kTamaroAtRest),
                  kTamaroRelease},
        TraceCase{"TamaroStandardTwoFrameSizeThreeCompressed",
                  {"--card", "tamaro", "--standard", "2", "--frame-size", "3", "--compressed"},
                  kTamaroInterface,
                  {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_RGB32)", "control.SetStandard(1, 0)",
                   "control.SetFrameSize(1, 0, 0)", "control.ApplyFormat(0, 0)"},
                  ReadBack("standard 2, frameSize 3, compressed true, deviceString \"0 0 0\""),
                  kTamaroRelease},
        TraceCase{"DavuvuriFullSize",
                  {"--standard", "2"},
                  kDavuvuriInterfaces,
                  {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_RGB32)", "control.SetStandard(1, 0)",
                   "control.SetFrameSize(4, 704, 480)", "control.ApplyFormat(0, 0)",
                   "control.SetFullSizeRatio(1000, 984)"},
                  ReadBack("standard 2, frameSize 0, compressed false, deviceString \"0 0 0\""),
                  kDavuvuriReleases},
        TraceCase{"DavuvuriHalfSize",
                  {"--standard", "2", "--frame-size", "1"},
                  kDavuvuriInterfaces,
                  {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_RGB32)", "control.SetStandard(1, 0)",
                   "control.SetFrameSize(4, 352, 240)", "control.ApplyFormat(0, 0)"},
                  ReadBack("standard 2, frameSize 1, compressed false, deviceString \"0 0 0\""),
                  kDavuvuriReleases},
        TraceCase{"DavuvuriQuarterSize",
                  {"--standard", "2", "--frame-size", "2"},
                  kDavuvuriInterfaces,
                  {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_RGB32)", "control.SetStandard(1, 0)",
                   "control.SetFrameSize(4, 176, 112)", "control.ApplyFormat(0, 0)"},
                  ReadBack("standard 2, frameSize 2, compressed false, deviceString \"0 0 0\""),
                  kDavuvuriReleases},
        TraceCase{"DavuvuriDoubledRate",
                  {"--frame-size", "3", "--sim-rate", "25"},
                  kDavuvuriInterfaces,
                  {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_RGB32)", "control.SetStandard(0, 0)",
                   "control.SetFrameSize(1, 0, 0)", "control.GetRate()", "control.SetRate(50)",
                   "control.ApplyFormat(0, 0)"},
                  ReadBack("standard 1, frameSize 3, compressed false, deviceString \"0 0 0\"",
                           {"control.GetStatus()", "IsDeviceOk = true", "control.GetRate()", "GetFrameRate = 50",
                            "control.GetRate()", "GetMicrosPerFrame = 20000", "control.GetParam1()",
                            "control.GetParam2()", "control.GetParam3()"}),
                  kDavuvuriReleases},
        TraceCase{"DavuvuriSilentRateIsNotDoubled",
                  {"--frame-size", "3", "--sim-silent", "GetRate"},
                  kDavuvuriInterfaces,
                  {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_RGB32)", "control.SetStandard(0, 0)",
                   "control.SetFrameSize(1, 0, 0)", "control.GetRate()", "control.ApplyFormat(0, 0)"},
                  ReadBack("standard 1, frameSize 3, compressed false, deviceString \"0 0 0\"",
                           {"control.GetStatus()", "IsDeviceOk = true", "control.GetRate()", "GetFrameRate = -1",
                            "control.GetRate()", "GetMicrosPerFrame = 0", "control.GetParam1()", "control.GetParam2()",
                            "control.GetParam3()"}),
                  kDavuvuriReleases},
        TraceCase{"EncoderSubtypeFails",
                  {"--compressed", "--sim-fail", "SetSubtype"},
                  kDavuvuriInterfaces,
                  {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_MP4S) -> 0x80004005",
                   "control.SetStandard(0, 0)", "control.SetFrameSize(0, 0, 0)", "control.ApplyFormat(0, 0)"},
                  ReadBack("standard 1, frameSize 0, compressed true, deviceString \"0 0 0\""),
                  kDavuvuriReleases},
        TraceCase{"EncoderEncodingFails",
                  {"--compressed", "--sim-fail", "SetEncoding=0x80004001"},
                  kDavuvuriInterfaces,
                  {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_MP4S)",
                   "encoder.SetEncoding(1) -> 0x80004001", "control.SetStandard(0, 0)", "control.SetFrameSize(0, 0, 0)",
                   "control.ApplyFormat(0, 0)"},
                  ReadBack("standard 1, frameSize 0, compressed true, deviceString \"0 0 0\""),
                  kDavuvuriReleases},
        TraceCase{"EncoderGopSizeFails",
                  {"--compressed", "--sim-fail", "SetGopSize=-2147467259"},
                  kDavuvuriInterfaces,
                  {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_MP4S)", "encoder.SetEncoding(1)",
                   "encoder.SetGopSize(10) -> 0x80004005", "control.SetStandard(0, 0)", "control.SetFrameSize(0, 0, 0)",
                   "control.ApplyFormat(0, 0)"},
                  ReadBack("standard 1, frameSize 0, compressed true, deviceString \"0 0 0\""),
                  kDavuvuriReleases},
        TraceCase{"EncoderQualityFails",
                  {"--compressed", "--sim-fail", "SetQuality"},
                  kDavuvuriInterfaces,
                  {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_MP4S)", "encoder.SetEncoding(1)",
                   "encoder.SetGopSize(10)", "encoder.SetQuality(85) -> 0x80004005", "control.SetStandard(0, 0)",
                   "control.SetFrameSize(0, 0, 0)", "control.ApplyFormat(0, 0)"},
                  ReadBack("standard 1, frameSize 0, compressed true, deviceString \"0 0 0\""),
                  kDavuvuriReleases},
        TraceCase{
            "WithoutEncoder",
            {"--compressed", "--sim-without", "encoder"},
            {"filter.QueryInterface(ICaptureCardControl)", "filter.QueryInterface(ICaptureCardEncoder) -> 0x80004002"},
            {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_MP4S)", "control.SetStandard(0, 0)",
             "control.SetFrameSize(0, 0, 0)", "control.ApplyFormat(0, 0)"},
            ReadBack("standard 1, frameSize 0, compressed true, deviceString \"0 0 0\""),
            kTamaroRelease},
        TraceCase{
            "WithoutControl",
            {"--standard", "2", "--device-string", "1 2 3", "--sim-without", "control"},
            {"filter.QueryInterface(ICaptureCardControl) -> 0x80004002", "filter.QueryInterface(ICaptureCardEncoder)"},
            {},
            {"IsDeviceOk = false", "GetFrameRate = -1", "GetMicrosPerFrame = 0",
             "GetVideoSettings = standard 2, frameSize 0, compressed false, deviceString \"1 2 3\""},
            {"encoder.Release()"}},
        TraceCase{"IllFormedDeviceString",
                  {"--card", "tamaro", "--device-string", "7 x 9"},
                  kTamaroInterface,
                  {"control.SetStandard(0, 0)", "control.SetSubtype(MEDIASUBTYPE_RGB32)", "control.SetStandard(0, 0)",
                   "control.SetFrameSize(0, 0, 0)", "control.ApplyFormat(0, 0)", "control.SetParam1(7)",
                   "control.SetParam2(0)", "control.SetParam3(0)"},
                  ReadBack("standard 1, frameSize 0, compressed false, deviceString \"7 0 0\""),
                  kTamaroRelease},
        TraceCase{"ReadBackOnly",
                  {"--no-apply", "--sim-params", "5,-3,120", "--sim-status", "1"},
                  kDavuvuriInterfaces,
                  {},
                  {"control.GetStatus() -> 0x00000001", "IsDeviceOk = false", "control.GetRate()",
                   "GetFrameRate = 29.97", "control.GetRate()", "GetMicrosPerFrame = 33367", "control.GetParam1()",
                   "control.GetParam2()", "control.GetParam3()",
                   "GetVideoSettings = standard 1, frameSize 0, compressed false, deviceString \"5 -3 120\""},
                  kDavuvuriReleases}),
    [](const testing::TestParamInfo<TraceCase>& info) { return info.param.name; });

TEST(ProbeTest, SendsTheEncoderValuesFromTheRegistry)
{
    TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 25);
    const Output run = Probe({"--compressed"});
    TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "GopSize");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.Section("Applying"), testing::Contains("encoder.SetGopSize(25)"));
    EXPECT_THAT(run.Section("Applying"), testing::Contains("encoder.SetQuality(85)"));
}

#ifdef _WIN32
TEST(ProbeTest, RefusesToWriteTheRealRegistry)
{
    const Output run = Probe({"--registry", "GopSize=25"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("reg add \"HKLM\\Software\\Kavrel\\Common\\Tamaro Davuvuri\" /v GopSize"));
    EXPECT_THAT(run.err, HasSubstr("/reg:32"));
}
#else
TEST(ProbeTest, WritesTheHostsRegistryForTheRun)
{
    const Output run = Probe({"--compressed", "--registry", "GopSize=25", "--registry", "VideoQuality=0xFFFFFFFF"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.Section("Applying"), testing::Contains("encoder.SetGopSize(25)"));
    EXPECT_THAT(run.Section("Applying"), testing::Contains("encoder.SetQuality(4294967295)"));
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 10), 10ul) << "left as it was found";
}
#endif

TEST(ProbeTest, HelpPrintsTheUsage)
{
    const Output run = Probe({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, HasSubstr("Usage: tamaro-probe [options]"));
    EXPECT_THAT(run.out, HasSubstr("--sim-fail METHOD[=HR]"));
    EXPECT_EQ(run.err, "");
}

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
    EXPECT_EQ(run.err.rfind("tamaro-probe: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    if (c.status == 2) {
        EXPECT_EQ(run.out, "") << "nothing runs on a command line it cannot act on";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ProbeBadInputTest,
    testing::Values(
        BadInput{"UnknownOption", {"--colour"}, 2, "unknown option \"--colour\""},
        BadInput{"UnknownCard", {"--card", "bt848"}, 2, "--card: no card \"bt848\"; tamaro or davuvuri"},
        BadInput{"MissingValue", {"--standard"}, 2, "--standard needs a value"},
        BadInput{"NotANumber", {"--frame-size", "3x"}, 2, "--frame-size: \"3x\" is not a number"},
        BadInput{"TooLarge", {"--standard", "2147483648"}, 2, "--standard: 2147483648 is out of range"},
        BadInput{"ResultTooLarge", {"--sim-status", "0x100000000"}, 2, "is out of range"},
        BadInput{"RateNotANumber", {"--sim-rate", "fast"}, 2, "--sim-rate: \"fast\" is not a number"},
        BadInput{"TwoParams", {"--sim-params", "1,2"}, 2, "is not three numbers A,B,C"},
        BadInput{"UnknownMethod", {"--sim-fail", "SetGopLength"}, 2, "no driver method \"SetGopLength\""},
        BadInput{"SilentSetter", {"--sim-silent", "SetRate"}, 2, "SetRate writes no value"},
        BadInput{"UnknownInterface", {"--sim-without", "filter"}, 2, "no interface \"filter\""},
        BadInput{"NoSuchDevice", {"--device", "Tamaro Card 7"}, 1, "no capture device is named \"Tamaro Card 7\""},
        BadInput{"PluginDoesNotLoad", {"--plugin", "no-such-plugin.dll"}, 1, "cannot load the plug-in"},
        BadInput{"PluginWithoutEntry",
                 {"--plugin", TAMA_HOST_LIBRARY},
                 1,
                 "is not a Tamaro plug-in: it has no Tama::InitTamaDll"}),
    [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

} // namespace
