#include "ProbeOptions.h"

#include "DeviceList.h"
#include "FramePicture.h"
#include "KCTamaEncoderRegistry.h"
#include "ProbeError.h"
#include "TraceText.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace {

// The cards as --card names them: "tamaro (3) or davuvuri (4)".
std::string CardWords()
{
    std::string words;
    for (const KCTamaCardKind& card : kTamaCards) {
        words += (words.empty() ? "" : " or ") + std::string(card.word) + " (" + std::to_string(card.typeCode) + ')';
    }
    return words;
}

// --card's line of the help.
std::string CardHelp()
{
    std::string words;
    std::string codes;
    for (const KCTamaCardKind& card : kTamaCards) {
        words += (words.empty() ? "" : "|") + std::string(card.word);
        codes += (codes.empty() ? "" : " or ") + std::to_string(card.typeCode);
    }
    std::string option = "  --card " + words;
    option.resize(27, ' ');
    return option + "the card, or its type code " + codes +
           " (default: " + KCTamaCardOf(ProbeOptions{}.typeCode)->word + ")\n";
}

[[noreturn]] void Refuse(const std::string& problem) { throw ProbeUsageError(problem); }

// What people typed, as a message shows it: quoted, on one line, cut short.
std::string Shown(const std::string& text) { return TraceText::Quoted(text, TraceText::kShownBytes); }

// The option's text, read by the reader; what it cannot take is refused with
// the option's name.
template <class Read>
auto Reading(const std::string& option, Read read)
{
    try {
        return read();
    } catch (const TraceTextError& e) {
        Refuse(option + ": " + e.what());
    }
}

long long Integer(const std::string& option, const std::string& text, long long lowest, long long highest)
{
    return Reading(option, [&] { return TraceText::ReadInteger(text, lowest, highest); });
}

int Int32(const std::string& option, const std::string& text)
{
    return Reading(option, [&] { return TraceText::ReadInt32(text); });
}

// The options as typed, before they are read as what they mean.
struct StepTexts {
    std::string standard;
    std::string frameSize;
    bool compressed = false;
    std::string deviceString;
    bool noApply = false;
    bool recreate = false;
};

struct RunTexts {
    std::string plugin;
    std::string card;
    std::string device;
    std::string devicePath;
    bool listDevices = false;
    bool trace = false;
    std::string format;
    std::string stream;
    bool listFormats = false;
    std::string snapshot;
    bool help = false;
    bool version = false;
    std::string simStatus;
    std::string simRate;
    std::string simParams;
    std::vector<std::string> simFail;
    std::vector<std::string> simSilent;
    std::vector<std::string> simWithout;
    std::vector<std::string> registry;
};

const char* const kRecordOptions[] = {"--standard", "--frame-size", "--compressed", "--device-string"};
const char* const kSimOptions[] = {"--sim-status", "--sim-rate",   "--sim-params",
                                   "--sim-fail",   "--sim-silent", "--sim-without"};

// A parser that takes --opt VALUE and --opt=VALUE, the last of a repeated
// option, and leaves what it does not know for the probe to name.
std::unique_ptr<CLI::App> NewParser(StepTexts& step)
{
    auto app = std::make_unique<CLI::App>("tamaro-probe", "tamaro-probe");
    app->set_help_flag();
    app->allow_extras();
    app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app->add_option("--standard", step.standard);
    app->add_option("--frame-size", step.frameSize);
    app->add_flag("--compressed", step.compressed);
    app->add_option("--device-string", step.deviceString);
    app->add_flag("--no-apply", step.noApply);
    app->add_flag("--recreate", step.recreate);
    return app;
}

