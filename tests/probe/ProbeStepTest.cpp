// Several steps in one probe run: each step's record is the one before it
// changed, and a re-created source starts from nothing while the card keeps
// what it was set to.
#include "ProbeOutput.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::Contains;
using testing::ElementsAre;
using testing::Not;

namespace {

// The output of each step, from its "# Step N of M" heading to the next; the
// first part is what came before the first.
Lines Steps(const std::string& out)
{
    // The list opens with one empty part, so steps.back() exists before a heading has been met and
    // steps[N] holds step N. A run of three steps gives four parts.
    Lines steps(1);
    for (const std::string& line : LinesOf(out)) {
        if (line.rfind("# Step ", 0) == 0) {
            steps.emplace_back();
        }
        // getline drops the line end, so it is put back: callers search a part for text with "\n"
        // in it and hand it to SectionOf, which splits it again.
        steps.back() += line + '\n';
    }
    return steps;
}

// Three steps follow one source and its successor. Step 1 applies a record, step 2 swaps the
// source and only reads back, and step 3 changes the frame size alone, which shows whose record it
// builds on.
TEST(ProbeStepTest, RecreatedSourceLosesTheRecordTheCardKept)
{
    const Output run = Probe({"--standard", "2", "--frame-size", "1", "--device-string", "1 2 3", "--then",
                              "--recreate", "--no-apply", "--then", "--frame-size", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Lines steps = Steps(run.out);
    // Three steps and the lead-in. The check is fatal because the lines below index up to
    // steps[3].
    ASSERT_EQ(steps.size(), 4u) << run.out;
    EXPECT_EQ(steps[1].rfind("# Step 1 of 3\n", 0), 0u);

    // "Applying" is enough to find the section, as SectionOf compares only the start of a heading.
    EXPECT_THAT(Output::SectionOf(steps[1], "Applying"), Contains("control.SetFrameSize(4, 352, 240)"));
    EXPECT_THAT(Output::SectionOf(steps[1], "Reading"),
                Contains("GetVideoSettings = standard 2, frameSize 1, compressed false, deviceString \"1 2 3\""));

    // The old source lets go of the card, a new one takes it up and applies nothing.
    EXPECT_THAT(Output::SectionOf(steps[2], "Destroying"), ElementsAre("encoder.Release()", "control.Release()"));
    EXPECT_THAT(Output::SectionOf(steps[2], "Getting"), ElementsAre("filter.QueryInterface(ICaptureCardControl)",
                                                                    "filter.QueryInterface(ICaptureCardEncoder)"));
    // SectionOf gives the same empty list for a missing heading as for one with nothing under it,
    // so the next line looks for the heading itself.
    EXPECT_THAT(Output::SectionOf(steps[2], "Applying"), testing::IsEmpty());
    EXPECT_EQ(steps[2].find("# Applying"), std::string::npos);
    EXPECT_THAT(Output::SectionOf(steps[2], "Reading"),
                Contains("GetVideoSettings = standard 1, frameSize 0, compressed false, deviceString \"1 2 3\""))
        << "the record is the new source's; the device string is the card's, which kept it";
    EXPECT_THAT(Output::SectionOf(steps[2], "Reading"), Contains("control.GetRate() = 29.97"));

    // The third step applies the second's record, which was the first's, with its change.
    EXPECT_EQ(steps[3].find("# Applying standard 2, frameSize 2, compressed false, deviceString \"1 2 3\"\n"),
              steps[3].find('\n') + 1);
    // Step 3 names only frame size 2, yet the card gets the standard 2 size, 176 by 112. The
    // standard came from step 1's record, through a step that applied nothing.
    EXPECT_THAT(Output::SectionOf(steps[3], "Applying"), Contains("control.SetFrameSize(4, 176, 112)"));
    EXPECT_THAT(Output::SectionOf(steps[3], "Destroying"), ElementsAre("encoder.Release()", "control.Release()"));
}

// Each step names one thing to change after the first: compression goes off in step 2 and the
// standard moves to 2 in step 3. The device string is given once and must still be in step 2's
// record.
TEST(ProbeStepTest, LaterStepsChangeOnlyWhatTheyName)
{
    const Output run = Probe(
        {"--compressed", "--device-string", "4 5 6", "--then", "--compressed=false", "--then", "--standard", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Lines steps = Steps(run.out);
    ASSERT_EQ(steps.size(), 4u) << run.out;
    EXPECT_THAT(steps[1], testing::HasSubstr("# Applying standard 1, frameSize 0, compressed true"));
    EXPECT_THAT(Output::SectionOf(steps[1], "Applying"), Contains("control.SetSubtype(MEDIASUBTYPE_MP4S)"));
    EXPECT_THAT(steps[2], testing::HasSubstr("# Applying standard 1, frameSize 0, compressed false, "
                                             "deviceString \"4 5 6\""));
    EXPECT_THAT(Output::SectionOf(steps[2], "Applying"), Contains("control.SetSubtype(MEDIASUBTYPE_RGB32)"));
    // The encoder was in use in step 1, but an uncompressed record must send it nothing, so no
    // line of this section may begin with its name.
    EXPECT_THAT(Output::SectionOf(steps[2], "Applying"), Not(Contains(testing::StartsWith("encoder."))));
    EXPECT_THAT(steps[3], testing::HasSubstr("# Applying standard 2, frameSize 0, compressed false"));
    EXPECT_THAT(Output::SectionOf(steps[3], "Applying"), Contains("control.SetFullSizeRatio(1000, 984)"));
}

// A command line is refused with status 2, whichever step the bad option is in. A card failure
// gives status 3 and the run goes on to its later steps.
TEST(ProbeStepTest, AFailureInAnyStepIsTheRunsAndItsNotesSayWhere)
{
    const Output run = Probe({"--then", "--trace", "--frame-size", "9"});
    EXPECT_EQ(run.status, 2) << "a run's option in a later step";

    // The simulated failure is set before the first --then and holds for the whole run. Step 1 is
    // uncompressed and never calls SetGopSize, so it leaves no note. Step 2 turns compression on,
    // and step 3 inherits it and fails again.
    const Output failing = Probe({"--sim-fail", "SetGopSize", "--then", "--compressed", "--then", "--frame-size", "7"});
    EXPECT_EQ(failing.status, 3) << failing.err;
    EXPECT_EQ(failing.err, "note: step 2: encoder.SetGopSize(10) failed: 0x80004005 E_FAIL\n"
                           "note: step 3: frame size code 7 is not one the plug-in acts on (0 to 3): it is taken as "
                           "an unknown size\n"
                           "note: step 3: encoder.SetGopSize(10) failed: 0x80004005 E_FAIL\n");
    // The note on frame size code 7 is not counted, so three notes make two failures.
    EXPECT_EQ(LinesOf(failing.out).back(),
              "result: the card reported 2 failures: step 2: encoder.SetGopSize(10) failed: 0x80004005 E_FAIL; "
              "step 3: encoder.SetGopSize(10) failed: 0x80004005 E_FAIL");
}

} // namespace
