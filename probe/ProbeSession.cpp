#include "ProbeSession.h"

#include "CallText.h"
#include "DeviceControls.h"
#include "InputReaders.h"
#include "Interrupt.h"
#include "KCGenRegistry.h"
#include "KCVsCaptureDevices.h"
#include "KCVsSourceCaptureSource.h"
#include "ProbeError.h"
#include "TamaBuild.h"
#include "TextEncoding.h"

#include <algorithm>

ProbeSession::ProbeSession(const ProbeOptions& options, ProbeReport& report) : options_(options), report_(report) {}

ProbeSession::~ProbeSession()
{
    Discard();
    stand_.reset();
}

ProbeSession::OwnedCreators::~OwnedCreators() { factory->DestroyCreators(); }

bool ProbeSession::Run()
{
    SetUpTheMachine();
    ChooseTheDevice();
    LoadThePlugin();
    PutTheCardWhereTheHostLooks();
    RunTheSteps();
    TearDownAndCheck();
    return report_.Failed();
}

// The plug-in's file is there; the simulated cards, the registry and COM are
// as the run needs them.
void ProbeSession::SetUpTheMachine()
{
    plugin_ = options_.plugin.empty() ? PluginLibrary::BesideProgram() : options_.plugin;
    if (options_.plugin.empty() && !PluginLibrary::Exists(plugin_)) {
        throw ProbeError("cannot load the plug-in: " + PluginLibrary::NoneFound(PluginLibrary::Places()));
    }
    // A device named on the command line is looked up as the host looks it
    // up, never answered by the in-process simulated card. Natively the
    // devices to pick from are the simulated cards.
    const bool picking = options_.deviceIndex || options_.devicePath;
    named_ = picking || options_.device;
    if (!named_) {
        simulated_.emplace(typeCode_, options_.sim);
    }
    if (picking) {
        system_.emplace(options_.sim);
    }
    registry_.emplace(options_);
    keptReads_.emplace();
    com_.emplace();
}

void ProbeSession::ChooseTheDevice()
{
    chosen_.name = chosen_.hostName = SimulatedName(typeCode_);
    if (named_) {
        // What was asked for, until a device answers it.
        if (options_.device) {
            report_.Describe("device", {{"name", *options_.device}});
        } else if (options_.deviceIndex) {
            report_.Describe("device", {{"index", *options_.deviceIndex}});
        } else {
            report_.Describe("device", {{"path", options_.devicePath.value_or("")}});
        }
        chosen_ = ChooseDevice(options_);
        ChooseTheCard(chosen_.listed);
    }
    resolved_ = chosen_.Line();
    for (const auto& notes : {SettingNotes(chosen_.listed), NameNotes(chosen_.listed)}) {
        for (const std::string& note : notes) {
            report_.Note(note);
        }
    }
    report_.Describe("device", chosen_.Json());
}

void ProbeSession::LoadThePlugin()
{
    Heading("Loading " +
            (options_.plugin.empty() ? std::string(TAMA_PLUGIN_FILE_NAME) : TextEncoding::OneLine(plugin_)) +
            " and calling Tama::InitTamaDll");
    report_.Describe("plugin", plugin_);
    report_.Describe("card", {{"typeCode", typeCode_}, {"name", CardName(typeCode_)}});
    library_.emplace(plugin_);
    library_->InitTamaDll();
    KCVsFactorySource* factory = KCVsFactorySource::Instance();
    creators_.emplace(factory);
    creator_ = factory->creators[typeCode_];
    if (!creator_) {
        throw ProbeError("the plug-in registered no creator under type code " + std::to_string(typeCode_));
    }
}

// A simulated card is always traced, registered or not. The device is looked
// up as the host would look it up, unless it was picked; the recorder's
// stand-in then takes its name in the host's lookup.
void ProbeSession::PutTheCardWhereTheHostLooks()
{
    traced_ = options_.trace || !named_ || chosen_.listed.simulated;
    ComPtr<IBaseFilter> device = chosen_.picked;
    if (!device && traced_) {
        device = KCVsCaptureDevices::Find(chosen_.hostName);
    }
    SetTheControls(device);
    if (device && traced_) {
        device = recorder_.StandIn(device.Get());
    }
    if (device) {
        stand_.emplace(chosen_.hostName, device.Get());
    }
}