void AddRunOptions(CLI::App& app, RunTexts& run)
{
    const auto all = CLI::MultiOptionPolicy::TakeAll;
    app.add_option("--plugin", run.plugin);
    app.add_option("--card", run.card);
    app.add_option("--device", run.device);
    app.add_option("--device-path", run.devicePath);
    app.add_flag("--list-devices", run.listDevices);
    app.add_flag("--trace", run.trace);
    app.add_option("--format", run.format);
    app.add_option("--stream", run.stream);
    app.add_flag("--list-formats", run.listFormats);
    app.add_option("--snapshot", run.snapshot);
    app.add_flag("--help,-h", run.help);
    app.add_flag("--version", run.version);
    app.add_option("--sim-status", run.simStatus);
    app.add_option("--sim-rate", run.simRate);
    app.add_option("--sim-params", run.simParams);
    app.add_option("--sim-fail", run.simFail)->multi_option_policy(all);
    app.add_option("--sim-silent", run.simSilent)->multi_option_policy(all);
    app.add_option("--sim-without", run.simWithout)->multi_option_policy(all);
    app.add_option("--registry", run.registry)->multi_option_policy(all);
}

bool IsOption(const std::string& argument) { return argument.rfind("--", 0) == 0 || argument == "-h"; }

// A flag's value in the = form: what CLI11 reads as true or false.
bool IsTruth(const std::string& value)
{
    for (const char* truth : {"true", "false", "yes", "no", "on", "off", "1", "0"}) {
        if (TraceText::SameName(value, truth)) {
            return true;
        }
    }
    return false;
}

// The arguments as CLI11 cannot misread them. It takes "--opt=" for an
// option without its value and then the next argument, even an option; here
// "--opt=" is an empty value. An option given no value in the spaced form,
// or another option in its place, is refused by name; a flag's value, in the
// = form alone, is true or false. Unknown options pass, for the parser to
// name.
std::vector<std::string> Unambiguous(const CLI::App& app, const std::vector<std::string>& arguments)
{
    std::vector<std::string> plain;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        if (name == "--then") {
            Refuse("--then takes no value; it starts the next step");
        }
        const CLI::Option* option = IsOption(argument) ? app.get_option_no_throw(name) : nullptr;
        if (!option) {
            plain.push_back(argument);
            continue;
        }
        const bool flag = option->get_expected_max() == 0;
        if (equals != std::string::npos) {
            const std::string value = argument.substr(equals + 1);
            if (flag && !IsTruth(value)) {
                Refuse(name + ": " + Shown(value) + " is not true or false");
            }
            plain.push_back(flag ? argument : name);
            if (!flag) {
                plain.push_back(value);
            }
            continue;
        }
        plain.push_back(argument);
        if (!flag) {
            if (i + 1 == arguments.size() || IsOption(arguments[i + 1])) {
                Refuse(name + " needs a value");
            }
            plain.push_back(arguments[++i]);
        }
    }
    return plain;
}

// Runs the parser over one step's arguments; what it cannot place is named
// in the message, with where it belongs when it is a run's option.
void ParseStep(CLI::App& app, const std::vector<std::string>& arguments, const CLI::App* runOptions)
{
    const std::vector<std::string> plain = Unambiguous(runOptions ? *runOptions : app, arguments);
    std::vector<std::string> reversed(plain.rbegin(), plain.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        // "--standard: 1 required TEXT missing": the option is what it names first.
        const std::string what = e.what();
        Refuse(what.substr(0, what.find(':')) + " needs a value");
    } catch (const CLI::ParseError& e) {
        Refuse(e.what());
    }
    const std::vector<std::string> left = app.remaining();
    if (left.empty()) {
        return;
    }
    const std::string& first = left.front();
    if (first.rfind("-", 0) != 0) {
        Refuse("unexpected argument " + Shown(first) + "; options begin with --");
    }
    const std::string name = first.substr(0, first.find('='));
    if (runOptions && runOptions->get_option_no_throw(name)) {
        Refuse(name + " is an option of the whole run; give it before the first --then");
    }
    Refuse("unknown option " + Shown(name));
}

