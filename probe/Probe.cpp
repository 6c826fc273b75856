#include "Probe.h"

#include "CardChecks.h"
#include "ComPtr.h"
#include "DeviceList.h"
#include "HostGraph.h"
#include "Interrupt.h"
#include "KCGenRegistry.h"
#include "KCTamaEncoderRegistry.h"
#include "KCVsCaptureDevices.h"
#include "KCVsFactorySource.h"
#include "KCVsSourceCaptureSource.h"
#include "Listings.h"
#include "PluginLibrary.h"
#include "ProbeError.h"
#include "ProbeOptions.h"
#include "ProbeReport.h"
#include "Recorder.h"
#include "SimulatedDevice.h"
#include "StepFrames.h"
#include "TamaBuild.h"
#include "TraceText.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

using Creator = of_internal::KCGenOfCreatorBase<KCVsSource>;

// A filter the probe puts in the host's lookup under a device's name, which
// the lookup then finds first: a picked device, or the recorder's stand-in for
// one. When it goes, the lookup is as it was.
class InProcessDevice {
public:
    InProcessDevice(const std::string& name, ComPtr<IBaseFilter> filter) : name_(name)
    {
        const std::vector<std::string> registered = KCVsCaptureDevices::Registered();
        if (std::find(registered.begin(), registered.end(), name) != registered.end()) {
            before_ = KCVsCaptureDevices::Find(name);
        }
        KCVsCaptureDevices::Register(name, filter.Get());
    }
    ~InProcessDevice()
    {
        KCVsCaptureDevices::Unregister(name_);
        if (before_) {
            KCVsCaptureDevices::Register(name_, before_.Get());
        }
    }
    InProcessDevice(const InProcessDevice&) = delete;
    InProcessDevice& operator=(const InProcessDevice&) = delete;

private:
    std::string name_;
    ComPtr<IBaseFilter> before_;
};

#ifdef _WIN32
// The Windows build refuses --registry: the registry is the system's.
struct RegistryValues {
    explicit RegistryValues(const ProbeOptions&) {}
};
#else
// The --registry values, in the host's stand-in registry for the run. It
// lives as long as the process; a run leaves it as it found it.
struct RegistryValues {
    explicit RegistryValues(const ProbeOptions& options) : values(options.registry)
    {
        for (const auto& [name, value] : values) {
            KCGenRegistry::SetDWORD(HKEY_LOCAL_MACHINE, KCTamaEncoderRegistry::Key(), name, value);
        }
    }
    ~RegistryValues()
    {
        for (const auto& [name, value] : values) {
            KCGenRegistry::DeleteValue(HKEY_LOCAL_MACHINE, KCTamaEncoderRegistry::Key(), name);
        }
    }
    const std::vector<std::pair<std::string, DWORD>>& values;
};
#endif

// What the plug-in reads from the registry is kept for the run, and shown
// where it reads it.
struct KeptReads {
    KeptReads() { KCGenRegistry::KeepReads(true); }
    ~KeptReads() { KCGenRegistry::KeepReads(false); }
};

class Run {
public:
    Run(const ProbeOptions& options, ProbeReport& report) : options_(options), report_(report) {}

