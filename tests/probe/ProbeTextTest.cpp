// tamaro-probe with text in any language, and in no encoding at all, in every
// option that takes text: each run ends in one valid JSON document or in text
// that is valid UTF-8, with its exit status, and each message on one line.
#include "CardIdentifiers.h"
#include "Interrupt.h"
#include "PreviewReport.h"
#include "ProbeOutput.h"
#include "StreamReport.h"
#include "Utf8.h"
#include "VideoFormat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

// What standard error may hold: notes, and one message at the most, each a
// line of printable UTF-8 of a length a person reads.
void ExpectOneLineMessages(const std::string& err)
{
    EXPECT_TRUE(IsUtf8(err));
    int messages = 0;
    for (const std::string& line : LinesOf(err)) {
        EXPECT_TRUE(line.rfind("note: ", 0) == 0 || line.rfind("tamaro-probe: ", 0) == 0) << line;
        messages += line.rfind("tamaro-probe: ", 0) == 0 ? 1 : 0;
        EXPECT_LT(line.size(), 1000u) << "a long value is cut short";
        for (const char c : line) {
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << line;
        }
    }
    EXPECT_LE(messages, 1);
}

const std::string kScripts = "Caméra Тамаро カメラ 카메라 كاميرا";
const std::string kNotUtf8 = "\xFF\xFE\xC3(\xE2\x82";
const std::string kControl = "one\ntwo\r\x1B[31mthree\x7F";
const std::string kLong(70000, 'x');

struct TextCase {
    std::string name;
    Lines arguments;
    int status;
};

class ProbeTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ProbeTextTest, EndsInOneValidDocumentOrValidText)
{
    Lines arguments = GetParam().arguments;
    const Output text = Probe(arguments);
    EXPECT_EQ(text.status, GetParam().status) << text.err;
    EXPECT_TRUE(IsUtf8(text.out));
    ExpectOneLineMessages(text.err);

    arguments.insert(arguments.begin(), {"--format", "json"});
    const Output json = Probe(arguments);
    EXPECT_EQ(json.status, text.status);
    ExpectOneLineMessages(json.err);
    ASSERT_TRUE(IsUtf8(json.out));
    nlohmann::json document;
    ASSERT_NO_THROW(document = nlohmann::json::parse(json.out)) << json.out;
    EXPECT_EQ(document.at("exitStatus"), json.status);
    EXPECT_EQ(document.contains("error"), json.status == 1 || json.status == 2);
}

// A command line refused is one JSON document wherever --format json stands,
// after a --then too, where the option itself is refused.
TEST(ProbeTextTest, ARefusalIsOneDocumentWhereverFormatStands)
{
    for (const Lines& arguments :
         {Lines{"--then", "--format", "json"}, Lines{"--then", "--frame-size", "big", "--format=json"},
          Lines{"--colour", "--format", "json"}}) {
        const Output refused = Probe(arguments);
        EXPECT_EQ(refused.status, 2) << arguments[1];
        nlohmann::json document;
        ASSERT_NO_THROW(document = nlohmann::json::parse(refused.out)) << refused.out;
        EXPECT_EQ(document.at("exitStatus"), 2);
        EXPECT_TRUE(document.contains("error")) << refused.out;
    }
}