// The step's record: the one before, changed by what the step gives.
ProbeStep ReadStep(const CLI::App& app, const StepTexts& texts, const ProbeStep* before)
{
    ProbeStep step;
    if (before) {
        step.record = before->record;
    }
    bool changed = false;
    for (const char* option : kRecordOptions) {
        changed = changed || app.count(option) > 0;
    }
    if (texts.noApply && changed) {
        Refuse("--no-apply reads back without applying: a step with it takes no record options");
    }
    if (texts.recreate && !before) {
        Refuse("--recreate builds a source anew in a later step; give it after --then");
    }
    if (app.count("--standard")) {
        step.record.standard = Int32("--standard", texts.standard);
    }
    if (app.count("--frame-size")) {
        step.record.frameSize = Int32("--frame-size", texts.frameSize);
    }
    if (app.count("--compressed")) {
        step.record.compressed = texts.compressed;
    }
    if (app.count("--device-string")) {
        step.record.deviceString = texts.deviceString;
    }
    step.apply = !texts.noApply;
    step.recreate = texts.recreate;
    return step;
}

void ReadRun(const CLI::App& app, const RunTexts& run, ProbeOptions& options)
{
    options.plugin = run.plugin;
    options.help = run.help;
    options.version = run.version;
    options.listDevices = run.listDevices;
    options.trace = run.trace;
    options.cardGiven = app.count("--card") > 0;
    if (options.cardGiven) {
        const auto named = std::find_if(std::begin(kTamaCards), std::end(kTamaCards), [&](const KCTamaCardKind& card) {
            return TraceText::SameName(run.card, card.word) || run.card == std::to_string(card.typeCode);
        });
        if (named == std::end(kTamaCards)) {
            Refuse("--card: no card " + Shown(run.card) + "; " + CardWords());
        }
        options.typeCode = named->typeCode;
    }
    if (app.count("--format")) {
        if (TraceText::SameName(run.format, "json")) {
            options.format = ProbeOptions::Format::Json;
        } else if (!TraceText::SameName(run.format, "text")) {
            Refuse("--format: no format " + Shown(run.format) + "; text or json");
        }
    }
    if (app.count("--stream")) {
        const double seconds = Reading("--stream", [&] { return TraceText::ReadReal(run.stream); });
        if (seconds <= 0 || seconds > 3600) {
            Refuse("--stream: " + Shown(run.stream) + " is not a time from above 0 to 3600 seconds");
        }
        options.stream = seconds;
    }
    options.listFormats = run.listFormats;
    // A listing shows what is there, before anything is applied: an option
    // of a step has nothing to act on.
    if (run.listDevices || run.listFormats) {
        const std::string listing = run.listFormats ? "--list-formats lists the formats of the card as it is found, "
                                                      "before any record"
                                                    : "--list-devices lists the devices there are and runs no step";
        std::vector<const char*> steps(std::begin(kRecordOptions), std::end(kRecordOptions));
        steps.insert(steps.end(), {"--no-apply", "--stream", "--snapshot"});
        for (const char* option : steps) {
            if (app.count(option)) {
                Refuse(listing + ": it takes no " + option);
            }
        }
    }
    if (app.count("--snapshot")) {
        if (run.snapshot.empty()) {
            Refuse("--snapshot needs a file name");
        }
        if (!PictureFileOf(run.snapshot)) {
            Refuse("--snapshot: " + Shown(run.snapshot) + " is no picture file the probe writes; its name ends in " +
                   PictureFileNames());
        }
        options.snapshot = run.snapshot;
    }
#ifndef _WIN32
    // What a capture pin delivers needs DirectShow's filter graph.
    for (const char* option : {"--stream", "--list-formats", "--snapshot"}) {
        if (app.count(option)) {
            Refuse(std::string(option) + " asks the card's capture pin, in a DirectShow filter graph, which the "
                                         "Windows build has");
        }
    }
#endif
    if (app.count("--device")) {
        const std::string& v = run.device;
        if (v.size() > 1 && v[0] == '@' && v.find_first_not_of("0123456789", 1) == std::string::npos) {
            options.deviceIndex = static_cast<std::size_t>(Integer("--device", v.substr(1), 0, 1 << 20));
        } else {
            options.device = v;
        }
    }
    if (app.count("--device-path")) {
        options.devicePath = run.devicePath;
    }
    if ((options.device ? 1 : 0) + (options.deviceIndex ? 1 : 0) + (options.devicePath ? 1 : 0) > 1) {
        Refuse("--device and --device-path name one device; give one of them");
    }
    // The in-process simulated cards as the listings name them. Natively
    // they are the devices there are, found by name as by path; on Windows
    // the path the format listing gives one is no system device's, and the
    // run drives the simulated card of that kind.
#ifdef _WIN32
    const std::string inProcess = InProcessPath("");
    const std::optional<int> simulated = options.devicePath && options.devicePath->rfind(inProcess, 0) == 0
                                             ? SimulatedKind(options.devicePath->substr(inProcess.size()))
                                             : std::nullopt;
    if (simulated) {
        if (options.cardGiven && options.typeCode != *simulated) {
            Refuse("--card " + run.card + " is not the card of " + SimulatedName(*simulated));
        }
        options.typeCode = *simulated;
        options.cardGiven = true;
        options.devicePath.reset();
    }
#else
    if (options.device && SimulatedKind(*options.device)) {
        options.devicePath = InProcessPath(*options.device);
        options.device.reset();
    }
#endif
    // The in-process simulated card's answers, read as a registered card's
    // settings are read. They are not a device's: natively the devices picked
    // by place or path are the in-process simulated cards, which take them.
    for (const char* option : kSimOptions) {
        if (app.count(option) && (options.device
#ifdef _WIN32
                                  || options.deviceIndex || options.devicePath
#endif
                                  )) {
            Refuse(std::string(option) +
                   " tells the in-process simulated card how to answer, not a device; a registered simulated card "
                   "takes its settings from HKCU\\Software\\Tamaro Simulated Card\\NAME (the README lists them)");
        }
    }
    SimSettings& sim = options.sim;
    if (app.count("--sim-status")) {
        Reading("--sim-status", [&] { sim.ReadStatus(run.simStatus); });
    }
    if (app.count("--sim-rate")) {
        Reading("--sim-rate", [&] { sim.ReadRate(run.simRate); });
    }
    if (app.count("--sim-params")) {
        Reading("--sim-params", [&] { sim.ReadParams(run.simParams); });
    }
    for (const std::string& v : run.simFail) {
        Reading("--sim-fail", [&] { sim.ReadFailure(v); });
    }
    for (const std::string& v : run.simSilent) {
        Reading("--sim-silent", [&] { sim.ReadSilent(v); });
    }
    for (const std::string& v : run.simWithout) {
        Reading("--sim-without", [&] { sim.ReadWithout(v); });
    }
    for (const std::string& v : run.registry) {
        const std::size_t equals = v.find('=');
        const std::string name = v.substr(0, equals);
#ifdef _WIN32
        Refuse("--registry: on Windows the plug-in reads the real registry; set the value with "
               "reg add \"HKLM\\" +
               KCTamaEncoderRegistry::Key() + "\" /v " + Shown(name) + " /t REG_DWORD /d VALUE /f /reg:32");
#else
        if (!TraceText::SameName(name, KCTamaEncoderRegistry::kGopSize) &&
            !TraceText::SameName(name, KCTamaEncoderRegistry::kQuality)) {
            Refuse("--registry: the plug-in reads GopSize and VideoQuality, not " + Shown(name));
        }
        if (equals == std::string::npos) {
            Refuse("--registry: " + Shown(v) + " has no value; NAME=VALUE");
        }
        options.registry.emplace_back(name,
                                      static_cast<DWORD>(Integer("--registry", v.substr(equals + 1), 0, 0xFFFFFFFFLL)));
#endif
    }
}