    // True when the card reported a failure: a call that failed, an
    // interface it withholds, a status other than OK, or a stream that is
    // not what the record asks for.
    bool operator()()
    {
        const std::string plugin = options_.plugin.empty() ? PluginLibrary::BesideProgram() : options_.plugin;
        if (options_.plugin.empty() && !PluginLibrary::Exists(plugin)) {
            throw ProbeError("cannot load the plug-in: " + PluginLibrary::NoneFound(PluginLibrary::Places()));
        }
        // A device named on the command line is looked up as the host looks it
        // up, never answered by the in-process simulated card. Natively the
        // devices to pick from are the simulated cards.
        const bool picking = options_.deviceIndex || options_.devicePath;
        const bool named = picking || options_.device;
        std::optional<SimulatedDevice> simulated;
        std::optional<SimulatedSystem> system;
        if (!named) {
            simulated.emplace(typeCode_, options_.sim);
        }
        if (picking) {
            system.emplace(options_.sim);
        }
        const RegistryValues registry(options_);
        const KeptReads keptReads;
        const HostCom com;

        ChosenDevice chosen;
        chosen.name = chosen.hostName = SimulatedName(typeCode_);
        if (named) {
            // What was asked for, until a device answers it.
            if (options_.device) {
                report_.Describe("device", {{"name", *options_.device}});
            } else if (options_.deviceIndex) {
                report_.Describe("device", {{"index", *options_.deviceIndex}});
            } else {
                report_.Describe("device", {{"path", options_.devicePath.value_or("")}});
            }
            chosen = ChooseDevice(options_);
            ChooseTheCard(chosen.listed);
        }
        deviceName_ = chosen.name;
        hostName_ = chosen.hostName;
        resolved_ = chosen.Line();
        for (const auto& notes : {SettingNotes(chosen.listed), NameNotes(chosen.listed)}) {
            for (const std::string& note : notes) {
                report_.Note(note);
            }
        }
        report_.Describe("device", chosen.Json());

        Heading("Loading " +
                (options_.plugin.empty() ? std::string(TAMA_PLUGIN_FILE_NAME) : TraceText::OneLine(plugin)) +
                " and calling Tama::InitTamaDll");
        report_.Describe("plugin", plugin);
        report_.Describe("card", {{"typeCode", typeCode_}, {"name", CardName(typeCode_)}});
        PluginLibrary library(plugin);
        library.InitTamaDll();
        KCVsFactorySource* factory = KCVsFactorySource::Instance();
        // The creators are ours, as the map's holder; they go before the library.
        struct Creators {
            ~Creators() { factory->DestroyCreators(); }
            KCVsFactorySource* factory;
        } owned{factory};
        // However the run ends, the source goes before its creators, the
        // library that holds its code and the card.
        struct Sources {
            ~Sources() { run.Discard(); }
            Run& run;
        } sources{*this};
        creator_ = factory->creators[typeCode_];
        if (!creator_) {
            throw ProbeError("the plug-in registered no creator under type code " + std::to_string(typeCode_));
        }

        // A simulated card is always traced, registered or not. The device is
        // looked up as the host would look it up, unless it was picked; the
        // recorder's stand-in then takes its name in the host's lookup.
        traced_ = options_.trace || !named || chosen.listed.simulated;
        ComPtr<IBaseFilter> device = chosen.picked;
        if (!device && traced_) {
            device = KCVsCaptureDevices::Find(hostName_);
        }
        if (device && traced_) {
            device = recorder_.StandIn(device.Get());
        }
        std::optional<InProcessDevice> stand;
        if (device) {
            stand.emplace(hostName_, std::move(device));
        }

        Build();
        const std::size_t count = options_.steps.size();
        // Ctrl-C ends the run after the step it came in, which stops what it
        // waits for.
        for (std::size_t i = 0; i < count && !Interrupted(); ++i) {
            const ProbeStep& step = options_.steps[i];
            if (count > 1) {
                stepName_ = "step " + std::to_string(i + 1) + ": ";
                Heading("Step " + std::to_string(i + 1) + " of " + std::to_string(count));
            }
            report_.BeginStep(step);
            if (step.recreate) {
                Destroy();
                Build();
            }
            if (step.apply) {
                Note(CheckRecord(typeCode_, step.record));
                Heading("Applying " + ProbeReport::Text(step.record));
                configuration_->SetVideoSettings(step.record);
                Flush();
            }
            const ReadBack read = ReadBackTheRecord(step);
            frames_.After(static_cast<KCVsSourceCaptureSource*>(product_.get())->filter, graph_.Get(), typeCode_,
                          read.kept, read.cardRate, count > 1 ? i + 1 : 0);
        }

        report_.BeginTeardown();
        Destroy();
        stand.reset();
        Flush();
        // The stand-in is gone unless the plug-in still holds it.
        if (const ULONG held = recorder_.Outstanding()) {
            throw ProbeError("the card still holds " + std::to_string(held) + " reference(s) from the plug-in");
        }
        return report_.Failed();
    }

private:
    // What the step read back: the record the plug-in keeps, and the rate the
    // card reported (GetFrameRate's where the card reported none).
    struct ReadBack {
        KCVsVideoSettings kept;
        double cardRate;
    };

