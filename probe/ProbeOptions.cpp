#include "ProbeOptions.h"

#include "InputReaders.h"
#include "ProbeError.h"
#include "ProbeOptionTable.h"
#include "ResultNames.h"
#include "TextEncoding.h"
#include "WineSession.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace {

using Kind = OptionRow::Kind;
using Group = OptionRow::Group;

[[noreturn]] void Refuse(const std::string& problem) { throw ProbeUsageError(problem); }

// What people typed, as a message shows it: quoted, on one line, cut short.
std::string Shown(const std::string& text) { return TextEncoding::Quoted(text, TextEncoding::kShownBytes); }

// One step's arguments as the parser takes them, and for the first step the
// run's too: each row's texts as given, in order.
class Segment {
public:
    // A parser that takes --opt VALUE and --opt=VALUE, and leaves what it
    // does not know for the probe to name.
    explicit Segment(bool run) : texts_(ProbeOptionRows().size())
    {
        app_.set_help_flag();
        app_.allow_extras();
        const std::vector<OptionRow>& rows = ProbeOptionRows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const OptionRow& row = rows[i];
            if (row.kind == Kind::Then || (!run && !row.OfAStep())) {
                continue;
            }
            // Every text given is kept, and a value option takes one value
            // each time it is given: what follows it is an argument of its
            // own, for the probe to name.
            if (row.kind == Kind::Flag) {
                app_.add_flag(row.name, texts_[i])->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
            } else {
                app_.add_option(row.name, texts_[i])
                    ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                    ->expected(1)
                    ->allow_extra_args(false);
            }
        }
    }
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;

    CLI::App& App() { return app_; }
    const CLI::App& App() const { return app_; }
    bool Given(const std::string& name) const { return app_.get_option_no_throw(name) && app_.count(name) > 0; }

    // Each given row of the group read into the target, in the table's
    // order: the last of its texts, or for Values each of them.
    void Read(Group group, OptionTarget into) const
    {
        const std::vector<OptionRow>& rows = ProbeOptionRows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const OptionRow& row = rows[i];
            if (row.group != group || texts_[i].empty()) {
                continue;
            }
            if (row.kind == Kind::Values) {
                for (const std::string& text : texts_[i]) {
                    ReadOne(row, text, into);
                }
            } else {
                ReadOne(row, texts_[i].back(), into);
            }
        }
    }

    // The last text given for the option, as typed.
    std::string Last(const std::string& name) const
    {
        const std::vector<OptionRow>& rows = ProbeOptionRows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].Name() == name && !texts_[i].empty()) {
                return texts_[i].back();
            }
        }
        return {};
    }

private:
    // What the reader cannot take is refused with the option's name.
    static void ReadOne(const OptionRow& row, const std::string& text, OptionTarget into)
    {
        try {
            row.read(text, into);
        } catch (const InputError& e) {
            Refuse(row.Name() + ": " + e.what());
        } catch (const OptionNeeds& needs) {
            Refuse(row.Name() + " needs " + needs.what);
        }
    }

    CLI::App app_{"tamaro-probe", "tamaro-probe"};
    std::vector<std::vector<std::string>> texts_; // by row
};

bool IsOption(const std::string& argument) { return argument.rfind("--", 0) == 0 || argument == "-h"; }