// The controls the command line sets, on the device itself, before the
// plug-in sees it: the one found for the host, or else looked up as the host
// looks it up. A device the host does not find is the build's to say.
void ProbeSession::SetTheControls(ComPtr<IBaseFilter> device)
{
    if (options_.controls.empty()) {
        return;
    }
    if (!device) {
        device = KCVsCaptureDevices::Find(chosen_.hostName);
    }
    if (!device) {
        return;
    }
    nlohmann::ordered_json set = nlohmann::ordered_json::object();
    std::string said;
    for (const auto& [name, value] : options_.controls) {
        const std::string named = SetControl(device.Get(), name, value);
        set[named] = value;
        said += (said.empty() ? "" : ", ") + named + "=" + std::to_string(value);
    }
    Heading("Setting the device's controls through IAMVideoProcAmp: " + said);
    report_.Describe("controls", set);
}

// Ctrl-C ends the run after the step it came in, which stops what it waits
// for.
void ProbeSession::RunTheSteps()
{
    Build();
    const std::size_t count = options_.steps.size();
    for (std::size_t i = 0; i < count && !Interrupted(); ++i) {
        RunStep(options_.steps[i], i + 1, count);
    }
}

// The stand-in is gone unless the plug-in still holds it.
void ProbeSession::TearDownAndCheck()
{
    report_.BeginTeardown();
    Destroy();
    stand_.reset();
    Flush();
    if (const ULONG held = recorder_.Outstanding()) {
        throw ProbeError("the card still holds " + std::to_string(held) + " reference(s) from the plug-in");
    }
    // A value set for the run that no step read did nothing.
    for (const auto& [name, value] : options_.registry) {
        const std::string& set = name;
        if (std::none_of(namesRead_.begin(), namesRead_.end(),
                         [&set](const std::string& read) { return InputReaders::SameName(read, set); })) {
            report_.Note("--registry " +
                         TextEncoding::Quoted(name + "=" + std::to_string(value), TextEncoding::kShownBytes) +
                         " was never read: the plug-in reads the encoder's values when it applies a compressed "
                         "record to the Davuvuri card, and no step did");
        }
    }
}

void ProbeSession::RunStep(const ProbeStep& step, std::size_t number, std::size_t count)
{
    if (count > 1) {
        stepName_ = "step " + std::to_string(number) + ": ";
        Heading("Step " + std::to_string(number) + " of " + std::to_string(count));
    }
    report_.BeginStep(step);
    if (step.recreate) {
        Destroy();
        Build();
    }
    std::vector<DriverCall> applied;
    if (step.apply) {
        Note(CheckRecord(typeCode_, step.record));
        Heading("Applying " + ProbeReport::Text(step.record));
        configuration_->SetVideoSettings(step.record);
        applied = Flush();
        // The GOP length the card took holds until it takes another.
        for (const DriverCall& call : applied) {
            if (call.via == DriverInterface::Encoder && call.method == DriverMethod::SetGopSize &&
                SUCCEEDED(call.result)) {
                gopTaken_ = std::get<DWORD>(call.args.at(0));
            }
        }
    }
    const ReadBack read = ReadBackTheRecord(step, std::move(applied));
    frames_.After(static_cast<KCVsSourceCaptureSource*>(product_.get())->filter, graph_.Get(), chosen_.name, typeCode_,
                  read.kept, read.cardRate, gopTaken_, count > 1 ? number : 0);
}

// A source from the creator, its filter in a graph of its own as a host builds
// one, and its configuration.
void ProbeSession::Build()
{
    Heading(std::string("Creating a ") + CardName(typeCode_) + " source (type code " + std::to_string(typeCode_) +
            ") for " + TextEncoding::Quoted(chosen_.name));
    creator_->SetArg1(boost::any(chosen_.hostName));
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
        throw ProbeError("the host found no capture device named " + TextEncoding::Quoted(chosen_.name));
    }

    Heading("Getting the configuration");
    configuration_ = source->GetConfiguration();
    Flush();
}