// A paragraph in lines of 80 columns at most, broken at spaces, each line
// after the first indented by two.
std::string Wrapped(const std::string& paragraph)
{
    constexpr std::size_t kColumns = 80;
    std::string wrapped;
    std::string line;
    std::size_t at = 0;
    while (at < paragraph.size()) {
        const std::size_t space = paragraph.find(' ', at);
        const std::string word = paragraph.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? paragraph.size() : space + 1;
        if (!line.empty() && line.size() + 1 + word.size() > kColumns) {
            wrapped += line + '\n';
            line = "  ";
        } else if (!line.empty() && line != "  ") {
            line += ' ';
        }
        line += word;
    }
    return wrapped + line + '\n';
}

} // namespace

std::string ProbeOptions::Usage()
{
    return "Usage: tamaro-probe [options] [--then STEP-OPTIONS]...\n"
           "Loads the Tamaro plug-in as a host does, builds a source for a card, applies a\n"
           "settings record and reads it back, showing every call that reaches the card\n"
           "and what the card answered. Options take their value as --opt VALUE or\n"
           "--opt=VALUE; of an option given twice, the last counts.\n"
           "\n"
           "  --plugin PATH            the plug-in library (default: beside the probe, or in\n"
           "                           the release's host folder beside its tools folder)\n" +
           CardHelp() +
           "  --device NAME            the capture device, found by its friendly name as the\n"
           "                           host finds it (default: the simulated card)\n"
           "  --device @N              the N-th device --list-devices lists\n"
           "  --device-path PATH       the device with that path (of two with the same name)\n"
           "  --list-devices           list the video capture devices and the cards they fit\n"
           "  --trace                  show every call that reaches the device, through a\n"
           "                           recording stand-in for its filter (always on for the\n"
           "                           simulated cards, registered or not)\n"
           "  --format text|json       lines for people (default), or one JSON document, for\n"
           "                           every run, a refused command line included\n"
           "  --stream SECONDS         after each step, run the card's capture pin into the\n"
           "                           platform's sample grabber and null renderer, and\n"
           "                           report the frames whose sample times lie within that\n"
           "                           long (above 0, at most 3600) from the first's, which\n"
           "                           it waits 5 s for (Windows)\n"
           "  --list-formats           the formats the capture pin of the device offers (of\n"
           "                           each device with --list-devices) through\n"
           "                           IAMStreamConfig, as the card is found, before any\n"
           "                           record (Windows)\n"
           "  --snapshot FILE.png      save the first frame of each step as the picture its\n"
           "                           name says: .png, .bmp, .jpg, .jpeg, .tif or .tiff;\n"
           "                           with several steps, FILE-N.png for step N; takes the\n"
           "                           first frame where --stream is not given (Windows)\n"
           "  --registry NAME=VALUE    set GopSize or VideoQuality for the encoder (not on\n"
           "                           Windows)\n"
           "  --version                the probe's version and the plug-in's\n"
           "  --help                   this text\n"
           "\n"
           "The record, and each step:\n"
           "  --standard N             the record's video standard (default: 1)\n"
           "  --frame-size N           the record's frame size code (default: 0)\n"
           "  --compressed[=false]     the record asks for MPEG-4 output (default: not)\n"
           "  --device-string TEXT     the record's device string (default: empty)\n"
           "  --no-apply               read the card back without applying a record\n"
           "  --then                   start the next step: its options change the record of\n"
           "                           the step before, and it applies that and reads back\n"
           "  --recreate               in a later step: destroy the source and build it anew\n"
           "                           from the creator first; the card stays as it was\n"
           "\n"
           "Standards: the card is first set to standard index 0; then standard 1 selects\n"
           "index 0 and standard 2 index 1, the 29.97 frames-per-second standard, under\n"
           "which GetFrameRate reports 29.97 whatever the card runs at. Any other code\n"
           "leaves the card at index 0.\n"
           "\n"
           "Frame sizes, as the plug-in sends them to SetFrameSize (mode, width x height):\n"
           "  code   Tamaro    Davuvuri, standard 2 uncompressed   Davuvuri, otherwise\n"
           "  0      mode 0    mode 4, 704 x 480, then             mode 0\n"
           "                   SetFullSizeRatio(1000, 984)\n"
           "  1      mode 2    mode 4, 352 x 240                   mode 2\n"
           "  2      mode 3    mode 4, 176 x 112                   mode 3\n"
           "  3      mode 1    mode 1, the card's rate doubled     mode 1, the rate doubled\n"
           "  other  mode 0    mode 4, 0 x 0                       mode 0\n"
           "ApplyFormat(0, 0) follows in every case.\n"
           "\n"
           "Output: the Tamaro card is always sent RGB32; the Davuvuri card MPEG-4 for a\n"
           "compressed record, with its encoder's GOP length and quality from the DWORD\n"
           "values GopSize (default 10) and VideoQuality (default 85) under\n"
           "HKLM\\Software\\Kavrel\\Common\\Tamaro Davuvuri (the 32-bit view), read at every\n"
           "application.\n"
           "\n"
           "The device string: the card's three device parameters, as three integers\n"
           "separated by white space (\"5 -3 120\"), sent when the string is not empty and\n"
           "read back from the card. Reading stops at a word that is not a number, the\n"
           "rest are 0 (\"1,2,3\" reads as 1 0 0); a number past the 32-bit range is\n"
           "clipped to it and ends the reading.\n"
           "\n"
           "The in-process simulated card, when no --device is given (a registered\n"
           "simulated card takes its settings from the registry instead; see the README):\n"
           "  --sim-status HR          the status GetStatus reports (default: 0)\n"
           "  --sim-rate R             the frame rate GetRate reports whatever the standard\n"
           "                           (above 0, up to 1000; default: the standard's, 25\n"
           "                           or 29.97)\n"
           "  --sim-params A,B,C       the three device parameters (default: 0,0,0)\n"
           "  --sim-fail METHOD[=HR]   METHOD answers HR (default: E_FAIL, 0x80004005)\n"
           "  --sim-silent METHOD      METHOD, one with an out-value, leaves it unwritten\n"
           "  --sim-without control|encoder   the filter does not offer that interface\n" +
           Wrapped("Methods, in any case: " + DriverMethodNames() + ".") +
           Wrapped("Of these, with an out-value: " + DriverOutMethodNames() + ".") +
           Wrapped("Results are in decimal, in 0x hex, or by name, in any case: " + TraceText::Names() + ".") +
           "--sim-fail, --sim-silent and --sim-without may be given more than once.\n"
           "\n"
           "Exit status: 0 when every driver call succeeded and the card reports OK; 3 when\n"
           "the run went through but the card reported a failure (a failed call, an\n"
           "interface its filter withholds, a status other than OK, a rate no card can run\n"
           "at, a stream other than the record asks for, a picture not saved), each said\n"
           "in a note; 1 when it could not run (the plug-in, the device); 2 for a command\n"
           "line it cannot act on; 4 when Ctrl-C stopped it, after reporting what it did\n"
           "so far.\n"
           "A text run ends with a line \"result: ...\" that says how it went.\n";
}

