// tamaro-probe in the native build: the host's stand-in registry and device
// lookup, the two simulated cards as the devices to pick from, and what only
// the Windows build can do refused.
#include "DeliveredFormats.h"
#include "DriverSlots.h"
#include "Interrupt.h"
#include "KCTamaEncoderRegistry.h"
#include "KCVsCaptureDevices.h"
#include "ProbeOutput.h"
#include "SimulatedCard.h"
#include "TamaBuild.h"
#include "TestRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// The in-process simulated cards are the devices there are, found by the
// names and paths the listings give them.
TEST(ProbeTextTest, TheInProcessCardsAreFoundAsTheListingsNameThem)
{
    // The native listing gives a card's path as "in-process:" followed by its name, so the two
    // runs below pick the same card by different options.
    for (const char* name : {"Simulated Tamaro", "Simulated Tamaro Davuvuri"}) {
        const Output byName = Probe({"--device", name, "--frame-size", "2"});
        EXPECT_EQ(byName.status, 0) << byName.err;
        // The whole output is compared, so a path lookup that chose the other card, or reported
        // its device differently, fails here.
        EXPECT_EQ(byName.out, Probe({"--device-path", std::string("in-process:") + name, "--frame-size", "2"}).out);
    }
}

// SIGINT, as Ctrl-C at a terminal sends it, is caught, not the end.
TEST(ProbeTextTest, CtrlCAtATerminalIsCaughtNotTheEnd)
{
    // The handler has to be in place first: by default SIGINT ends the process, and the whole test
    // program with it. raise() returns after the handler has run, so the flag can be checked on
    // the next line without waiting.
    CatchInterrupts();
    std::raise(SIGINT);
    EXPECT_TRUE(Interrupted());
    // The flag belongs to the process, not to a run. Left set, it would make later tests in this
    // program look interrupted.
    SetInterrupted(false);
}

TEST(ProbeTest, WritesTheHostsRegistryForTheRun)
{
    // 4294967295 is the largest value a DWORD holds. The trace must show it unsigned; passing
    // through a signed int would turn it into -1.
    const Output run = Probe({"--compressed", "--registry", "GopSize=25", "--registry", "VideoQuality=4294967295"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.Section("Applying"), testing::Contains("encoder.SetGopSize(25)"));
    EXPECT_THAT(run.Section("Applying"), testing::Contains("encoder.SetQuality(4294967295)"));
    // Had the run's value stayed behind, this would read 25 instead of 10.
    EXPECT_EQ(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 10), 10ul) << "left as it was found";
}