// A flag's value in the = form: what CLI11 reads as true or false.
bool IsTruth(const std::string& value)
{
    for (const char* truth : {"true", "false", "yes", "no", "on", "off", "1", "0"}) {
        if (InputReaders::SameName(value, truth)) {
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
        if (name == ThenOption().name) {
            Refuse(name + " takes no value; it starts the next step");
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
    if (first.rfind('-', 0) != 0) {
        Refuse("unexpected argument " + Shown(first) + "; options begin with --");
    }
    const std::string name = first.substr(0, first.find('='));
    if (runOptions && runOptions->get_option_no_throw(name)) {
        Refuse(name + " is an option of the whole run; give it before the first --then");
    }
    Refuse("unknown option " + Shown(name));
}

// The step's record: the one before, changed by what the step gives.
ProbeStep ReadStep(const Segment& segment, const ProbeStep* before)
{
    ProbeStep step;
    if (before) {
        step.record = before->record;
    }
    ProbeOptions unused;
    segment.Read(Group::Step, {unused, step});
    const std::vector<OptionRow>& rows = ProbeOptionRows();
    const bool changed = std::any_of(rows.begin(), rows.end(), [&](const OptionRow& row) {
        return row.group == Group::Record && segment.Given(row.Name());
    });
    if (!step.apply && changed) {
        Refuse("--no-apply reads back without applying: a step with it takes no record options");
    }
    if (step.recreate && !before) {
        Refuse("--recreate builds a source anew in a later step; give it after " + ThenOption().name);
    }
    segment.Read(Group::Record, {unused, step});
    return step;
}

// What a run that runs no step does instead, as its refusals say it: of an
// option of a step, and of --then.
struct NoSteps {
    std::string what;
    std::string then;
};
std::optional<NoSteps> RunsNoSteps(const ProbeOptions& options)
{
    if (options.listFormats) {
        return NoSteps{"--list-formats lists the formats of the card as it is found, before any record",
                       "--list-formats lists what is there and runs no step"};
    }
    if (options.properties) {
        return NoSteps{"--properties opens the device's pages as the card is found, before any record",
                       "--properties opens the pages and runs no step"};
    }
    if (options.listDevices) {
        return NoSteps{"--list-devices lists the devices there are and runs no step",
                       "--list-devices lists what is there and runs no step"};
    }
    if (options.traceDevice) {
        const std::string what = "--trace-device sets up a tracing device and runs no step";
        return NoSteps{what, what};
    }
    if (options.untraceDevice) {
        const std::string what = "--untrace-device removes a tracing device and runs no step";
        return NoSteps{what, what};
    }
    if (!options.readTrace.empty()) {
        const std::string what = "--read-trace shows a log and runs no step";
        return NoSteps{what, what};
    }
    return std::nullopt;
}

void ReadRun(const Segment& segment, ProbeOptions& options)
{
    ProbeStep unused;
    segment.Read(Group::Run, {options, unused});
    const std::vector<OptionRow>& rows = ProbeOptionRows();
    // A listing shows what is there, before anything is applied, and a
    // tracing device is set up or removed alone: an option of a step has
    // nothing to act on.
    if (const std::optional<NoSteps> alone = RunsNoSteps(options)) {
        for (const OptionRow& row : rows) {
            if (row.Has(OptionRow::kOnSteps) && segment.Given(row.Name())) {
                Refuse(alone->what + ": it takes no " + row.Name());
            }
        }
    }
    for (const OptionRow& row : rows) {
        if (!probe_system::kHasDirectShow && segment.Given(row.Name())) {
            if (row.Has(OptionRow::kCapturePin)) {
                Refuse(row.Name() + " asks the card's capture pin, in a DirectShow filter graph, which the Windows "
                                    "build has");
            }
            if (row.Has(OptionRow::kRegistersDevice)) {
                Refuse(row.Name() + " works on a tracing device of the system device enumerator, which the "
                                    "Windows build has");
            }
        }
    }
    if (options.traceDevice && options.untraceDevice) {
        Refuse("--trace-device and --untrace-device: give one of them");
    }
    if (segment.Given("--trace-as") && !options.traceDevice) {
        Refuse("--trace-as names the tracing device --trace-device sets up; give --trace-device too");
    }
    if ((options.device ? 1 : 0) + (options.deviceIndex ? 1 : 0) + (options.devicePath ? 1 : 0) > 1) {
        Refuse("--device and --device-path name one device; give one of them");
    }
    probe_system::NameTheSimulatedCard(options, segment.Last("--card"));
    // The in-process simulated card's answers, read as a registered card's
    // settings are read. They are not a device's.
    if (!probe_system::SimulatedCardAnswers(options)) {
        for (const OptionRow& row : rows) {
            if (row.group == Group::Sim && segment.Given(row.Name())) {
                Refuse(row.Name() +
                       " tells the in-process simulated card how to answer, not a device; a registered simulated "
                       "card takes its settings from HKCU\\Software\\Tamaro Simulated Card\\NAME (the README "
                       "lists them)");
            }
        }
    }
    segment.Read(Group::Sim, {options, unused});
}

// Text in lines of 80 columns at most, broken at spaces: the first line after
// lead, the others indented to the column of margin.
std::string Wrapped(const std::string& text, std::string line = "", std::size_t margin = 2)
{
    constexpr std::size_t kColumns = 80;
    std::string wrapped;
    bool bare = true; // the line has no word yet
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? text.size() : space + 1;
        if (!bare && line.size() + 1 + word.size() > kColumns) {
            wrapped += line + '\n';
            line = std::string(margin, ' ');
        } else if (!bare) {
            line += ' ';
        }
        line += word;
        bare = false;
    }
    return wrapped + line + '\n';
}

// The help's lines for the group's options: the name and value in a column
// of 27, then what it does.
std::string Options(Group group)
{
    constexpr std::size_t kColumn = 27;
    std::string lines;
    for (const OptionRow& row : ProbeOptionRows()) {
        if (row.group != group) {
            continue;
        }
        for (const OptionRow::Help& help : row.help) {
            std::string lead = "  " + row.Name();
            if (!help.value.empty()) {
                lead += (help.value[0] == '[' ? "" : " ") + help.value;
            }
            lead += lead.size() < kColumn ? std::string(kColumn - lead.size(), ' ') : "   ";
            lines += Wrapped(help.text + (row.Has(OptionRow::kCapturePin) || row.Has(OptionRow::kRegistersDevice)
                                              ? " (Windows)"
                                              : ""),
                             lead, kColumn);
        }
    }
    return lines;
}

// The group's options that each count when given more than once: "--a, --b
// and --c".
std::string Repeatable(Group group)
{
    std::vector<std::string> names;
    for (const OptionRow& row : ProbeOptionRows()) {
        if (row.group == group && row.kind == Kind::Values) {
            names.push_back(row.Name());
        }
    }
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

} // namespace

std::string ProbeOptions::Usage()
{
    return "Usage: tamaro-probe [options] [--then STEP-OPTIONS]...\n"
           "Loads the Tamaro plug-in as a host does, builds a source for a card, applies a\n"
           "settings record and reads it back, showing every call that reaches the card\n"
           "and what the card answered. Options take their value as --opt VALUE or\n"
           "--opt=VALUE; of an option given twice, the last counts.\n"
           "\n" +
           Options(Group::Run) +
           "\n"
           "The record, and each step:\n" +
           Options(Group::Record) + Options(Group::Step) +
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
           "simulated card takes its settings from the registry instead; see the README):\n" +
           Options(Group::Sim) + Wrapped("Methods, in any case: " + DriverMethodNames() + ".") +
           Wrapped("Of these, with an out-value: " + DriverOutMethodNames() + ".") +
           Wrapped("Results are in decimal, in 0x hex, or by name, in any case: " + ResultNames::Names() + ".") +
           Wrapped(Repeatable(Group::Sim) + " may be given more than once.") + "\n" +
           Wrapped("Exit status: 0 when every driver call succeeded and the card reports OK; 3 when the run "
                   "went through but the card reported a failure (a failed call, an interface its filter "
                   "withholds, a status other than OK, a rate no card can run at, a rate the card took and "
                   "does not report, a stream other than the record asks for, a picture not saved, a preview "
                   "that showed no frame), each said in a note; 1 when it could not run (the plug-in, the "
                   "device); 2 for a command line it cannot act on; 4 when Ctrl-C stopped it, after reporting "
                   "what it did so far.",
                   "", 0) +
           "A text run ends with a line \"result: ...\" that says how it went.\n";
}

ProbeOptions ProbeOptions::Parse(const std::vector<std::string>& arguments)
{
    std::vector<std::vector<std::string>> segments(1);
    for (const std::string& argument : arguments) {
        if (argument == ThenOption().name) {
            segments.emplace_back();
        } else {
            segments.back().push_back(argument);
        }
    }

    ProbeOptions options;
    options.steps.clear();
    Segment first(true);
    ParseStep(first.App(), segments.front(), nullptr);
    ReadRun(first, options);
    if (const std::optional<NoSteps> alone = RunsNoSteps(options); alone && segments.size() > 1) {
        Refuse(alone->then + ": it takes no " + ThenOption().name);
    }
    options.steps.push_back(ReadStep(first, nullptr));
    for (std::size_t i = 1; i < segments.size(); ++i) {
        Segment later(false);
        ParseStep(later.App(), segments[i], &first.App());
        options.steps.push_back(ReadStep(later, &options.steps.back()));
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
    if (options.preview > 0 && davuvuri && !pictures) {
        Refuse("--preview: every step asks the Davuvuri card for MPEG-4, which has no preview to show");
    }
    if (options.preview > 0) {
        if (const std::optional<std::string> why = WineSession::WhyNoDisplay()) {
            Refuse("--preview shows a window, and " + *why);
        }
    }
    if (options.properties) {
        if (const std::optional<std::string> why = WineSession::WhyNoDisplay()) {
            Refuse("--properties shows a window, and " + *why);
        }
    }
    return options;
}
