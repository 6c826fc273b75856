// The probe's options, one row each: the name it is typed by, its kind and
// group, its lines in --help, and the reader that puts its text where it
// goes. The parser, the readers and --help are all made from the table, so an
// option is added by adding its row (and, for a new setting, its member of
// ProbeOptions or ProbeStep).
#pragma once

#include "ProbeOptions.h"

#include <string>
#include <vector>

// Where a row's text is read into: the run's options, or the step being read.
struct OptionTarget {
    ProbeOptions& options;
    ProbeStep& step;
};

// What a reader throws for a value with nothing in it, said as "NAME needs
// WHAT"; an InputError it throws is said as "NAME: WHAT".
struct OptionNeeds {
    std::string what;
};

struct OptionRow {
    enum class Kind {
        Flag,   // no value, or =true and =false; the last counts
        Value,  // one value; the last counts
        Values, // each one counts, in order
        Then,   // not read: it starts the next step
    };
    enum class Group {
        Run,    // the whole run's, before the first --then
        Record, // a step's record
        Step,   // a step's, not its record
        Sim,    // the in-process simulated card's answers; the run's
    };
    // One line of --help: the value as the help shows it after the name
    // ("SECONDS", "@N", "[=false]"; empty for a flag), and what it does.
    struct Help {
        std::string value;
        std::string text;
    };

    std::string name; // "--stream"; then CLI11's other names: "--help,-h"
    Kind kind;
    Group group;
    std::vector<Help> help;
    void (*read)(const std::string& text, OptionTarget into);
    enum Trait : unsigned {
        // It asks the card's capture pin, which needs DirectShow's filter
        // graph: the Windows build alone takes it, and --help says so.
        kCapturePin = 1,
        // It acts on what a step's card does, which a listing runs none of.
        kOnSteps = 2,
        // It registers a device with the system device enumerator, which
        // the Windows build alone has, and --help says so.
        kRegistersDevice = 4,
    };
    unsigned traits = 0;

    // The name as messages give it: "--help".
    std::string Name() const { return name.substr(0, name.find(',')); }
    bool Has(Trait trait) const { return (traits & trait) != 0; }
    bool OfAStep() const { return group == Group::Record || group == Group::Step; }
};

// The rows, in the order --help lists them.
const std::vector<OptionRow>& ProbeOptionRows();

// The option that starts the next step: "--then".
const OptionRow& ThenOption();

// Each system's part (ProbeOptionsWin32.cpp, ProbeOptionsPosix.cpp).
namespace probe_system {

// Whether the build has DirectShow: the filter graph, in which a card's
// capture pin is asked, and the system device enumerator.
extern const bool kHasDirectShow;

// --registry NAME=VALUE: natively a value for the host's stand-in registry;
// on Windows refused, since the plug-in reads the real registry.
void ReadRegistryValue(const std::string& text, OptionTarget into);

// The in-process simulated cards as the command line names them. Natively
// they are the devices there are, found by name as by path; on Windows the
// path the format listing gives one is no system device's, and the run
// drives the simulated card of that kind. card is --card as typed.
void NameTheSimulatedCard(ProbeOptions& options, const std::string& card);

// Whether the in-process simulated card answers the run, and so takes the
// --sim options: natively the devices picked by place or path are such
// cards.
bool SimulatedCardAnswers(const ProbeOptions& options);

} // namespace probe_system