void ProbeSession::Destroy()
{
    Heading("Destroying the source");
    Discard();
    Flush();
}

void ProbeSession::Discard()
{
    configuration_ = nullptr;
    frames_.Disconnect();
    product_.reset();
    // The graph holds the filter it was given until it goes.
    graph_.Reset();
}

// The record the plug-in keeps, as GetVideoSettings gives it, and the rate
// the card reports after the calls of the record applied.
ProbeSession::ReadBack ProbeSession::ReadBackTheRecord(const ProbeStep& step, std::vector<DriverCall> applied)
{
    Heading("Reading the configuration back");
    const bool ok = configuration_->IsDeviceOk();
    Note(CheckStatus(ok, Flush()));
    report_.Result("IsDeviceOk", ok ? "true" : "false", ok);
    const double rate = configuration_->GetFrameRate();
    const std::vector<DriverCall> rateCalls = Flush();
    Note(CheckRate(rateCalls, rate, step.apply && step.record.standard == 2));
    applied.insert(applied.end(), rateCalls.begin(), rateCalls.end());
    Note(CheckRateTaken(applied));
    report_.Result("GetFrameRate", CallText::Text(rate), rate);
    const auto micros = configuration_->GetMicrosPerFrame();
    Flush();
    report_.Result("GetMicrosPerFrame", std::to_string(micros), micros);
    const KCVsVideoSettings settings = configuration_->GetVideoSettings();
    Flush();
    report_.Result("GetVideoSettings", ProbeReport::Text(settings), ProbeReport::Json(settings));
    Heading("Of these, standard, frameSize and compressed are the record the plug-in keeps; "
            "deviceString is read from the card");
    const std::optional<double> reported = ReportedRate(rateCalls);
    return {settings, reported || settings.standard == 2 ? reported : rate};
}

// With a device and no --card, the card its interfaces make it; a --card that
// does not fit it gets a note.
void ProbeSession::ChooseTheCard(const ListedDevice& device)
{
    const char* offers = device.encoder   ? "ICaptureCardControl and ICaptureCardEncoder"
                         : device.control ? "ICaptureCardControl but not ICaptureCardEncoder"
                                          : "neither ICaptureCardControl nor ICaptureCardEncoder";
    const int fits = device.encoder ? kDavuvuriCard.typeCode : device.control ? kTamaroCard.typeCode : 0;
    if (!options_.cardGiven && fits) {
        typeCode_ = fits;
        cardFromDevice_ = std::string("The device offers ") + offers + ": a " + CardName(fits) + " card (type code " +
                          std::to_string(fits) + ")";
    } else if (fits != typeCode_) {
        report_.Note(std::string("--card ") + std::to_string(typeCode_) + " (" + CardName(typeCode_) +
                     ") does not fit the device, which offers " + offers +
                     (fits ? std::string(": a ") + CardName(fits) + " card (type code " + std::to_string(fits) + ")"
                           : std::string(": no Tamaro card")));
    }
}

void ProbeSession::Heading(const std::string& text) { report_.Heading(text); }

// What reached the card, and what the plug-in read from the registry, since
// the last look.
std::vector<DriverCall> ProbeSession::Flush()
{
    std::vector<DriverCall> calls = recorder_.Take();
    report_.Calls(calls);
    const std::vector<KCGenRegistryRead> reads = KCGenRegistry::TakeReads();
    for (const KCGenRegistryRead& read : reads) {
        namesRead_.push_back(read.name);
    }
    report_.Registry(reads);
    Note(CheckCalls(calls));
    return calls;
}

void ProbeSession::Note(const CardFindings& findings)
{
    for (const CardFinding& finding : findings) {
        report_.Note(stepName_ + finding.note, finding.failure);
    }
}