ProbeOptions ProbeOptions::Parse(const std::vector<std::string>& arguments)
{
    std::vector<std::vector<std::string>> segments(1);
    for (const std::string& argument : arguments) {
        if (argument == "--then") {
            segments.emplace_back();
        } else {
            segments.back().push_back(argument);
        }
    }

    ProbeOptions options;
    options.steps.clear();
    StepTexts first;
    RunTexts run;
    const std::unique_ptr<CLI::App> app = NewParser(first);
    AddRunOptions(*app, run);
    ParseStep(*app, segments.front(), nullptr);
    ReadRun(*app, run, options);
    if ((options.listDevices || options.listFormats) && segments.size() > 1) {
        Refuse(std::string(options.listFormats ? "--list-formats" : "--list-devices") +
               " lists what is there and runs no step: it takes no --then");
    }
    options.steps.push_back(ReadStep(*app, first, nullptr));
    for (std::size_t i = 1; i < segments.size(); ++i) {
        StepTexts texts;
        const std::unique_ptr<CLI::App> later = NewParser(texts);
        ParseStep(*later, segments[i], app.get());
        options.steps.push_back(ReadStep(*later, texts, &options.steps.back()));
    }
    // The Davuvuri card, by --card or as the simulated card, sends MPEG-4 for
    // a compressed record; a device's own card is known only once it is found.
    const bool davuvuri = options.typeCode == kDavuvuriCard.typeCode &&
                          (options.cardGiven || (!options.device && !options.deviceIndex && !options.devicePath));
    const bool pictures = std::any_of(options.steps.begin(), options.steps.end(),
                                      [](const ProbeStep& step) { return !step.record.compressed; });
    if (!options.snapshot.empty() && davuvuri && !pictures) {
        Refuse("--snapshot: every step asks the Davuvuri card for MPEG-4, which has no picture to save");
    }
    return options;
}
