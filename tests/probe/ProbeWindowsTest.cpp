// tamaro-probe in the Windows build: the simulated card registered as a
// capture device and reached as a host reaches a card, the format, stream
// and pictures of a card's capture pin, the real registry, and the version
// resource.
#include "DeliveredFormats.h"
#include "DeviceList.h"
#include "DriverSlots.h"
#include "KCTamaCardKinds.h"
#include "KCTamaEncoderRegistry.h"
#include "KCVsCaptureDevices.h"
#include "ProbeOutput.h"
#include "ProbeRegistryTest.h"
#include "RegisteredServer.h"
#include "SimulatedCard.h"
#include "TamaBuild.h"
#include "TestRegistry.h"
#include "VideoFormat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using testing::Contains;
using testing::HasSubstr;

namespace {

// Values the host's stand-in registry cannot hold.
const RegistryCase kRealRegistryCases[] = {
    RegistryCase{"ShortDword",
                 [] {
                     const WORD two = 25;
                     TestRegistry::Set(HKEY_LOCAL_MACHINE, kKey, "GopSize", REG_DWORD, &two, sizeof two);
                 },
                 "GopSize = 10 (a 2-byte REG_DWORD, not a 4-byte REG_DWORD: default), VideoQuality = 85 (no "
                 "value: default)"},
    RegistryCase{"LongBinary",
                 [] {
                     const unsigned char eight[8] = {25};
                     TestRegistry::Set(HKEY_LOCAL_MACHINE, kKey, "VideoQuality", REG_BINARY, eight, sizeof eight);
                 },
                 "GopSize = 10 (no value: default), VideoQuality = 85 (an 8-byte REG_BINARY, not a 4-byte "
                 "REG_DWORD: default)"}};

INSTANTIATE_TEST_SUITE_P(RealRegistry, ProbeRegistryTest, testing::ValuesIn(kRealRegistryCases),
                         [](const testing::TestParamInfo<RegistryCase>& info) { return info.param.name; });

// The in-process simulated cards are found by the path the format listing
// gives them, which is no system device's: the run drives the simulated card
// of that kind.
TEST(ProbeTextTest, TheInProcessCardsAreFoundAsTheListingsNameThem)
{
    EXPECT_EQ(Probe({"--device-path", "in-process:Simulated Tamaro"}).out, Probe({"--card", "tamaro"}).out);
    EXPECT_EQ(Probe({"--device-path=in-process:Simulated Tamaro Davuvuri", "--compressed"}).out,
              Probe({"--compressed"}).out);
    const Output mismatch = Probe({"--device-path", "in-process:Simulated Tamaro", "--card", "davuvuri"});
    EXPECT_EQ(mismatch.status, 2);
    EXPECT_THAT(mismatch.err, HasSubstr("--card davuvuri is not the card of Simulated Tamaro"));
}

// A tracing device is set up or removed alone, under a name it is given.
TEST(ProbeTest, RefusesTracingOptionsThatDoNotGoTogether)
{
    const struct {
        Lines arguments;
        std::string message;
    } cases[] = {
        {{"--trace-as", "x"}, "--trace-as names the tracing device --trace-device sets up; give --trace-device too"},
        {{"--trace-device", "x", "--then", "--frame-size", "2"},
         "--trace-device sets up a tracing device and runs no step: it takes no --then"},
        {{"--untrace-device", "x", "--compressed"},
         "--untrace-device removes a tracing device and runs no step: it takes no --compressed"},
        {{"--trace-device", "x", "--untrace-device", "x"}, "--trace-device and --untrace-device: give one of them"},
        {{"--trace-device="}, "--trace-device needs a device's friendly name or path"},
    };
    for (const auto& c : cases) {
        const Output run = Probe(c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "tamaro-probe: " + c.message + " (see --help)\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST(ProbeTest, RefusesToWriteTheRealRegistry)
{
    const Output run = Probe({"--registry", "GopSize=25"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("reg add \"HKLM\\Software\\Kavrel\\Common\\Tamaro Davuvuri\" /v \"GopSize\""));
    EXPECT_THAT(run.err, HasSubstr("/reg:32"));
}

// TamaroSimCard.dll registered in this prefix: the probe, as a host, then
// reaches the card through the system device enumerator, COM activation and
// the filter graph.
class RegisteredCardTest : public RegisteredServerTest {
protected:
    // The output without the lines that say which device a name resolved to
    // and the card its interfaces make it.
    static std::string WithoutResolution(std::string out)
    {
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
    EXPECT_THAT(Listed(), testing::IsSupersetOf({"Simulated Tamaro", "Simulated Tamaro Davuvuri"}));
}

// The host's lookup walks every device to the enumerator's end (S_FALSE).
TEST_F(RegisteredCardTest, ANameNoDeviceHasFindsNone)
{
    const Output run = Probe({"--device", "Simulated Tamaro Davuvuri 2", "--trace"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("no capture device is named \"Simulated Tamaro Davuvuri 2\""));
}

TEST_F(RegisteredCardTest, DrivenByNameItAnswersAsTheSimulatedCardDoes)
{
    const Lines tamaro = {"--card", "tamaro", "--frame-size", "1", "--device-string", "7 x 9"};
    Lines byName = tamaro;
    byName.insert(byName.end(), {"--device", "Simulated Tamaro", "--trace"});
    EXPECT_EQ(WithoutResolution(Probe(byName).out), Probe(tamaro).out);
}

TEST_F(RegisteredCardTest, ListedWithTheirInterfacesAndDrivenByPlaceAndPath)
{
    const Output list = Probe({"--list-devices"});
    EXPECT_EQ(list.status, 0) << list.err;
    const std::string category = "@device:sw:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\";
    EXPECT_THAT(list.out, HasSubstr(" name=\"Simulated Tamaro\" path=\"" + category +
                                    "Simulated Tamaro\" control=yes encoder=no card=\"3 Tamaro\""));
    const std::string davuvuri = " name=\"Simulated Tamaro Davuvuri\" path=\"" + category +
                                 "Simulated Tamaro Davuvuri\" control=yes encoder=yes card=\"4 Tamaro Davuvuri\"";
    const std::size_t line = list.out.find(davuvuri);
    ASSERT_NE(line, std::string::npos) << list.out;
    const std::size_t at = list.out.rfind('@', line);
    const std::string index = list.out.substr(at, line - at);

    // What the by-name run prints, with the device it resolved to.
    std::string expected = Golden();
    const std::string adding = "# Adding the source filter to the graph\n";
    expected.insert(expected.find(adding) + adding.size(),
                    "# The device is " + index + davuvuri +
                        "\n# The device offers ICaptureCardControl and ICaptureCardEncoder: a Tamaro Davuvuri card "
                        "(type code 4)\n");
    // A registered simulated card is traced without being asked.
    for (const Lines& pick : {Lines{"--device", index, "--trace"},
                              Lines{"--device-path", category + "Simulated Tamaro Davuvuri", "--trace"},
                              Lines{"--device", "Simulated Tamaro Davuvuri"}}) {
        Lines arguments = pick;
        arguments.insert(arguments.end(), {"--compressed", "--standard", "2", "--device-string", "5 -3 120"});
        const Output run = Probe(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, expected) << pick[1];
    }
}

TEST_F(RegisteredCardTest, AnswersAsItsSettingsInTheRegistrySay)
{
    const std::string key = "Software\\Tamaro Simulated Card\\Simulated Tamaro Davuvuri";
    const DWORD status = 1;
    const DWORD params[3] = {5, static_cast<DWORD>(-3), 120};
    TestRegistry::Set(HKEY_CURRENT_USER, key, "Status", REG_DWORD, &status, sizeof status);
    for (int i = 0; i < 3; ++i) {
        TestRegistry::Set(HKEY_CURRENT_USER, key, "Param" + std::to_string(i + 1), REG_DWORD, &params[i],
                          sizeof params[i]);
    }
    const std::string fail = "SetGopSize=0x80004001";
    TestRegistry::Set(HKEY_CURRENT_USER, key, "Fail", REG_SZ, fail.c_str(), static_cast<DWORD>(fail.size() + 1));
    TestRegistry::Set(HKEY_CURRENT_USER, key, "Rate", REG_SZ, "25", 3);

    const Lines options = {"--compressed",          "--sim-status", "1", "--sim-params", "5,-3,120", "--sim-fail",
                           "SetGopSize=0x80004001", "--sim-rate",   "25"};
    Lines byName = {"--compressed", "--device", "Simulated Tamaro Davuvuri", "--trace"};
    const Output registered = Probe(byName);
    EXPECT_EQ(WithoutResolution(registered.out), Probe(options).out)
        << "the registered card as the simulated one with the same options";
    EXPECT_THAT(registered.out, HasSubstr("encoder.SetGopSize(10) -> 0x80004001 E_NOTIMPL"));
    EXPECT_THAT(registered.out, HasSubstr("IsDeviceOk = false"));
}

// What the registered card delivers through Wine's filter graph once the
// plug-in applied a record, judged by the samples' own time stamps.
struct StreamCase {
    int card;
    int standard;
    bool compressed;
    int frameSize;
};

// Each setting read as the probe's options are, whatever its length; what
// cannot be taken up is said, and the rest still holds; a list with a word
// it cannot read is left out whole.
TEST_F(RegisteredCardTest, ReadsItsSettingsStrictlyAndSaysWhatItDoesNotTakeUp)
{
    const std::string key = "Software\\Tamaro Simulated Card\\Simulated Tamaro Davuvuri";
    const DWORD first = 0x11223344;
    const BYTE shortValue = 7;
    TestRegistry::Set(HKEY_CURRENT_USER, key, "Param1", REG_DWORD, &first, sizeof first);
    TestRegistry::Set(HKEY_CURRENT_USER, key, "Param2", REG_DWORD, &shortValue, sizeof shortValue);
    const unsigned long long eight = 9;
    TestRegistry::Set(HKEY_CURRENT_USER, key, "Param3", REG_BINARY, &eight, sizeof eight);
    TestRegistry::SetRaw(HKEY_CURRENT_USER, key, "Status", REG_SZ, &shortValue, sizeof shortValue);
    TestRegistry::SetString(HKEY_CURRENT_USER, key, "Fail", std::string(300, ' ') + "setgopsize=e_notimpl");
    TestRegistry::SetString(HKEY_CURRENT_USER, key, "Without", "Control");
    TestRegistry::SetString(HKEY_CURRENT_USER, key, "Silent", "QueryInterface GetParam3");
    TestRegistry::SetString(HKEY_CURRENT_USER, key, "Rate", "25fps");
    TestRegistry::SetDWORD(HKEY_CURRENT_USER, key, "Stauts", 1);

    const Output list = Probe({"--list-devices"});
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
                           "Silent, Ignore, Without, Brightness, Contrast, Hue, Saturation, Sharpness"));

    // What it took up: no control interface, so the plug-in calls nothing.
    const Output run = Probe({"--device", "Simulated Tamaro Davuvuri", "--compressed"});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_THAT(run.out, HasSubstr("filter.QueryInterface(ICaptureCardControl) -> 0x80004002 E_NOINTERFACE"));
    EXPECT_THAT(run.err, HasSubstr(card + "Rate: \"25fps\" is not a number"));

    TestRegistry::DeleteValue(HKEY_CURRENT_USER, key, "Without");
    const Output taken = Probe({"--device", "Simulated Tamaro Davuvuri", "--compressed"});
    EXPECT_THAT(taken.out, HasSubstr("encoder.SetGopSize(10) -> 0x80004001 E_NOTIMPL")) << "past 256 characters";
    EXPECT_THAT(taken.out, HasSubstr("control.GetParam1() = 287454020"));
    EXPECT_THAT(taken.out, HasSubstr("control.GetParam2() = 0")) << "not the bytes of the value before";
    EXPECT_THAT(taken.out, HasSubstr("control.GetParam3() = 0"));
    EXPECT_THAT(taken.out, HasSubstr("deviceString \"287454020 0 0\""));

    TestRegistry::SetString(HKEY_CURRENT_USER, key, "Fail", "SetGopSize=E_NOTIMPL Foo");
    TestRegistry::SetString(HKEY_CURRENT_USER, key, "Silent", "GetParam1 QueryInterface");
    const Output whole = Probe({"--device", "Simulated Tamaro Davuvuri", "--compressed"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_THAT(LinesOf(whole.out), Contains("encoder.SetGopSize(10)")) << "no part of Fail is taken";
    EXPECT_THAT(LinesOf(whole.out), Contains("control.GetParam1() = 287454020")) << "no part of Silent is taken";
    EXPECT_THAT(whole.err, HasSubstr(card + "Fail: no driver method \"Foo\""));
}

// The picture's controls, set by the probe through IAMVideoProcAmp in one
// process, kept in the card's registry key as a driver keeps them, and found
// by the next filter in another process; a bad stored value is said as the
// card's other settings are, and the default holds; a name the device lacks
// and a value past a range are refused by name.
TEST_F(RegisteredCardTest, KeepsItsControlsAcrossFiltersAndProcesses)
{
    const std::string key = "Software\\Tamaro Simulated Card\\Simulated Tamaro";
    const Output set = Probe({"--device", "Simulated Tamaro", "--card", "tamaro", "--control", "brightness=-40",
                              "--control", "Sharpness=7"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_THAT(set.out,
                HasSubstr("# Setting the device's controls through IAMVideoProcAmp: Brightness=-40, Sharpness=7\n"));
    DWORD stored = 0;
    DWORD size = sizeof stored;
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, key.c_str(), "Brightness", RRF_RT_REG_DWORD, nullptr, &stored, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(stored, static_cast<DWORD>(-40)) << "a negative value as its two's complement";

    TestRegistry::SetString(HKEY_CURRENT_USER, key, "Contrast", "loud");
    const Output list = Probe({"--list-formats", "--device", "Simulated Tamaro", "--format", "json"});
    EXPECT_EQ(list.status, 0) << list.err;
    const nlohmann::json controls = nlohmann::json::parse(list.out).at("controls");
    ASSERT_EQ(controls.size(), 5u);
    std::map<std::string, long> now;
    for (const nlohmann::json& control : controls) {
        now[control.at("name").get<std::string>()] = control.at("value").get<long>();
    }
    EXPECT_EQ(now, (std::map<std::string, long>{
                       {"Brightness", -40}, {"Contrast", 100}, {"Hue", 0}, {"Saturation", 100}, {"Sharpness", 7}}));
    EXPECT_EQ(controls[0], nlohmann::json::parse(R"({"name": "Brightness", "min": -128, "max": 127, "step": 1,
                                                     "default": 0, "value": -40})"));
    EXPECT_THAT(
        Probe({"--list-devices"}).err,
        HasSubstr("note: \"Simulated Tamaro\" does not take up its setting Contrast: \"loud\" is not a number"));

    const Output text = Probe({"--list-formats", "--device", "Simulated Tamaro"});
    EXPECT_THAT(text.out, HasSubstr("# Controls of \"Simulated Tamaro\", through IAMVideoProcAmp\n"
                                    "Brightness: -128 to 127 in steps of 1, default 0, now -40\n"));

    const Output lacking = Probe({"--device", "Simulated Tamaro", "--control", "Gamma=2"});
    EXPECT_EQ(lacking.status, 1);
    EXPECT_THAT(lacking.err, HasSubstr("--control Gamma: the device has no control of that name; one of Brightness, "
                                       "Contrast, Hue, Saturation or Sharpness"));
    const Output past = Probe({"--device", "Simulated Tamaro", "--control", "Hue=181"});
    EXPECT_EQ(past.status, 1);
    EXPECT_THAT(past.err, HasSubstr("--control Hue=181: outside Hue's range, -180 to 180"));
    const Output unnamed = Probe({"--control", "=5"});
    EXPECT_EQ(unnamed.status, 2);
    EXPECT_THAT(unnamed.err, HasSubstr("\"=5\" is not NAME=VALUE"));
}

TEST_F(RegisteredCardTest, DeliversWhatEachRecordAskedFor)
{
    std::vector<StreamCase> cases;
    for (const KCTamaCardKind& kind : kTamaCards) {
        const int card = kind.typeCode;
        for (int standard : {1, 2}) {
            for (bool compressed : {false, true}) {
                for (int frameSize = 0; frameSize < 4; ++frameSize) {
                    if (!compressed || kind.encoder) {
                        cases.push_back({card, standard, compressed, frameSize});
                    }
                }
            }
        }
    }
    // A short GOP, so that a short run holds several sync points.
    struct Gop {
        Gop() { TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 3); }
        ~Gop() { TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "GopSize"); }
    } gop;
    for (const StreamCase& c : cases) {
        SCOPED_TRACE("card " + std::to_string(c.card) + ", standard " + std::to_string(c.standard) +
                     (c.compressed ? ", compressed" : "") + ", frame size " + std::to_string(c.frameSize));
        // About 10 frames after the graph's start.
        Lines arguments = {"--format",     "json",
                           "--stream",     "0.6",
                           "--device",     KCTamaCardOf(c.card)->simulated,
                           "--card",       std::to_string(c.card),
                           "--standard",   std::to_string(c.standard),
                           "--frame-size", std::to_string(c.frameSize)};
        if (c.compressed) {
            arguments.push_back("--compressed");
        }
        const Output run = Probe(arguments);
        ASSERT_EQ(run.status, 0) << run.err << run.out;
        const nlohmann::json stream = nlohmann::json::parse(run.out).at("steps").at(0).at("stream");
        const DeliveredSize size = ExpectedSize(c.card, c.standard, c.compressed, c.frameSize);
        EXPECT_EQ(stream.at("width"), size.width);
        EXPECT_EQ(stream.at("height"), size.height);
        EXPECT_EQ(stream.at("subtype"), c.compressed ? "MP4S" : "RGB32");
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
            EXPECT_EQ(stream.at("syncSpacing").get<std::vector<int>>(), std::vector<int>{3})
                << "the registry's GOP length, as the plug-in sent it";
            // The same from the stream's own start codes and headers.
            const nlohmann::json& vops = stream.at("mpeg4");
            EXPECT_EQ(vops.at("iVops").get<int>() + vops.at("pVops").get<int>(), stream.at("frames").get<int>());
            EXPECT_EQ(vops.at("iVopSpacing").get<std::vector<int>>(), std::vector<int>{3});
            EXPECT_EQ(vops.at("layerWidth"), size.width);
            EXPECT_EQ(vops.at("layerHeight"), size.height);
            EXPECT_EQ(vops.at("samplesWithoutVop"), 0);
            EXPECT_GT(vops.at("bytesPerSecond").get<double>(), 0);
        } else {
            EXPECT_EQ(stream.at("syncSpacing").get<std::vector<int>>(), std::vector<int>{1});
        }
    }
}

// A card whose encoder answers SetGopSize and ignores it: its I-VOPs come at
// its own GOP length, and the run names the one it took.
TEST(ProbeTest, AnMpeg4CardThatIgnoresTheGopLengthIsNamed)
{
    struct Gop {
        Gop() { TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 5); }
        ~Gop() { TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "GopSize"); }
    } gop;
    const Output taken = Probe({"--compressed", "--stream", "1.2"});
    EXPECT_EQ(taken.status, 0) << taken.err;
    EXPECT_THAT(LinesOf(taken.out), Contains(testing::HasSubstr(", an I-VOP every 5 frames, a VOL of 704x576, ")));
    const Output ignored = Probe({"--compressed", "--stream", "1.2", "--sim-ignore", "SetGopSize"});
    EXPECT_EQ(ignored.status, 3);
    EXPECT_THAT(ignored.err,
                HasSubstr("note: I-VOPs come every 10 frames, where the card took encoder.SetGopSize(5)\n"));
}

TEST_F(RegisteredCardTest, FormatChangedBetweenStepsReachesTheConnectedStream)
{
    const Output run = Probe({"--stream", "0.6", "--device", "Simulated Tamaro Davuvuri", "--standard", "2", "--then",
                              "--frame-size", "2", "--then", "--compressed"});
    ASSERT_EQ(run.status, 0) << run.err;
    Lines streams;
    for (const std::string& line : LinesStartingWith(run.out, "stream: ")) {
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
    TestRegistry::SetString(HKEY_CURRENT_USER, key, "Rate", "0.1");
    const Output silent = Probe({"--stream", "0.2", "--device", "Simulated Tamaro Davuvuri"});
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
    const char* const sizes[] = {"704x480", "704x240", "352x240", "176x112"};
    for (const char* size : sizes) {
        for (const char* subtype : {"RGB32", "RGB24", "YUY2", "UYVY"}) {
            expected.push_back(std::string(subtype) + ' ' + size + " at 29.97 fps, takes 1 to 30.12 fps");
        }
    }
    const Lines uncompressed = expected; // the Tamaro card's, without an encoder
    for (const char* size : sizes) {
        expected.push_back(std::string("MP4S ") + size + " at 29.97 fps, takes 1 to 30.12 fps");
    }
    // Then the picture's controls, each at its default.
    const Lines controls{"Brightness: -128 to 127 in steps of 1, default 0, now 0",
                         "Contrast: 0 to 200 in steps of 1, default 100, now 100",
                         "Hue: -180 to 180 in steps of 1, default 0, now 0",
                         "Saturation: 0 to 200 in steps of 1, default 100, now 100",
                         "Sharpness: 0 to 15 in steps of 1, default 0, now 0"};
    Lines whole = expected;
    whole.push_back("# Controls of \"Simulated Tamaro Davuvuri\", through IAMVideoProcAmp");
    whole.insert(whole.end(), controls.begin(), controls.end());
    EXPECT_EQ(LinesOf(text.out), whole)
        << "the sizes of a new card's standard, index 1, in four layouts, and the encoder's MPEG-4 at each";
    const nlohmann::json one =
        nlohmann::json::parse(Probe({"--list-formats", "--device", "Simulated Tamaro", "--format", "json"}).out);
    EXPECT_EQ(one.at("exitStatus"), 0);
    EXPECT_EQ(one.at("formats").size(), 16u);

    // Under each device in the listing, its formats, indented: the Tamaro
    // card has no encoder.
    const Lines listed = LinesOf(Probe({"--list-devices", "--list-formats"}).out);
    for (const auto& [device, formats] :
         {std::pair<std::string, const Lines*>("Simulated Tamaro\"", &uncompressed),
          std::pair<std::string, const Lines*>("Simulated Tamaro Davuvuri\"", &expected)}) {
        std::vector<std::string> indented;
        for (auto line = formats->begin() + 1; line != formats->end(); ++line) {
            indented.push_back("  " + *line);
        }
        for (const std::string& control : controls) {
            indented.push_back("  control " + control);
        }
        const auto at = std::find_if(listed.begin(), listed.end(), [&, &device = device](const std::string& line) {
            return line.rfind("@", 0) == 0 && line.find("name=\"" + device) != std::string::npos;
        });
        ASSERT_NE(at, listed.end()) << device;
        const auto count = static_cast<std::ptrdiff_t>(indented.size());
        ASSERT_GT(listed.end() - at, count) << device;
        EXPECT_EQ(std::vector<std::string>(at + 1, at + 1 + count), indented) << device;
    }
    const Output json = Probe({"--list-devices", "--list-formats", "--format", "json"});
    EXPECT_EQ(nlohmann::json::parse(json.out).at("exitStatus"), 0);
    const nlohmann::json devices = nlohmann::json::parse(json.out).at("devices");
    ASSERT_FALSE(devices.empty());
    for (const nlohmann::json& device : devices) {
        const nlohmann::json& formats = device.at("formats");
        ASSERT_EQ(formats.size(), device.at("name") == "Simulated Tamaro" ? 16u : 20u) << device.at("name");
        // From one frame a second to 0.5 % faster than the frame interval
        // the type gives, 333667 units of 100 ns.
        const nlohmann::json ninth = {{"subtype", "YUY2"},       {"minWidth", 352},     {"minHeight", 240},
                                      {"maxWidth", 352},         {"maxHeight", 240},    {"minRate", 1.0},
                                      {"maxRate", 1e7 / 332007}, {"rate", 1e7 / 333667}};
        EXPECT_EQ(formats[10], ninth);
    }
}

// The format each record leaves the card's capture pin in, said without
// streaming, for both cards, both standards and each frame-size code.
class ProbeFormatLineTest : public testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(ProbeFormatLineTest, SaysTheFormatAfterEachStep)
{
    const auto [card, standard, frameSize] = GetParam();
    const Output run = Probe({"--card", std::to_string(card), "--standard", std::to_string(standard), "--frame-size",
                              std::to_string(frameSize)});
    ASSERT_EQ(run.status, 0) << run.err;
    const DeliveredSize size = ExpectedSize(card, standard, false, frameSize);
    EXPECT_THAT(LinesOf(run.out),
                Contains("format: " + std::to_string(size.width) + "x" + std::to_string(size.height) + " RGB32 at " +
                         RateText(ExpectedRate(card, standard, frameSize)) + " fps, from the capture pin"));
}

INSTANTIATE_TEST_SUITE_P(Records, ProbeFormatLineTest,
                         testing::Combine(testing::Values(kTamaroCard.typeCode, kDavuvuriCard.typeCode),
                                          testing::Values(1, 2), testing::Values(0, 1, 2, 3)));

// The path --list-formats gives the in-process card is one --device-path takes.
TEST(ProbeTest, TheListedPathOfTheInProcessCardDrivesIt)
{
    const nlohmann::json listed = nlohmann::json::parse(Probe({"--list-formats", "--format", "json"}).out);
    const std::string path = listed.at("device").at("path");
    const Output run = Probe({"--device-path", path, "--format", "json"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out).at("card").at("typeCode"), kDavuvuriCard.typeCode);
}

// A stream's time is counted by the samples' stamps, not the clock: a second
// of a card at 1000 frames a second is a thousand frames, however long the
// graph takes to stop, and the frames that came while it stopped are not.
TEST(ProbeTest, AStreamHoldsTheFramesOfItsTime)
{
    const Output run = Probe({"--sim-rate", "1000", "--frame-size", "2", "--stream", "1", "--format", "json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json stream = nlohmann::json::parse(run.out).at("steps").at(0).at("stream");
    EXPECT_EQ(stream.at("frames"), 1000);
    EXPECT_EQ(stream.at("gaps"), 0);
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
    EXPECT_THAT(streamed[0], testing::Not(testing::StartsWith("stream: 0 frames")));
    const Output picture = Probe({"--snapshot", "first.png"});
    EXPECT_EQ(picture.status, 0) << picture.err;
    EXPECT_THAT(LinesStartingWith(picture.out, "stream: "),
                testing::ElementsAre(testing::StartsWith("stream: 1 frame, ")));
    EXPECT_TRUE(DeleteFileA("first.png"));
}

// A picture that cannot be taken is refused before the run where every step
// is MPEG-4, else said for its step; either way the run says it failed.
TEST(ProbeTest, APictureOfAnMpeg4StreamIsNotTaken)
{
    const Output all = Probe({"--compressed", "--snapshot", "mpeg4.png"});
    EXPECT_EQ(all.status, 2);
    EXPECT_THAT(all.err, HasSubstr("--snapshot: every step asks the Davuvuri card for MPEG-4, which has no picture"));
    EXPECT_EQ(GetFileAttributesA("mpeg4.png"), INVALID_FILE_ATTRIBUTES);

    const Output mixed = Probe({"--compressed", "--snapshot", "mixed.png", "--then", "--compressed=false"});
    EXPECT_EQ(mixed.status, 3) << "a picture asked for and not saved";
    EXPECT_THAT(mixed.err, HasSubstr("the card delivers MP4S, which --snapshot cannot picture: nothing is saved"));
    EXPECT_THAT(LinesStartingWith(mixed.out, "snapshot: "),
                testing::ElementsAre(testing::StartsWith("snapshot: \"mixed-2.png\"")));
    EXPECT_EQ(GetFileAttributesA("mixed-1.png"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(DeleteFileA("mixed-2.png"));

    const Output unwritable = Probe({"--snapshot", "no such folder\\x.png"});
    EXPECT_EQ(unwritable.status, 3);
    EXPECT_THAT(unwritable.err,
                HasSubstr("cannot save \"no such folder\\x.png\": the file cannot be made (0x80070003, "))
        << "the code with the system's text";

    const Output json = Probe({"--format", "json", "--snapshot", "json.png", "--frame-size", "2"});
    EXPECT_EQ(json.status, 0) << json.err;
    const nlohmann::json step = nlohmann::json::parse(json.out).at("steps").at(0);
    EXPECT_EQ(step.at("snapshot").at("file"), "json.png");
    EXPECT_EQ(step.at("snapshot").at("width"), 176);
    EXPECT_EQ(step.at("format"), nlohmann::json::parse(R"({"width": 176, "height": 144, "subtype": "RGB32",
        "rate": 25.0, "from": "the capture pin"})"));
    DeleteFileA("json.png");
}

// Refused before the run where every step is MPEG-4, as a picture is, before
// whether there is a display to show it on.
TEST(ProbeTest, APreviewOfAnMpeg4StreamIsRefused)
{
    const Output all = Probe({"--compressed", "--preview", "1", "--then", "--frame-size", "2"});
    EXPECT_EQ(all.status, 2);
    EXPECT_THAT(all.err, HasSubstr("--preview: every step asks the Davuvuri card for MPEG-4, which has no preview to "
                                   "show"));
    EXPECT_EQ(Probe({"--card", "tamaro", "--compressed", "--preview", "1", "--format", "json"}).err.find("MPEG-4"),
              std::string::npos)
        << "the Tamaro card is sent RGB32";
}

// The kind of picture its name says, through the platform's encoders.
TEST(ProbeTest, EachPictureIsOfTheKindItsNameSays)
{
    const std::pair<const char*, std::string> kinds[] = {{"bars.png", "\x89PNG"},
                                                         {"bars.BMP", "BM"},
                                                         {"bars.jpg", "\xFF\xD8\xFF"},
                                                         {"bars.jpeg", "\xFF\xD8\xFF"},
                                                         {"bars.tif", std::string("II*\0", 4)},
                                                         {"bars.Tiff", std::string("II*\0", 4)}};
    for (const auto& [name, signature] : kinds) {
        const Output run = Probe({"--snapshot", name, "--frame-size", "2"});
        EXPECT_EQ(run.status, 0) << name << ": " << run.err;
        std::FILE* file = std::fopen(name, "rb");
        ASSERT_NE(file, nullptr) << name;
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
    ASSERT_TRUE(CreateDirectoryA("shots.d", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    struct Named {
        const char* given;
        std::vector<std::string> saved;
        const char* notSaved;
    };
    for (const Named& named :
         {Named{"my.bars.png", {"my.bars-1.png", "my.bars-2.png"}, "my-1.bars.png"},
          Named{"shots.d\\frame.png", {"shots.d\\frame-1.png", "shots.d\\frame-2.png"}, "shots-1.d\\frame.png"}}) {
        DeleteFileA(named.notSaved);
        const Output run = Probe({"--snapshot", named.given, "--then", "--frame-size", "2"});
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> said;
        for (const std::string& line : LinesStartingWith(run.out, "snapshot: ")) {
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
    RemoveDirectoryA("shots.d");
}

// The plug-in's version and the host's libraries', from the version resource
// every library of the Windows build carries.
TEST(ProbeTest, VersionComesFromTheVersionResource)
{
    const Output run = Probe({"--version"});
    EXPECT_EQ(run.status, 0) << run.err;
    const Lines lines = LinesOf(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_THAT(lines[1], testing::EndsWith(": version " TAMA_VERSION)) << "from its version resource";
    const Output host = Probe({"--version", "--plugin", TAMA_HOST_LIBRARY});
    EXPECT_THAT(host.out, HasSubstr(": version " TAMA_VERSION)) << "the host's libraries carry one too";
}

} // namespace
