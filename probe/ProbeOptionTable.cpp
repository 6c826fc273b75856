#include "ProbeOptionTable.h"

#include "FramePicture.h"
#include "InputReaders.h"
#include "TextEncoding.h"

#include <algorithm>

namespace {

using Kind = OptionRow::Kind;
using Group = OptionRow::Group;

// What people typed, as a message shows it: quoted, on one line, cut short.
std::string Shown(const std::string& text) { return TextEncoding::Quoted(text, TextEncoding::kShownBytes); }

// A flag's value, as CLI11 gives it: "true", or what followed its "=", which
// the parser has held to true or false.
bool Truth(const std::string& text)
{
    // These words must match the true words that IsTruth in the parser admits. Whatever is not
    // among them reads as false, so a true word added there alone would switch its flag off.
    // "--trace=on" gives true; "--trace=no" falls through to false.
    for (const char* truth : {"true", "yes", "on", "1"}) {
        if (InputReaders::SameName(text, truth)) {
            return true;
        }
    }
    return false;
}

// The cards as --card names them: "tamaro (3) or davuvuri (4)".
std::string CardWords()
{
    std::string words;
    for (const KCTamaCardKind& card : kTamaCards) {
        // The separator depends on words being empty, so it goes before each card but the first,
        // and a card added to kTamaCards appears in the message without a change here.
        words += (words.empty() ? "" : " or ") + std::string(card.word) + " (" + std::to_string(card.typeCode) + ')';
    }
    return words;
}

// --card's line of the help: its words, and what it does.
OptionRow::Help CardHelp()
{
    // One pass fills both lists: words becomes the value column, "tamaro|davuvuri", and codes the
    // part of the description that reads "3 or 4".
    std::string words;
    std::string codes;
    for (const KCTamaCardKind& card : kTamaCards) {
        words += (words.empty() ? "" : "|") + std::string(card.word);
        codes += (codes.empty() ? "" : " or ") + std::to_string(card.typeCode);
    }
    // The default comes from a fresh ProbeOptions, so the help follows a change of its initial
    // typeCode. That code must belong to a known card, because the result of the lookup is used
    // without a test.
    return {words,
            "the card, or its type code " + codes + " (default: " + KCTamaCardOf(ProbeOptions{}.typeCode)->word + ")"};
}

void ReadCard(const std::string& text, OptionTarget into)
{
    const auto named = std::find_if(std::begin(kTamaCards), std::end(kTamaCards), [&](const KCTamaCardKind& card) {
        // A code is compared as text, not as a number: "4" finds the card with type code 4, while
        // "04" and "0x4" find none.
        return InputReaders::SameName(text, card.word) || text == std::to_string(card.typeCode);
    });
    if (named == std::end(kTamaCards)) {
        throw InputError("no card " + Shown(text) + "; " + CardWords());
    }
    into.options.typeCode = named->typeCode;
    // Tells a chosen card from the default one. Parse needs the difference when a device is named
    // too: only a card given by --card then counts as known before the device is found.
    into.options.cardGiven = true;
}

// "@N" is a place in the listing; anything else, a friendly name.
void ReadDevice(const std::string& text, OptionTarget into)
{
    // The size test is for a lone "@": the search for a non-digit from position 1 finds nothing
    // there and would let it through without a number. So "@2" is a place, while "@" and "@2b" are
    // friendly names.
    if (text.size() > 1 && text[0] == '@' && text.find_first_not_of("0123456789", 1) == std::string::npos) {
        // The "@" is dropped before reading, and the bounds handed over are 0 and 1048576. The
        // parser calls this reader once, with the last --device given, so "--device X --device @2"
        // sets the index alone.
        into.options.deviceIndex = static_cast<std::size_t>(InputReaders::ReadInteger(text.substr(1), 0, 1 << 20));
    } else {
        into.options.device = text;
    }
}

// AsksForJson in Probe.cpp looks for the same two names in the raw arguments. A form added here
// has to be considered there too, since a refused command line gets its form from that function.
void ReadFormat(const std::string& text, OptionTarget into)
{
    if (InputReaders::SameName(text, "json")) {
        into.options.format = ProbeOptions::Format::Json;
    } else if (InputReaders::SameName(text, "text")) {
        into.options.format = ProbeOptions::Format::Text;
    } else {
        throw InputError("no format " + Shown(text) + "; text or json");
    }
}

// A time of streaming or showing, up to an hour.
double Seconds(const std::string& text)
{
    const double seconds = InputReaders::ReadReal(text);
    // 0 is refused and 3600 itself is taken, so 0.5 and 3600 pass while -1 and 3600.5 do not.
    if (seconds <= 0 || seconds > 3600) {
        throw InputError(Shown(text) + " is not a time from above 0 to 3600 seconds");
    }
    return seconds;
}

void ReadStream(const std::string& text, OptionTarget into) { into.options.stream = Seconds(text); }

// NAME=VALUE: the name the device's listing gives, a whole number; which
// names the device has and their ranges the device says, when it is set.
void ReadControl(const std::string& text, OptionTarget into)
{
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw InputError(Shown(text) + " is not NAME=VALUE");
    }
    into.options.controls.emplace_back(text.substr(0, equals),
                                       static_cast<long>(InputReaders::ReadInt32(text.substr(equals + 1))));
}