std::vector<TextCase> Cases()
{
    std::vector<TextCase> cases;
    const struct {
        const char* name;
        std::string text;
    } texts[] = {{"Scripts", kScripts}, {"NotUtf8", kNotUtf8}, {"Control", kControl}, {"Long", kLong}};
    const struct {
        const char* name;
        const char* option;
        int status; // for any of the texts
    } options[] = {
        {"DeviceString", "--device-string", 0},
        {"Device", "--device", 1},
        {"DevicePath", "--device-path", 1},
        {"Plugin", "--plugin", 1},
        {"Card", "--card", 2},
        {"Format", "--format", 2},
        {"Standard", "--standard", 2},
        {"FrameSize", "--frame-size", 2},
        {"Stream", "--stream", 2},
        {"Registry", "--registry", 2},
        {"SimFail", "--sim-fail", 2},
        {"SimSilent", "--sim-silent", 2},
        {"SimWithout", "--sim-without", 2},
        {"SimRate", "--sim-rate", 2},
        {"SimStatus", "--sim-status", 2},
        {"SimParams", "--sim-params", 2},
    };
    for (const auto& option : options) {
        for (const auto& text : texts) {
            cases.push_back({std::string(option.name) + text.name, {option.option, text.text}, option.status});
        }
    }
    // As an argument of its own, and as the value of a later step.
    cases.push_back({"StrayArgument", {kScripts}, 2});
    cases.push_back({"UnknownOption", {"--" + kNotUtf8}, 2});
    cases.push_back({"LaterStep", {"--then", "--device-string", kNotUtf8 + kScripts}, 0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Options, ProbeTextTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

// What the renderer was given and, where it counts them, drew and dropped.
TEST(ProbeTextTest, APreviewLineSaysWhatTheRendererWasGivenAndDrew)
{
    PreviewReport seen;
    seen.renderer = "Video Renderer";
    seen.from = "the preview pin";
    seen.given = 1;
    seen.shown = 0.96;
    EXPECT_EQ(seen.Text(), "1 frame to the Video Renderer, which counts none itself (no IQualProp), from the preview "
                           "pin, shown 1 s");
    EXPECT_TRUE(seen.Drew());
    seen.given = 75;
    seen.counted = true;
    seen.drawn = 0;
    seen.dropped = 75;
    seen.closed = true;
    seen.from = "the capture pin through the Smart Tee";
    EXPECT_EQ(seen.Text(), "75 frames to the Video Renderer, which drew 0 and dropped 75, 0 fps on average, from the "
                           "capture pin through the Smart Tee, shown 1 s, closed by the user");
    EXPECT_FALSE(seen.Drew()) << "given, but none drawn";
}

TEST(ProbeTextTest, TextThatIsNotUtf8IsShownEscaped)
{
    const Output text = Probe({"--device-string", "1 \xFF"});
    EXPECT_THAT(text.out, HasSubstr("deviceString \"1 \\xFF\""));
    const Output json = Probe({"--format", "json", "--device-string", "1 \xFF"});
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document.at("steps").at(0).at("record").at("deviceString"), "1 \\xFF");

    const Output scripts = Probe({"--format", "json", "--device-string", kScripts});
    EXPECT_EQ(nlohmann::json::parse(scripts.out).at("steps").at(0).at("record").at("deviceString"), kScripts)
        << "UTF-8 as it is";
}

TEST(ProbeTextTest, ALongValueIsCutShortWithItsLength)
{
    const Output run = Probe({"--card", kLong});
    EXPECT_THAT(run.err, HasSubstr("--card: no card \"" + std::string(64, 'x') + "...\" (70000 bytes)"));
}

// A capability as --list-formats lines it: the type's own rate first where
// the pin takes a range, the range alone where the type gives none.
TEST(ProbeTextTest, EachFormatLineSaysItsLayoutSizeAndRates)
{
    struct Case {
        VideoFormatRange range;
        const char* line;
    };
    const GUID unknown = {0x12345678, 0, 0x10, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}};
    const Case cases[] = {
        {{kCardRgb32, 704, 480, 704, 480, 29.97, 29.97, 29.97}, "RGB32 704x480 at 29.97 fps"},
        {{kVideoYuy2, 352, 240, 352, 240, 1, 30.12, 29.97}, "YUY2 352x240 at 29.97 fps, takes 1 to 30.12 fps"},
        {{kVideoUyvy, 176, 144, 704, 576, 5, 30, 0}, "UYVY from 176x144 to 704x576 at 5 to 30 fps"},
        {{kVideoRgb24, 176, 112, 176, 112, 0, 0, 0}, "RGB24 176x112 at a rate it does not give"},
        {{unknown, 2, 2, 2, 2, 25, 25, 25}, "{12345678-0000-0010-8000-00AA00389B71} 2x2 at 25 fps"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.range.Text(), c.line);
    }
}

// A value given as --opt=VALUE is that value, an empty one too, and never
// the next argument.
TEST(ProbeTextTest, AValueInTheEqualsFormIsThatValueEvenEmpty)
{
    EXPECT_THAT(Probe({"--device-string=", "--compressed"}).out,
                HasSubstr("# Applying standard 1, frameSize 0, compressed true, deviceString \"\"\n"));
    EXPECT_THAT(Probe({"--device-string=--x"}).out, HasSubstr("deviceString \"--x\"\n"));
    EXPECT_THAT(Probe({"--device-string", "-5 3 2"}).out, HasSubstr("deviceString \"-5 3 2\"\n"))
        << "a negative number is a value, not an option";
    EXPECT_THAT(Probe({"--compressed=yes", "--compressed=FALSE"}).out, HasSubstr("compressed false"));
    const Output json = Probe({"--device-string=", "--format=json"});
    EXPECT_EQ(nlohmann::json::parse(json.out).at("steps").at(0).at("record").at("deviceString"), "");
}

// --version says where it looked for the plug-in, in both forms.
TEST(ProbeTextTest, VersionSaysWhereItLookedForThePlugin)
{
    const Output none = Probe({"--version", "--plugin", "nowhere/Tamaro-1-08.dll"});
    EXPECT_EQ(none.status, 0);
    EXPECT_THAT(LinesOf(none.out),
                testing::ElementsAre(testing::StartsWith("tamaro-probe "),
                                     "plug-in: none found at nowhere/Tamaro-1-08.dll; --plugin PATH names another"));
    const Output other = Probe({"--version", "--plugin", "\xD0\x9A\xD0\xB0\xFF.dll"});
    EXPECT_THAT(LinesOf(other.out), testing::Contains("plug-in: none found at \xD0\x9A\xD0\xB0\\xFF.dll; --plugin PATH "
                                                      "names another"))
        << "a name in any script as it is, bytes that are not UTF-8 as \\xHH";
    const nlohmann::json json = nlohmann::json::parse(Probe({"--version", "--format", "json"}).out);
    EXPECT_EQ(json.at("exitStatus"), 0);
    EXPECT_EQ(json.at("plugin").at("found"), true);
    ASSERT_EQ(json.at("plugin").at("looked").size(), 2u) << "beside the probe, and in the release's host folder";
    EXPECT_EQ(json.at("plugin").at("path"), json.at("plugin").at("looked").at(0));
}

// A device asked for by its place is named by its place until one answers.
TEST(ProbeTextTest, ADeviceNotThereIsNamedAsItWasAsked)
{
    const nlohmann::json json = nlohmann::json::parse(Probe({"--format", "json", "--device", "@9"}).out);
    EXPECT_EQ(json.at("device"), nlohmann::json::parse(R"({"index": 9})"));
}

TEST(ProbeTextTest, SyncPointsAreSaidInTheRightNumber)
{
    StreamReport stream;
    stream.format = {kCardMp4s, 704, 576, 25};
    stream.frames = 10;
    stream.rate = 25;
    stream.syncPoints = 10;
    stream.syncSpacing = {1};
    EXPECT_THAT(stream.Text(), testing::EndsWith(", a sync point every frame"));
    stream.syncPoints = 2;
    stream.syncSpacing = {10};
    EXPECT_THAT(stream.Text(), testing::EndsWith(", a sync point every 10 frames"));

    // Of MPEG-4 as its samples say it, with the bytes a second it came at.
    stream.mpeg4 = StreamReport::Vops{};
    stream.mpeg4->i = 1;
    stream.mpeg4->p = 9;
    stream.mpeg4->layerSize = std::make_pair(704, 576);
    stream.mpeg4->bytes = 20000;
    EXPECT_THAT(stream.Text(), testing::EndsWith(", 0 gaps, 1 I-VOP and 9 P-VOPs, 1 I-VOP, a VOL of 704x576, 50000 "
                                                 "bytes a second"));
    stream.mpeg4->i = 3;
    stream.mpeg4->iSpacing = {4, 5};
    stream.mpeg4->none = 1;
    stream.mpeg4->layerSize.reset();
    EXPECT_THAT(stream.Text(), testing::EndsWith(", 3 I-VOPs and 9 P-VOPs, 1 sample of no VOP, I-VOPs every 4 or 5 "
                                                 "frames, 50000 bytes a second"));
}

// A tracing device's log, read back as a run is shown: headings with their
// stamps, the calls, a note for each failed call and for each line that is
// no call, and a run's status. Its name is in another script.
TEST(ProbeTextTest, ATraceLogIsShownAsARun)
{
    const std::string path = "трасса-журнал.log";
    {
        std::ofstream file(std::filesystem::u8path(path), std::ios::binary);
        file << "2026-12-25 06:57:25.961 [316:320] # filter created, tracing \"X\" at \"p\"\r\n"
                "2026-12-25 06:57:25.962 [316:320] filter.QueryInterface(ICaptureCardEncoder)\r\n"
                "2026-12-25 06:57:25.963 [316:320] encoder.SetGopSize(10) -> 0x80004001 E_NOTIMPL\r\n"
                "2026-12-25 06:57:25.964 [316:320] control.GetRate() = 29.97\r\n"
                "garbage\r\n"
                "2026-12-25 06:57:25.968 [316:320] # filter released\r\n";
    }
    const Output text = Probe({"--read-trace", path});
    const Output json = Probe({"--read-trace", path, "--format", "json"});
    std::filesystem::remove(std::filesystem::u8path(path));
    EXPECT_EQ(text.status, 3);
    EXPECT_EQ(LinesOf(text.out),
              (Lines{"# 2026-12-25 06:57:25.961 [316:320] filter created, tracing \"X\" at \"p\"",
                     "filter.QueryInterface(ICaptureCardEncoder)", "encoder.SetGopSize(10) -> 0x80004001 E_NOTIMPL",
                     "control.GetRate() = 29.97", "# 2026-12-25 06:57:25.968 [316:320] filter released",
                     "result: the card reported 1 failure: encoder.SetGopSize(10) failed: 0x80004001 E_NOTIMPL"}));
    EXPECT_EQ(text.err, "note: line 5 is no line of a trace log: \"garbage\"\n"
                        "note: encoder.SetGopSize(10) failed: 0x80004001 E_NOTIMPL\n");
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document.at("exitStatus"), 3);
    EXPECT_EQ(document.at("setup").at("calls").size(), 3u);
    EXPECT_EQ(document.at("log"), path);

    std::ofstream(std::filesystem::u8path(path), std::ios::binary)
        << "2026-12-25 06:57:25.962 [316:320] filter.QueryInterface(ICaptureCardControl)\r\n";
    EXPECT_EQ(LinesOf(Probe({"--read-trace", path}).out).back(), "result: the card reported no failure")
        << "no record of the probe's was applied";
    std::filesystem::remove(std::filesystem::u8path(path));

    const Output missing = Probe({"--read-trace", "no-such.log"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_THAT(missing.err, HasSubstr("cannot read the trace log \"no-such.log\""));
    EXPECT_EQ(Probe({"--read-trace", "x.log", "--standard", "2"}).status, 2) << "it runs no step";
}

// A log read as a run is judged: a filter only asked for its interfaces and
// let go is a lookup's, whose refused query is the card's answer (a Tamaro
// card has no encoder), while the plug-in's own refused query is a failure;
// a file with no line of a log is said to be none, not a card without
// failures.
TEST(ProbeTextTest, ALogIsJudgedAsARunAndAFileOfNoLogIsSaidToBeNone)
{
    const std::string lookup = "2027-01-02 00:57:53.819 [284:288] # filter created, tracing \"T\" at \"p\"\r\n"
                               "2027-01-02 00:57:53.819 [284:288] filter.QueryInterface(ICaptureCardControl)\r\n"
                               "2027-01-02 00:57:53.820 [284:288] control.Release()\r\n"
                               "2027-01-02 00:57:53.820 [284:288] filter.QueryInterface(ICaptureCardEncoder) -> "
                               "0x80004002 E_NOINTERFACE\r\n"
                               "2027-01-02 00:57:53.851 [284:288] # filter released\r\n";
    const std::string driven = "2027-01-02 00:57:53.847 [284:290] # filter created, tracing \"T\" at \"p\"\r\n"
                               "2027-01-02 00:57:53.847 [284:290] filter.QueryInterface(ICaptureCardControl)\r\n"
                               "2027-01-02 00:57:53.847 [284:290] filter.QueryInterface(ICaptureCardEncoder) -> "
                               "0x80004002 E_NOINTERFACE\r\n"
                               "2027-01-02 00:57:53.848 [284:290] control.SetStandard(0, 0)\r\n"
                               "2027-01-02 00:57:53.849 [284:290] control.GetStatus()\r\n";
    const std::string tamaro = "2027-01-02 00:57:53.847 [284:290] # filter created, tracing \"T\" at \"p\"\r\n"
                               "2027-01-02 00:57:53.847 [284:290] filter.QueryInterface(ICaptureCardControl)\r\n"
                               "2027-01-02 00:57:53.848 [284:290] control.SetStandard(0, 0)\r\n";
    // Bytes without a '[', so that no line has a stamp.
    std::string noise(20000, '\0');
    std::mt19937 random(7);
    for (char& c : noise) {
        c = static_cast<char>(random() % 256);
        c = c == '[' ? 'x' : c;
    }
    struct Case {
        const char* what;
        std::string log;
        int status;
        std::string result;
    };
    const Case cases[] = {
        {"a Tamaro card looked up, then driven", lookup + tamaro, 0, "result: the card reported no failure"},
        {"the plug-in's own query refused", driven, 3,
         "result: the card reported 1 failure: filter.QueryInterface(ICaptureCardEncoder) failed: 0x80004002 "
         "E_NOINTERFACE"},
        {"an empty file", "", 1,
         "result: the run did not get through: \"no-log.log\": the file is empty, where a tracing device's log "
         "holds a line for each filter made and each call on it, each beginning with its stamp, as \"2026-12-25 "
         "06:40:01.123 [1234:5678] \""},
        {"20 kB of random bytes", noise, 1,
         "result: the run did not get through: \"no-log.log\": no line of the file is a trace log's, where a "
         "tracing device's log holds a line for each filter made and each call on it, each beginning with its "
         "stamp, as \"2026-12-25 06:40:01.123 [1234:5678] \""},
    };
    const std::string path = "no-log.log";
    for (const Case& c : cases) {
        std::ofstream(std::filesystem::u8path(path), std::ios::binary) << c.log;
        const Output read = Probe({"--read-trace", path});
        EXPECT_EQ(read.status, c.status) << c.what << read.err;
        EXPECT_EQ(LinesOf(read.out).back(), c.result) << c.what;
    }
    std::filesystem::remove(std::filesystem::u8path(path));
}

// Ctrl-C ends the run where it came, and the report of what it did is
// printed all the same, in the form asked for, with its own status.
TEST(ProbeTextTest, AnInterruptedRunReportsWhatItDidWithStatusFour)
{
    SetInterrupted(true);
    const Output json = Probe({"--format", "json", "--then", "--frame-size", "2"});
    const Output text = Probe({});
    SetInterrupted(false);
    EXPECT_EQ(json.status, 4);
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document.at("exitStatus"), 4);
    EXPECT_EQ(document.at("interrupted"), true);
    EXPECT_EQ(document.at("result"), "interrupted by Ctrl-C; what the run did until then is reported");
    EXPECT_EQ(text.status, 4);
    EXPECT_EQ(LinesOf(text.out).back(), "result: interrupted by Ctrl-C; what the run did until then is reported");
    EXPECT_EQ(Probe({}).status, 0) << "a run after it is not interrupted";
}

} // namespace