    // A source from the creator, its filter in a graph of its own as a host
    // builds one, and its configuration.
    void Build()
    {
        Heading(std::string("Creating a ") + CardName(typeCode_) + " source (type code " + std::to_string(typeCode_) +
                ") for " + TraceText::Quoted(deviceName_));
        creator_->SetArg1(boost::any(hostName_));
        product_.reset(creator_->Create());
        auto* source = dynamic_cast<KCVsSourceCaptureSource*>(product_.get());
        if (!source) {
            throw ProbeError("the creator built no capture source");
        }

        Heading("Adding the source filter to the graph");
        if (!resolved_.empty()) {
            Heading("The device is " + resolved_);
        }
        if (!cardFromDevice_.empty()) {
            Heading(cardFromDevice_);
        }
        if (!traced_) {
            Heading("The card is not traced: its driver's calls are not shown (--trace shows them)");
        }
        graph_ = HostGraph::New();
        const bool found = source->AddSourceFilter(graph_.Get()) != nullptr;
        Flush();
        if (!found) {
            throw ProbeError("the host found no capture device named " + TraceText::Quoted(deviceName_));
        }

        Heading("Getting the configuration");
        configuration_ = source->GetConfiguration();
        Flush();
    }

    void Destroy()
    {
        Heading("Destroying the source");
        Discard();
        Flush();
    }

    void Discard()
    {
        configuration_ = nullptr;
        frames_.Disconnect();
        product_.reset();
        // The graph holds the filter it was given until it goes.
        graph_.Reset();
    }

    // The record the plug-in keeps, as GetVideoSettings gives it.
    ReadBack ReadBackTheRecord(const ProbeStep& step)
    {
        Heading("Reading the configuration back");
        const bool ok = configuration_->IsDeviceOk();
        Note(CheckStatus(ok, Flush()));
        report_.Result("IsDeviceOk", ok ? "true" : "false", ok);
        const double rate = configuration_->GetFrameRate();
        const std::vector<DriverCall> rateCalls = Flush();
        Note(CheckRate(rateCalls, rate, step.apply && step.record.standard == 2));
        report_.Result("GetFrameRate", TraceText::Text(rate), rate);
        const auto micros = configuration_->GetMicrosPerFrame();
        Flush();
        report_.Result("GetMicrosPerFrame", std::to_string(micros), micros);
        const KCVsVideoSettings settings = configuration_->GetVideoSettings();
        Flush();
        report_.Result("GetVideoSettings", ProbeReport::Text(settings), ProbeReport::Json(settings));
        Heading("Of these, standard, frameSize and compressed are the record the plug-in keeps; "
                "deviceString is read from the card");
        return {settings, ReportedRate(rateCalls).value_or(rate)};
    }

    void Heading(const std::string& text) { report_.Heading(text); }

    // What reached the card, and what the plug-in read from the registry,
    // since the last look.
    std::vector<DriverCall> Flush()
    {
        std::vector<DriverCall> calls = recorder_.Take();
        report_.Calls(calls);
        report_.Registry(KCGenRegistry::TakeReads());
        Note(CheckCalls(calls));
        return calls;
    }

    void Note(const CardFindings& findings)
    {
        for (const CardFinding& finding : findings) {
            report_.Note(stepName_ + finding.note, finding.failure);
        }
    }