// Parse takes a preview above 0 as the sign that one was asked for, so the refusal of 0 in Seconds
// matters: "--preview 0" would otherwise pass as no preview at all.
void ReadPreview(const std::string& text, OptionTarget into) { into.options.preview = Seconds(text); }

// The text, which may not be empty: "--opt=" names nothing.
const std::string& Named(const std::string& text, const char* needs)
{
    if (text.empty()) {
        // The parser turns this into "--read-trace needs a file name", for example. Storing the
        // empty text instead would lose the request, because an empty readTrace means elsewhere
        // that the option was not given.
        throw OptionNeeds{needs};
    }
    // This is the caller's own string, not a copy, so the result lasts only as long as the text
    // passed in; the readers here copy it into the options at once.
    return text;
}

// Completes the "needs" message for both --trace-device and --untrace-device, so the two ask for
// the same thing in the same words.
constexpr const char* kADevice = "a device's friendly name or path";

void ReadSnapshot(const std::string& text, OptionTarget into)
{
    // Named runs first, so an empty text is answered with "needs a file name" and not with the
    // complaint about the ending.
    if (!PictureFileOf(Named(text, "a file name"))) {
        throw InputError(Shown(text) + " is no picture file the probe writes; its name ends in " + PictureFileNames());
    }
    into.options.snapshot = text;
}