// A host's own device of that name: the probe puts the recorder's stand-in
// in its place for the run, and leaves the lookup as it found it.
TEST(ProbeTest, TracesARegisteredDeviceAndLeavesItRegistered)
{
    const std::string name = "Tamaro Card 1";
    SimulatedCard card;
    // Registering takes a reference on the filter, which is the one counted below: 1 while
    // registered, 0 after Unregister.
    KCVsCaptureDevices::Register(name, card.Filter());
    const Output run = Probe({"--device", name, "--trace", "--compressed"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(LinesOf(run.out), Contains("encoder.SetEncoding(1)"));
    // What Find returns lives until the end of this statement, so it no longer adds to the count
    // checked next.
    EXPECT_EQ(KCVsCaptureDevices::Find(name).Get(), card.Filter()) << "registered as it was";
    EXPECT_EQ(card.References(), 1u) << "the lookup's, and nothing the plug-in or the stand-in took";
    KCVsCaptureDevices::Unregister(name);
    EXPECT_EQ(card.References(), 0u);
}

// Every failure names its causes, on standard error, one line each, and a
// name that finds nothing says what there is: a run per row, over the
// in-process card the options describe, or a host's own device
// "Tamaro Card 1", which here has the Tamaro card's interfaces alone.
struct FailureCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold
    // nothing but letters, digits and underscores.
    const char* name;
    Lines arguments;
    int status;
    // Compared as a whole: an empty string means that the run must write nothing there, and one
    // extra note fails the row.
    std::string err;     // all of standard error
    // Each entry must equal a complete line, in any order; left empty, standard output goes
    // unchecked.
    Lines out = {};      // lines standard output holds, among others
    bool tamaro = false; // the host's device offers no encoder
};

// Registers one simulated card under kDevice for the length of a row, also for rows that don't
// name it. The card is a member, so it outlives TearDown, which takes it out of the lookup before
// it is destroyed.
class ProbeFailureTest : public testing::TestWithParam<FailureCase> {
protected:
    static constexpr const char* kDevice = "Tamaro Card 1";

    void SetUp() override
    {
        // The encoder is withheld before the card is registered, so no lookup can find the device
        // while it still offers that interface.
        if (GetParam().tamaro) {
            card.Withhold(DriverInterface::Encoder);
        }
        KCVsCaptureDevices::Register(kDevice, card.Filter());
    }
    // Runs after a failed row too. A name left registered would point at a destroyed card and show
    // up in the device lists that later rows compare word for word.
    void TearDown() override { KCVsCaptureDevices::Unregister(kDevice); }

    SimulatedCard card;
};

TEST_P(ProbeFailureTest, ExplainsEachFailure)
{
    const FailureCase& c = GetParam();
    const Output run = Probe(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err, c.err);
    for (const std::string& line : c.out) {
        EXPECT_THAT(LinesOf(run.out), Contains(line)) << run.out;
    }
}

// The statuses tell the kinds of failure apart: 1 when no device has the name, 3 when the run went
// through but the card reported failures. In that case each failure is a note on standard error,
// and the result line joins them with semicolons, as the two of StatusAndFailedCall show. Names
// match by exact case: "tamaro card 1" finds nothing but is offered "Tamaro Card 1" as the
// closest, while "Webcam" resembles nothing and gets no suggestion.
INSTANTIATE_TEST_SUITE_P(
    Runs, ProbeFailureTest,
    testing::Values(
        FailureCase{"NoRate",
                    {"--sim-silent", "GetRate"},
                    3,
                    "note: the card reports -1 frames per second, a rate no card can run at\n",
                    {"result: the card reported 1 failure: the card reports -1 frames per second, a rate no card can "
                     "run at"}},
        FailureCase{"StatusAndFailedCall",
                    {"--sim-status", "S_FALSE", "--sim-fail", "GetParam2=0x80040200"},
                    3,
                    "note: IsDeviceOk is false: control.GetStatus() answered 0x00000001 S_FALSE, not S_OK\n"
                    "note: control.GetParam2() failed: 0x80040200\n",
                    {"result: the card reported 2 failures: IsDeviceOk is false: control.GetStatus() answered "
                     "0x00000001 S_FALSE, not S_OK; control.GetParam2() failed: 0x80040200"}},
        FailureCase{"ANameInAnotherCase",
                    {"--device", "tamaro card 1"},
                    1,
                    "tamaro-probe: no capture device is named \"tamaro card 1\"; the devices are \"Tamaro Card 1\"; "
                    "the closest is \"Tamaro Card 1\"\n"},
        FailureCase{"ANameNothingIsClose",
                    {"--device", "Webcam"},
                    1,
                    "tamaro-probe: no capture device is named \"Webcam\"; the devices are \"Tamaro Card 1\"\n"},
        FailureCase{"TheCardTheInterfacesMakeIt",
                    {"--device", "Tamaro Card 1"},
                    0,
                    "",
                    {"# The device offers ICaptureCardControl but not ICaptureCardEncoder: a Tamaro card (type code 3)",
                     "# Creating a Tamaro source (type code 3) for \"Tamaro Card 1\""},
                    true},
        FailureCase{
            "ACardThatDoesNotFit",
            {"--device", "Tamaro Card 1", "--card", "davuvuri"},
            3,
            "note: --card 4 (Tamaro Davuvuri) does not fit the device, which offers ICaptureCardControl but not "
            "ICaptureCardEncoder: a Tamaro card (type code 3)\n"
            "note: filter.QueryInterface(ICaptureCardEncoder) failed: 0x80004002 E_NOINTERFACE\n",
            {},
            true}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(ProbeTest, ListsTheSimulatedCardsAndTheCardsTheyFit)
{
    // No host device is registered here, so the in-process cards are listed; in the failure rows
    // above, the registered "Tamaro Card 1" is the one device named.
    const Output run = Probe({"--list-devices"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "# Video capture devices\n"
                       "@0 name=\"Simulated Tamaro\" path=\"in-process:Simulated Tamaro\" control=yes encoder=no "
                       "card=\"3 Tamaro\"\n"
                       "@1 name=\"Simulated Tamaro Davuvuri\" path=\"in-process:Simulated Tamaro Davuvuri\" "
                       "control=yes encoder=yes card=\"4 Tamaro Davuvuri\"\n");
}

TEST(ProbeTest, PicksADeviceByItsPlaceOrItsPath)
{
    // Both picks mean the same card: @1 is its place in the listing checked by the test above.
    for (const Lines& pick :
         {Lines{"--device", "@1"}, Lines{"--device-path", "in-process:Simulated Tamaro Davuvuri"}}) {
        Lines arguments = pick;
        arguments.insert(arguments.end(),
                         {"--trace", "--compressed", "--standard", "2", "--device-string", "5 -3 120"});
        const Output run = Probe(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        // A card picked this way is added without a single traced call in this section.
        EXPECT_THAT(run.Section("Adding"), IsEmpty());
        EXPECT_THAT(run.out, HasSubstr("# The device is @1 name=\"Simulated Tamaro Davuvuri\""));
        // 10 is the group size sent when no --registry value replaces it; compare the 25 in
        // WritesTheHostsRegistryForTheRun.
        EXPECT_THAT(run.Section("Applying"), testing::Contains("encoder.SetGopSize(10)"));
    }
    const Output tamaro = Probe({"--device", "@0", "--card", "tamaro", "--trace"});
    EXPECT_THAT(tamaro.out, HasSubstr("# The device is @0 name=\"Simulated Tamaro\""));
    // ElementsAre allows no further call, so this also proves that the Tamaro card is not asked
    // for ICaptureCardEncoder.
    EXPECT_THAT(tamaro.Section("Getting"), testing::ElementsAre("filter.QueryInterface(ICaptureCardControl)"));
}

TEST(ProbeTest, WhatThePinDeliversNeedsTheWindowsBuild)
{
    for (const Lines& arguments :
         {Lines{"--stream", "1"}, Lines{"--list-formats"}, Lines{"--snapshot", "a.png"}, Lines{"--preview", "1"}}) {
        const Output run = Probe(arguments);
        EXPECT_EQ(run.status, 2);
        // The message opens with the refused option, so that option must stay first in its row.
        EXPECT_THAT(run.err, HasSubstr(arguments[0] + " asks the card's capture pin, in a DirectShow filter graph, "
                                                      "which the Windows build has"));
    }
}

// A --registry value that no step reads did nothing, and the run says so:
// the plug-in reads the encoder's values for a compressed record alone.
TEST(ProbeTest, ARegistryValueNoStepReadsGetsANote)
{
    const std::string never = "note: --registry \"GopSize=25\" was never read: the plug-in reads the encoder's values "
                              "when it applies a compressed record to the Davuvuri card, and no step did\n";
    struct Case {
        Lines arguments;
        std::string err;
    };
    // In turn: no compressed record, so the value goes unread; a compressed record on a card
    // without an encoder, which adds its own note ahead of that one; a value name in lower case,
    // which still counts as read; and a compressed record after --then, where one reading step is
    // enough to silence the note.
    for (const Case& c :
         {Case{{"--registry", "GopSize=25"}, never},
          Case{{"--registry", "GopSize=25", "--card", "tamaro", "--compressed"},
               "note: the Tamaro card has no encoder: a compressed record is sent RGB32 all the same\n" + never},
          Case{{"--registry", "gopsize=25", "--compressed"}, ""},
          Case{{"--registry", "GopSize=25", "--then", "--compressed"}, ""}}) {
        const Output run = Probe(c.arguments);
        // An unread value is worth a note but does not fail the run.
        EXPECT_EQ(run.status, 0) << run.err;
        // The argument counts 2, 5, 3 and 4 all differ, so the number printed on failure
        // identifies the row.
        EXPECT_EQ(run.err, c.err) << c.arguments.size();
    }
}

// Ctrl-C while a log is read from a pipe whose writer goes on: the reading
// ends at once with what came, and the run is an interrupted one.
TEST(ProbeTest, CtrlCEndsTheReadingOfAPipeAtOnce)
{
    const std::string pipe = "read-trace-interrupted.fifo";
    ::unlink(pipe.c_str());
    // mkfifo fails if the path exists, hence the unlink before it, which clears a pipe left by a
    // run that was cut short.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The probe needs a thread of its own, as it blocks on the pipe while this one writes. Without
    // launch::async the call could be deferred until get(), and the open below would wait for a
    // reader that never comes.
    auto run = std::async(std::launch::async, [&] { return Probe({"--read-trace", pipe}); });
    // Opening a FIFO for writing blocks until a reader has it open, so once this returns the probe
    // is at the pipe.
    const int writer = ::open(pipe.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const std::string line = "2026-12-25 06:57:25.962 [316:320] filter.QueryInterface(ICaptureCardControl)\r\n";
    ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    // Gives the probe time to take the line in before the interrupt, since the line is expected in
    // its output.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(run.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "it waits for more";
    SetInterrupted(true);
    // The writer is still open, so the pipe has not ended and the flag alone can have stopped the
    // reading. Closing it before this check would let an ordinary end of file pass for the
    // interrupt.
    EXPECT_EQ(run.wait_for(std::chrono::seconds(2)), std::future_status::ready) << "Ctrl-C ended it";
    ::close(writer);
    const Output read = run.get();
    // Cleared after get(), when the run can no longer look at it, and before the next test starts.
    SetInterrupted(false);
    ::unlink(pipe.c_str());
    EXPECT_EQ(read.status, 4);
    // The call is reported without the log's time stamp, the bracketed numbers and the carriage
    // return.
    EXPECT_THAT(LinesOf(read.out), testing::Contains("filter.QueryInterface(ICaptureCardControl)"));
    EXPECT_EQ(LinesOf(read.out).back(), "result: interrupted by Ctrl-C; what the run did until then is reported");
}

TEST(ProbeTest, TracingDevicesNeedTheWindowsBuild)
{
    for (const Lines& arguments :
         {Lines{"--trace-device", "Tamaro Card 1"}, Lines{"--untrace-device", "Tamaro Card 1"}}) {
        const Output run = Probe(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_THAT(run.err, HasSubstr(arguments[0] + " works on a tracing device of the system device enumerator, "
                                                      "which the Windows build has"));
    }
}

TEST(ProbeTest, NativeBuildsCarryNoVersionResource)
{
    const Output run = Probe({"--version"});
    EXPECT_EQ(run.status, 0) << run.err;
    const Lines lines = LinesOf(run.out);
    // An ASSERT, because lines[1] is read next and must exist.
    ASSERT_EQ(lines.size(), 2u) << run.out;
    // Just the ending is fixed; what stands before the colon may vary.
    EXPECT_THAT(lines[1], testing::EndsWith(": no version resource (Windows builds carry one)"));
}

} // namespace
