// The probe's JSON document against its lines for the same run: the same
// calls in the same order, the same results, registry values, notes and exit
// status, whatever the run came to.
#include "KCVsCaptureDevices.h"
#include "ProbeOutput.h"
#include "SimulatedCard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

namespace {

using nlohmann::json;

// A call line as the text writes it, from the document's object.
std::string CallLine(const json& call)
{
    // The pieces are joined in the text's own form, so equal strings mean equal calls: interface
    // encoder, method SetGopSize and the one argument "10" give encoder.SetGopSize(10). at()
    // throws when a key is absent, which fails the test.
    std::string line = call.at("interface").get<std::string>() + '.' + call.at("method").get<std::string>() + '(';
    for (std::size_t i = 0; i < call.at("args").size(); ++i) {
        line += (i == 0 ? "" : ", ") + call["args"][i].get<std::string>();
    }
    line += ')';
    if (call.contains("out")) {
        line += " = " + call["out"].get<std::string>();
    }
    // Ten characters are 0x and eight digits. Zero adds nothing to the line; another code adds
    // itself and its name, as in -> 0x80004005 E_FAIL, or itself alone where the document gives no
    // name, as in -> 0x80040200.
    const std::string hresult = call.at("hresult");
    EXPECT_EQ(hresult.size(), 10u) << hresult;
    if (hresult != "0x00000000") {
        line += " -> " + hresult;
        if (call.contains("name")) {
            line += ' ' + call["name"].get<std::string>();
        }
    } else {
        // The rebuilt line shows nothing for S_OK, so comparing lines could not catch a wrong or
        // absent name here.
        EXPECT_EQ(call.value("name", ""), "S_OK");
    }
    return line;
}

// The registry line of a step, rebuilt from the document.
std::string RegistryLine(const json& reads)
{
    std::string line = "# Registry: ";
    for (const json& read : reads) {
        // The loop variable is a reference, so its address tells the first element, which takes no
        // comma; a copy would never match.
        line += (&read == &reads.front() ? "" : ", ") + read.at("name").get<std::string>() + " = " +
                std::to_string(read.at("value").get<unsigned long>());
        // A default also shows why it was used: GopSize of 10 with reason R reads GopSize = 10 (R:
        // default).
        if (read.at("origin") == "default") {
            line += " (" + read.at("reason").get<std::string>() + ": default)";
        } else {
            // The line has no mark for a value that came from the registry, so an unknown origin
            // would pass unseen without this check.
            EXPECT_EQ(read.at("origin"), "registry");
        }
    }
    return line;
}

// The text's lines of one kind, in order.
Lines Kept(const std::string& text, bool (*kind)(const std::string&))
{
    Lines lines = LinesOf(text);
    // remove_if keeps the order of the lines that stay, on which the comparisons of whole lists
    // rest.
    lines.erase(std::remove_if(lines.begin(), lines.end(), [kind](const std::string& line) { return !kind(line); }),
                lines.end());
    return lines;
}

bool IsCall(const std::string& line)
{
    // rfind from position 0 can match only at the start of the line, so each of these is a prefix
    // test.
    return line.rfind("filter.", 0) == 0 || line.rfind("control.", 0) == 0 || line.rfind("encoder.", 0) == 0;
}
bool IsSummary(const std::string& line) { return line.rfind("result: ", 0) == 0; }
// What the capture pin says, which the document holds as the step's format.
bool IsFormat(const std::string& line) { return line.rfind("format: ", 0) == 0; }
bool IsResult(const std::string& line)
{
    // Results are what no other kind claims. A line of some new kind therefore lands among them
    // and upsets the comparison instead of being passed over.
    return !IsCall(line) && !IsSummary(line) && !IsFormat(line) && line.rfind("# ", 0) != 0;
}

Lines Notes(const std::string& err)
{
    Lines notes = LinesStartingWith(err, "note: ");
    for (std::string& note : notes) {
        // Six characters are the length of "note: "; the document holds its notes without that
        // prefix.
        note.erase(0, 6);
    }
    return notes;
}

// One command line, written without --format because the test adds it for the second run, and the
// exit status both runs must end with.
struct FormatCase {
    const char* name;
    Lines arguments;
    int status;
};

class ProbeFormatTest : public testing::TestWithParam<FormatCase> {};

// Runs the same arguments twice, as text and as JSON, then rebuilds the text's lines from the
// document and compares the lists whole, so that a missing, extra or misplaced line fails.
TEST_P(ProbeFormatTest, JsonHoldsWhatTheLinesShow)
{
    // A copy, since the parameter is const and the second run needs two more arguments in front.
    Lines arguments = GetParam().arguments;
    const Output text = Probe(arguments);
    // Before any --then: the form is the whole run's.
    arguments.insert(arguments.begin(), {"--format", "json"});
    const Output document = Probe(arguments);
    ASSERT_EQ(text.status, GetParam().status) << text.err;
    ASSERT_EQ(document.status, text.status) << document.err;
    EXPECT_EQ(document.err, text.err) << "standard error is the same in both forms";

    const json run = json::parse(document.out);
    EXPECT_EQ(run.at("exitStatus"), document.status);
    EXPECT_EQ(run.at("notes").get<Lines>(), Notes(text.err));
    // Only status 1 carries an error, and the document must still parse and hold its setup, steps
    // and teardown, which are read below with at().
    EXPECT_EQ(run.contains("error"), text.status == 1);
    // Exit status 3, and only 3, has its reasons, each one of the notes.
    const Lines failures = run.at("failures").get<Lines>();
    EXPECT_EQ(failures.empty(), text.status != 3);
    for (const std::string& failure : failures) {
        EXPECT_THAT(Notes(text.err), testing::Contains(failure));
    }
    // The text ends on the summary the document holds.
    const Lines lines = LinesOf(text.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "result: " + run.at("result").get<std::string>());
    // With the check before it, this puts the one summary at the very end and nowhere else.
    EXPECT_EQ(Kept(text.out, IsSummary).size(), 1u);
    // Each format line is a step's format; natively there is no capture pin.
    std::size_t formats = 0;
    for (const json& step : run.at("steps")) {
        formats += step.contains("format") ? 1 : 0;
    }
    EXPECT_EQ(Kept(text.out, IsFormat).size(), formats);

    Lines calls;
    Lines registry;
    Lines results;
    // The text is one run of lines, so the calls are gathered in the order they happen: setup,
    // each step in turn, teardown.
    for (const json& call : run.at("setup").at("calls")) {
        calls.push_back(CallLine(call));
    }
    for (const json& step : run.at("steps")) {
        for (const json& call : step.at("calls")) {
            calls.push_back(CallLine(call));
        }
        // A step without registry reads has no such key and must have no line in the text either.
        if (step.contains("registry")) {
            registry.push_back(RegistryLine(step["registry"]));
        }
        const json& result = step.at("results");
        // Each step gives four lines in this fixed order. It has to be spelled out, because the
        // parsed object sorts its keys by name and not by when they were written.
        results.push_back(std::string("IsDeviceOk = ") + (result.at("IsDeviceOk").get<bool>() ? "true" : "false"));
        // to_string writes six decimals, so a rate of 25 becomes 25.000000; the text's lines are
        // brought to the same form below.
        results.push_back("GetFrameRate = " + std::to_string(result.at("GetFrameRate").get<double>()));
        results.push_back("GetMicrosPerFrame = " + result.at("GetMicrosPerFrame").dump());
        const json& settings = result.at("GetVideoSettings");
        // dump() writes numbers and booleans as they stand but would put quotes and escapes around
        // a string, so the device string is taken out with get().
        results.push_back("GetVideoSettings = standard " + settings.at("standard").dump() + ", frameSize " +
                          settings.at("frameSize").dump() + ", compressed " + settings.at("compressed").dump() +
                          ", deviceString \"" + settings.at("deviceString").get<std::string>() + '"');
    }
    for (const json& call : run.at("teardown").at("calls")) {
        calls.push_back(CallLine(call));
    }
    EXPECT_EQ(calls, Kept(text.out, IsCall));
    EXPECT_EQ(registry, LinesStartingWith(text.out, "# Registry: "));
    // The text writes a rate in its shortest exact form, the document as a number.
    Lines shown = Kept(text.out, IsResult);
    for (std::string& line : shown) {
        const std::string rate = "GetFrameRate = ";
        if (line.rfind(rate, 0) == 0) {
            // The number after the prefix is parsed and written again: "GetFrameRate = 25" becomes
            // "GetFrameRate = 25.000000", equal to the line built from the document.
            line = rate + std::to_string(std::strtod(line.c_str() + rate.size(), nullptr));
        }
    }
    EXPECT_EQ(results, shown);
}

// Between them the rows reach exit statuses 0, 1 and 3, a failure code with a name and one
// without, a run of several steps, and a run that finds no device.
INSTANTIATE_TEST_SUITE_P(
    Runs, ProbeFormatTest,
    testing::Values(
        FormatCase{"CompressedRecord", {"--compressed", "--standard", "2", "--device-string", "5 -3 120"}, 0},
        FormatCase{"FailedEncoderCall", {"--sim-fail", "SetGopSize=E_FAIL", "--compressed"}, 3},
        FormatCase{"UnnamedCode", {"--sim-status", "0x80040200"}, 3},
        FormatCase{"RateAndNotes", {"--card", "tamaro", "--compressed", "--frame-size", "3", "--sim-rate", "25"}, 0},
        FormatCase{"WithoutControl", {"--sim-without", "control", "--device-string", "1 2 3"}, 3},
        FormatCase{"Steps",
                   {"--sim-silent", "GetParam2", "--standard", "2", "--then", "--recreate", "--no-apply", "--then",
                    "--compressed"},
                   0},
        FormatCase{"NoSuchDevice", {"--device", "Tamaro Card 7"}, 1}),
    [](const testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

TEST(ProbeFormatTest, StepsCarryTheirRecordAndWhatTheyDid)
{
    const Output output =
        Probe({"--format=json", "--frame-size", "1", "--then", "--recreate", "--no-apply", "--then", "--compressed"});
    ASSERT_EQ(output.status, 0) << output.err;
    const json steps = json::parse(output.out).at("steps");
    // Two --then options divide the command line into three steps.
    ASSERT_EQ(steps.size(), 3u);
    // The whole object is compared, so a key too many fails as well. Only the frame size was asked
    // for; the other three are what a record starts with.
    EXPECT_EQ(steps[0].at("record"), json::parse(R"({"standard": 1, "frameSize": 1, "compressed": false,
                                                     "deviceString": ""})"));
    EXPECT_FALSE(steps[0].at("recreated"));
    EXPECT_TRUE(steps[1].at("recreated"));
    EXPECT_FALSE(steps[1].at("applied"));
    EXPECT_FALSE(steps[1].contains("record"));
    // The frame size was given in the first step only. It reaches the third across a middle step
    // that applied nothing and has no record of its own.
    EXPECT_EQ(steps[2].at("record").at("frameSize"), 1) << "the step before's record, changed";
    EXPECT_EQ(steps[2].at("record").at("compressed"), true);
    EXPECT_EQ(steps[2].at("registry").size(), 2u);
}

// A device of the host's lookup, listed as an object, under a name in
// another script.
TEST(ProbeFormatTest, ListsDevicesAsObjects)
{
    const std::string name = "Карта Tamaro 試験";
    SimulatedCard card;
    KCVsCaptureDevices::Register(name, card.Filter());
    const Output output = Probe({"--list-devices", "--format", "json"});
    // Comes before the assertions: a failed ASSERT returns at once, and the lookup would go on
    // naming a card that is destroyed with this function.
    KCVsCaptureDevices::Unregister(name);
    ASSERT_EQ(output.status, 0) << output.err;
    const json listed = json::parse(output.out);
    EXPECT_EQ(listed.at("exitStatus"), 0);
    const json& devices = listed.at("devices");
    const auto device =
        std::find_if(devices.begin(), devices.end(), [&](const json& device) { return device.at("name") == name; });
    // Must stop the test here, since the checks below dereference the iterator.
    ASSERT_NE(device, devices.end()) << output.out;
    EXPECT_EQ(device->at("path"), "in-process:" + name);
    EXPECT_EQ(device->at("control"), true);
    EXPECT_EQ(device->at("encoder"), true);
    EXPECT_EQ(device->at("card"), "4 Tamaro Davuvuri");
    // A device's index is its place in the list, counted from 0.
    EXPECT_EQ(device->at("index").get<std::ptrdiff_t>(), device - devices.begin());
}

} // namespace