std::vector<OptionRow> MakeRows()
{
    using T = OptionTarget;
    using S = const std::string&;
    return {
        {"--plugin",
         Kind::Value,
         Group::Run,
         {{"PATH", "the plug-in library (default: beside the probe, or in the release's host folder beside its tools "
                   "folder)"}},
         [](S text, T into) { into.options.plugin = text; }},
        {"--card", Kind::Value, Group::Run, {CardHelp()}, ReadCard},
        {"--device",
         Kind::Value,
         Group::Run,
         {{"NAME", "the capture device, found by its friendly name as the host finds it (default: the simulated "
                   "card)"},
          {"@N", "the N-th device --list-devices lists"}},
         ReadDevice},
        {"--device-path",
         Kind::Value,
         Group::Run,
         {{"PATH", "the device with that path (of two with the same name)"}},
         [](S text, T into) { into.options.devicePath = text; }},
        {"--list-devices",
         Kind::Flag,
         Group::Run,
         {{"", "list the video capture devices and the cards they fit"}},
         [](S text, T into) { into.options.listDevices = Truth(text); }},
        {"--trace",
         Kind::Flag,
         Group::Run,
         {{"", "show every call that reaches the device, through a recording stand-in for its filter (always on for "
               "the simulated cards, registered or not)"}},
         [](S text, T into) { into.options.trace = Truth(text); }},
        {"--format",
         Kind::Value,
         Group::Run,
         {{"text|json", "lines for people (default), or one JSON document, for every run, a refused command line "
                        "included"}},
         ReadFormat},
        {"--stream",
         Kind::Value,
         Group::Run,
         {{"SECONDS", "after each step, run the card's capture pin into the platform's sample grabber and null "
                      "renderer, and report the frames whose sample times lie within that long (above 0, at most "
                      "3600) from the first's, which it waits 5 s for"}},
         ReadStream,
         OptionRow::kCapturePin | OptionRow::kOnSteps},
        {"--list-formats",
         Kind::Flag,
         Group::Run,
         {{"", "the formats the capture pin of the device offers (of each device with --list-devices) through "
               "IAMStreamConfig, as the card is found, before any record"}},
         [](S text, T into) { into.options.listFormats = Truth(text); },
         OptionRow::kCapturePin},
        {"--control",
         Kind::Values,
         Group::Run,
         {{"NAME=VALUE", "set the device's picture control NAME (as --list-formats lists them: Brightness, "
                         "Contrast, Hue, ...) to VALUE through IAMVideoProcAmp, by hand, before the first step"}},
         ReadControl,
         OptionRow::kCapturePin},
        {"--properties",
         Kind::Flag,
         Group::Run,
         {{"", "open the device's property pages (its filter's and its capture pin's ISpecifyPropertyPages) in "
               "the platform's property frame, as capture programs do, wait until it is closed, and say what "
               "changed in the format and the controls"}},
         [](S text, T into) { into.options.properties = Truth(text); },
         OptionRow::kCapturePin},
        {"--snapshot",
         Kind::Value,
         Group::Run,
         {{"FILE.png", "save the first frame of each step as the picture its name says: " + PictureFileNames() +
                           "; with several steps, FILE-N.png for step N; takes the first frame where --stream is "
                           "not given"}},
         ReadSnapshot,
         OptionRow::kCapturePin | OptionRow::kOnSteps},
        {"--preview",
         Kind::Value,
         Group::Run,
         {{"SECONDS", "after each step, show the card's preview stream (its preview pin, else its capture pin through "
                      "a Smart Tee) in the platform's video renderer's window, captioned with the device, the step "
                      "and the format, for that long (above 0, at most 3600) or until the window is closed or Esc "
                      "is pressed, and report the frames the renderer drew; needs a display"}},
         ReadPreview,
         OptionRow::kCapturePin | OptionRow::kOnSteps},
        {"--registry",
         Kind::Values,
         Group::Run,
         {{"NAME=VALUE", "set GopSize or VideoQuality for the encoder (not on Windows)"}},
         probe_system::ReadRegistryValue},
        {"--trace-device",
         Kind::Value,
         Group::Run,
         {{"NAME", "set up a tracing device in front of the capture device of that friendly name or path, listed "
                   "as \"NAME (traced)\", which writes every call a program makes on the card's interfaces to the "
                   "log the README describes"}},
         [](S text, T into) { into.options.traceDevice = Named(text, kADevice); },
         OptionRow::kRegistersDevice},
        {"--trace-as",
         Kind::Value,
         Group::Run,
         {{"NAME", "with --trace-device: the name the tracing device is listed under"}},
         [](S text, T into) { into.options.traceAs = Named(text, "a name"); },
         OptionRow::kRegistersDevice},
        {"--untrace-device",
         Kind::Value,
         Group::Run,
         {{"NAME", "remove the tracing device of that device, and all it registered"}},
         [](S text, T into) { into.options.untraceDevice = Named(text, kADevice); },
         OptionRow::kRegistersDevice},
        {"--read-trace",
         Kind::Value,
         Group::Run,
         {{"FILE", "show a tracing device's log as a run is shown: each filter's heading, the record the "
                   "host applied as its calls tell it, the calls, and the notes and checks of a run on them"}},
         [](S text, T into) { into.options.readTrace = Named(text, "a file name"); }},
        {"--version",
         Kind::Flag,
         Group::Run,
         {{"", "the probe's version and the plug-in's"}},
         [](S text, T into) { into.options.version = Truth(text); }},
        {"--help,-h",
         Kind::Flag,
         Group::Run,
         {{"", "this text"}},
         [](S text, T into) { into.options.help = Truth(text); }},

        {"--standard",
         Kind::Value,
         Group::Record,
         {{"N", "the record's video standard (default: 1)"}},
         [](S text, T into) { into.step.record.standard = InputReaders::ReadInt32(text); },
         OptionRow::kOnSteps},
        {"--frame-size",
         Kind::Value,
         Group::Record,
         {{"N", "the record's frame size code (default: 0)"}},
         [](S text, T into) { into.step.record.frameSize = InputReaders::ReadInt32(text); },
         OptionRow::kOnSteps},
        {"--compressed",
         Kind::Flag,
         Group::Record,
         {{"[=false]", "the record asks for MPEG-4 output (default: not)"}},
         [](S text, T into) { into.step.record.compressed = Truth(text); },
         OptionRow::kOnSteps},
        {"--device-string",
         Kind::Value,
         Group::Record,
         {{"TEXT", "the record's device string (default: empty)"}},
         [](S text, T into) { into.step.record.deviceString = text; },
         OptionRow::kOnSteps},
        {"--no-apply",
         Kind::Flag,
         Group::Step,
         {{"", "read the card back without applying a record"}},
         [](S text, T into) { into.step.apply = !Truth(text); },
         OptionRow::kOnSteps},
        {"--then",
         Kind::Then,
         Group::Step,
         {{"", "start the next step: its options change the record of the step before, and it applies that and "
               "reads back"}},
         nullptr},
        {"--recreate",
         Kind::Flag,
         Group::Step,
         {{"", "in a later step: destroy the source and build it anew from the creator first; the card stays as it "
               "was"}},
         [](S text, T into) { into.step.recreate = Truth(text); }},

        {"--sim-status",
         Kind::Value,
         Group::Sim,
         {{"HR", "the status GetStatus reports (default: 0)"}},
         [](S text, T into) { into.options.sim.ReadStatus(text); }},
        {"--sim-rate",
         Kind::Value,
         Group::Sim,
         {{"R", "the frame rate GetRate reports whatever the standard (above 0, up to 1000; default: the "
                "standard's, 25 or 29.97)"}},
         [](S text, T into) { into.options.sim.ReadRate(text); }},
        {"--sim-params",
         Kind::Value,
         Group::Sim,
         {{"A,B,C", "the three device parameters (default: 0,0,0)"}},
         [](S text, T into) { into.options.sim.ReadParams(text); }},
        {"--sim-fail",
         Kind::Values,
         Group::Sim,
         {{"METHOD[=HR]", "METHOD answers HR (default: E_FAIL, 0x80004005)"}},
         [](S text, T into) { into.options.sim.ReadFailure(text); }},
        {"--sim-silent",
         Kind::Values,
         Group::Sim,
         {{"METHOD", "METHOD, one with an out-value, leaves it unwritten"}},
         [](S text, T into) { into.options.sim.ReadSilent(text); }},
        {"--sim-ignore",
         Kind::Values,
         Group::Sim,
         {{"METHOD", "METHOD, a setter, answers as told and keeps nothing, as a card that ignores it"}},
         [](S text, T into) { into.options.sim.ReadIgnored(text); }},
        {"--sim-without",
         Kind::Values,
         Group::Sim,
         {{"control|encoder", "the filter does not offer that interface"}},
         [](S text, T into) { into.options.sim.ReadWithout(text); }},
    };
}

} // namespace

const std::vector<OptionRow>& ProbeOptionRows()
{
    // Built on the first call and unchanged afterwards. The parser keeps the texts it collects in
    // a vector indexed by row, and ThenOption returns a reference into this one, so rows must not
    // be added, removed or moved while the program runs.
    static const std::vector<OptionRow> rows = MakeRows();
    return rows;
}

const OptionRow& ThenOption()
{
    const std::vector<OptionRow>& rows = ProbeOptionRows();
    // The result is dereferenced without a test for the end, so the table must keep a row of kind
    // Then. Only the first such row is found; the parser passes over that kind when it registers
    // options, so a second one would do nothing. Parse compares arguments with the row's whole
    // name, which therefore cannot carry a second name after a comma as "--help,-h" does.
    return *std::find_if(rows.begin(), rows.end(), [](const OptionRow& row) { return row.kind == Kind::Then; });
}