    // With a device and no --card, the card its interfaces make it; a --card
    // that does not fit it gets a note.
    void ChooseTheCard(const ListedDevice& device)
    {
        const char* offers = device.encoder   ? "ICaptureCardControl and ICaptureCardEncoder"
                             : device.control ? "ICaptureCardControl but not ICaptureCardEncoder"
                                              : "neither ICaptureCardControl nor ICaptureCardEncoder";
        const int fits = device.encoder ? kDavuvuriCard.typeCode : device.control ? kTamaroCard.typeCode : 0;
        if (!options_.cardGiven && fits) {
            typeCode_ = fits;
            cardFromDevice_ = std::string("The device offers ") + offers + ": a " + CardName(fits) +
                              " card (type code " + std::to_string(fits) + ")";
        } else if (fits != typeCode_) {
            report_.Note(std::string("--card ") + std::to_string(typeCode_) + " (" + CardName(typeCode_) +
                         ") does not fit the device, which offers " + offers +
                         (fits ? std::string(": a ") + CardName(fits) + " card (type code " + std::to_string(fits) + ")"
                               : std::string(": no Tamaro card")));
        }
    }

    const ProbeOptions& options_;
    ProbeReport& report_;
    Recorder recorder_;
    int typeCode_ = options_.typeCode;
    std::string cardFromDevice_; // the heading that says so
    bool traced_ = false;
    std::string deviceName_;
    std::string hostName_; // the identifying string, as the host's lookup narrows names
    std::string resolved_;
    std::string stepName_;
    Creator* creator_ = nullptr;
    HostGraph graph_;
    StepFrames frames_{options_, report_, [this] { return Flush(); },
                       [this](const CardFindings& findings) { Note(findings); }};
    std::unique_ptr<KCVsSource> product_;
    KCVsSourceConfiguration* configuration_ = nullptr;
};

} // namespace

namespace {

// Whether the command line asks for JSON, read before it is parsed, so that a
// command line the probe refuses is answered in the form it asks for.
bool AsksForJson(const std::vector<std::string>& arguments)
{
    bool json = false;
    for (std::size_t i = 0; i < arguments.size() && arguments[i] != "--then"; ++i) {
        const std::string& argument = arguments[i];
        std::string form;
        if (argument == "--format" && i + 1 < arguments.size()) {
            form = arguments[i + 1];
        } else if (argument.rfind("--format=", 0) == 0) {
            form = argument.substr(9);
        }
        // A form the probe does not know leaves the one asked for before.
        if (TraceText::SameName(form, "json") || TraceText::SameName(form, "text")) {
            json = TraceText::SameName(form, "json");
        }
    }
    return json;
}

} // namespace

int RunProbe(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    ProbeOptions options;
    try {
        options = ProbeOptions::Parse(arguments);
    } catch (const ProbeUsageError& e) {
        if (AsksForJson(arguments)) {
            out << ProbeReport(nullptr).Document(2, e.what()) << '\n';
        }
        err << "tamaro-probe: " << TraceText::OneLine(e.what()) << " (see --help)\n";
        return 2;
    }
    if (options.help) {
        if (options.format == ProbeOptions::Format::Json) {
            out << ProbeReport::Dump(nlohmann::ordered_json{{"usage", ProbeOptions::Usage()}, {"exitStatus", 0}})
                << '\n';
        } else {
            out << ProbeOptions::Usage();
        }
        return 0;
    }
    const bool json = options.format == ProbeOptions::Format::Json;
    ProbeReport report(json ? nullptr : &out);
    std::string error;
    int status = 0;
    try {
        if (options.version) {
            PrintVersion(options, out);
            return 0;
        }
        if (options.listDevices) {
            ListAll(options, out, err);
            return 0;
        }
#ifdef _WIN32
        if (options.listFormats) {
            ListFormats(options, out);
            return 0;
        }
#endif
        status = Run(options, report)() ? 3 : 0;
        if (Interrupted()) {
            status = 4;
        }
    } catch (const std::exception& e) {
        error = e.what();
        status = 1;
    } catch (...) {
        error = "an internal error ended the run";
        status = 1;
    }
    const auto applied = static_cast<std::size_t>(
        std::count_if(options.steps.begin(), options.steps.end(), [](const ProbeStep& step) { return step.apply; }));
    report.End(status, error, applied);
    if (json) {
        out << report.Document(status, error) << '\n';
    }
    out.flush();
    for (const std::string& note : report.Notes()) {
        err << "note: " << TraceText::OneLine(note) << '\n';
    }
    if (!error.empty()) {
        err << "tamaro-probe: " << TraceText::OneLine(error) << '\n';
    }
    return status;
}
