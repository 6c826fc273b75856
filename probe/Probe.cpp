#include "Probe.h"

#include "ComPtr.h"
#include "DeviceList.h"
#include "KCGenRegistry.h"
#include "KCTamaDeviceString.h"
#include "KCTamaEncoderRegistry.h"
#include "KCVsCaptureDevices.h"
#include "KCVsFactorySource.h"
#include "KCVsSourceCaptureSource.h"
#include "PluginLibrary.h"
#include "ProbeError.h"
#include "ProbeOptions.h"
#include "ProbeReport.h"
#include "SimTrace.h"
#include "SimulatedCard.h"
#include "TracingFilter.h"

#ifdef _WIN32
#include "CaptureStream.h"

#include <dshow.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>

namespace {

using Creator = of_internal::KCGenOfCreatorBase<KCVsSource>;

const char* CardName(int typeCode) { return typeCode == 3 ? "Tamaro" : "Tamaro Davuvuri"; }

std::string SimulatedName(int typeCode) { return std::string("Simulated ") + CardName(typeCode); }

std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

std::string Describe(const KCVsVideoSettings& record)
{
    return "standard " + std::to_string(record.standard) + ", frameSize " + std::to_string(record.frameSize) +
           ", compressed " + (record.compressed ? "true" : "false") + ", deviceString " + Quoted(record.deviceString);
}

// Keeps the simulated card in the host's device lookup for the run.
struct SimulatedDevice {
    // The Tamaro card's has no encoder, as the registered one has none.
    SimulatedDevice(int typeCode, const ProbeOptions& options) : name(SimulatedName(typeCode))
    {
        if (typeCode == 3) {
            card.Withhold(SimInterface::Encoder);
        }
        // As a real card, it runs at its standard's rate, unless given one.
        card.followsStandard = !options.rate;
        card.rate = options.rate.value_or(card.rate);
        std::copy(std::begin(options.params), std::end(options.params), card.params);
        for (const auto& [method, result] : options.results) {
            card.SetResult(method, result);
        }
        for (SimMethod method : options.silent) {
            card.Silence(method);
        }
        for (SimInterface which : options.withheld) {
            card.Withhold(which);
        }
        KCVsCaptureDevices::Register(name, card.Filter());
    }
    ~SimulatedDevice() { KCVsCaptureDevices::Unregister(name); }

    SimulatedCard card;
    std::string name;
};

// A filter the probe puts in the host's lookup under a device's name, which
// the lookup then finds first: a picked device, or the recording stand-in for
// one. Removed when it goes.
struct InProcessDevice {
    InProcessDevice(const std::string& deviceName, ComPtr<IBaseFilter> device)
        : name(deviceName), filter(std::move(device))
    {
        KCVsCaptureDevices::Register(name, filter.Get());
    }
    ~InProcessDevice() { KCVsCaptureDevices::Unregister(name); }
    InProcessDevice(const InProcessDevice&) = delete;
    InProcessDevice& operator=(const InProcessDevice&) = delete;

    std::string name;
    ComPtr<IBaseFilter> filter;
};

#ifdef _WIN32
// COM for the run, as a host initialises it before it builds a graph.
struct ComApartment {
    ComApartment() : initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment()
    {
        if (initialised) {
            CoUninitialize();
        }
    }
    bool initialised;
};
#endif

class Run {
public:
    Run(const ProbeOptions& options, ProbeReport& report) : options_(options), report_(report) {}

    // True when the card reported a failure: a call that failed, an
    // interface it withholds, or a status other than OK.
    bool operator()()
    {
        const std::string plugin = options_.plugin.empty() ? PluginLibrary::BesideProgram() : options_.plugin;
        // A device named on the command line is looked up as the host looks it
        // up, never answered by the simulated card. Natively the devices to
        // pick from are the simulated cards.
        const bool picking = options_.deviceIndex || options_.devicePath;
        std::optional<SimulatedDevice> simulated;
        std::optional<SimulatedDevice> other;
        if (!options_.device && !picking) {
            simulated.emplace(options_.typeCode, options_);
            traced_ = &simulated->card;
        }
#ifndef _WIN32
        if (picking) {
            simulated.emplace(3, options_);
            other.emplace(4, options_);
        }
#endif
        deviceName_ = options_.device.value_or(SimulatedName(options_.typeCode));
        std::string resolved;
        nlohmann::ordered_json described = {{"name", deviceName_}};
        bool simulatedDevice = false;
        ComPtr<IBaseFilter> picked;
        WriteRegistry();
        // What the plug-in reads from the registry is shown where it reads it.
        struct KeptReads {
            KeptReads() { KCGenRegistry::KeepReads(true); }
            ~KeptReads() { KCGenRegistry::KeepReads(false); }
        } keptReads;

#ifdef _WIN32
        ComApartment com;
#endif

        if (picking || options_.device) {
            const std::vector<ListedDevice> devices = ListDevices();
            // The device picked, or the first of the name, which the host takes.
            const auto wanted = [&](std::size_t i) {
                if (options_.deviceIndex) {
                    return i == *options_.deviceIndex;
                }
                return options_.devicePath ? devices[i].path == *options_.devicePath : devices[i].name == deviceName_;
            };
            std::size_t index = 0;
            while (index < devices.size() && !wanted(index)) {
                ++index;
            }
            if (picking && index == devices.size()) {
                throw ProbeError(options_.devicePath ? "no capture device has the path " + Quoted(*options_.devicePath)
                                                     : "no capture device @" + std::to_string(*options_.deviceIndex) +
                                                           "; --list-devices lists " + std::to_string(devices.size()));
            }
            if (index < devices.size()) {
                const ListedDevice& device = devices[index];
                if (picking) {
                    if (!device.filter) {
                        throw ProbeError(Quoted(device.path) + ": " + device.problem);
                    }
                    deviceName_ = device.name;
                    picked = device.filter;
                }
                resolved = "The device is " + device.Line(index);
                simulatedDevice = device.simulated;
                described = device.Json(index);
            }
        }
        report_.Describe("device", described);

        Heading("Loading " + (options_.plugin.empty() ? std::string(TAMA_PLUGIN_FILE_NAME) : plugin) +
                " and calling Tama::InitTamaDll");
        report_.Describe("plugin", plugin);
        report_.Describe("card", {{"typeCode", options_.typeCode}, {"name", CardName(options_.typeCode)}});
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
        creator_ = factory->creators[options_.typeCode];
        if (!creator_) {
            throw ProbeError("the plug-in registered no creator under type code " + std::to_string(options_.typeCode));
        }

        // The device is looked up as the host would look it up, unless it was
        // picked; the stand-in then takes its name in the host's lookup.
        // A simulated card is always traced, registered or not; the in-process
        // one can show its own record instead.
        const bool trace = options_.trace || simulatedDevice || (traced_ && !options_.cardRecord);
        ComPtr<IBaseFilter> device = picked;
        if (!device && trace) {
            device = KCVsCaptureDevices::Find(deviceName_);
        }
        if (device && trace) {
            if (traced_) {
                traced_->SetRecording(false);
                traced_ = nullptr;
            }
            device = TracingFilter::Wrap(device.Get(), standInCalls_);
            standIn_ = true;
        }
        std::optional<InProcessDevice> stand;
        if (device) {
            stand.emplace(deviceName_, std::move(device));
        }
        notTraced_ = !traced_ && !standIn_;
        resolved_ = resolved;

        Build();
        const std::size_t count = options_.steps.size();
        for (std::size_t i = 0; i < count; ++i) {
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
                NoteTheRecord(step.record);
                Heading("Applying " + Describe(step.record));
                configuration_->SetVideoSettings(step.record);
                Flush();
            }
            const KCVsVideoSettings kept = ReadBack(step);
#ifdef _WIN32
            if (options_.stream > 0) {
                Stream(kept);
            }
#else
            (void)kept;
#endif
        }

        report_.BeginTeardown();
        Destroy();
        // Left on the stand-in: the probe's own and the lookup's.
        const ULONG kept = standIn_ ? TracingFilter::References(stand->filter.Get()) - 2 : 0;
        stand.reset();
        Flush();
        const ULONG held = traced_ ? traced_->References() - 1 : kept;
        if (held != 0) {
            throw ProbeError("the card still holds " + std::to_string(held) + " reference(s) from the plug-in");
        }
        return failed_;
    }

    ~Run() { DeleteRegistry(); }

private:
    // A source from the creator, its filter in a graph of its own as a host
    // builds one, and its configuration.
    void Build()
    {
        Heading(std::string("Creating a ") + CardName(options_.typeCode) + " source (type code " +
                std::to_string(options_.typeCode) + ") for " + Quoted(deviceName_));
        creator_->SetArg1(boost::any(deviceName_));
        product_.reset(creator_->Create());
        auto* source = dynamic_cast<KCVsSourceCaptureSource*>(product_.get());
        if (!source) {
            throw ProbeError("the creator built no capture source");
        }

        Heading("Adding the source filter to the graph");
        if (!resolved_.empty()) {
            Heading(resolved_);
        }
        if (notTraced_) {
            Heading("The card is not traced: its driver's calls are not shown (--trace shows them)");
        }
#ifdef _WIN32
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    reinterpret_cast<void**>(graph_.Receive())))) {
            throw ProbeError("cannot create a DirectShow filter graph");
        }
        const bool found = source->AddSourceFilter(graph_.Get()) != nullptr;
#else
        const bool found = source->AddSourceFilter(nullptr) != nullptr;
#endif
        Flush();
        if (!found) {
            throw ProbeError("no capture device is named " + Quoted(deviceName_) +
                             "; leave out --device for the simulated card");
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
#ifdef _WIN32
        stream_.reset();
#endif
        product_.reset();
#ifdef _WIN32
        // The graph holds the filter it was given until it goes.
        graph_.Reset();
#endif
    }

    // The record the plug-in keeps, as GetVideoSettings gives it.
    KCVsVideoSettings ReadBack(const ProbeStep& step)
    {
        Heading("Reading the configuration back");
        const bool ok = configuration_->IsDeviceOk();
        Flush();
        failed_ = failed_ || !ok;
        report_.Result("IsDeviceOk", ok ? "true" : "false", ok);
        const double rate = configuration_->GetFrameRate();
        NoteTheRate(Flush(), rate, step);
        report_.Result("GetFrameRate", SimTrace::Text(rate), rate);
        const auto micros = configuration_->GetMicrosPerFrame();
        Flush();
        report_.Result("GetMicrosPerFrame", std::to_string(micros), micros);
        const KCVsVideoSettings settings = configuration_->GetVideoSettings();
        Flush();
        report_.Result("GetVideoSettings", Describe(settings), ProbeReport::Json(settings));
        Heading("Of these, standard, frameSize and compressed are the record the plug-in keeps; "
                "deviceString is read from the card");
        return settings;
    }

#ifdef _WIN32
    // What the card delivers after the step, against what the plug-in's
    // record and its reported rate promise the host.
    void Stream(const KCVsVideoSettings& kept)
    {
        Heading("Streaming for " + SimTrace::Text(options_.stream) +
                " s into the platform's sample grabber and null renderer");
        if (!stream_) {
            auto* source = static_cast<KCVsSourceCaptureSource*>(product_.get());
            stream_ = std::make_unique<CaptureStream>(graph_.Get(), source->filter);
        }
        const StreamReport stream = stream_->Capture(options_.stream);
        Flush();
        nlohmann::ordered_json json = {{"frames", stream.frames},
                                       {"width", stream.width},
                                       {"height", stream.height},
                                       {"subtype", stream.subtype},
                                       {"rate", stream.rate},
                                       {"gaps", stream.gaps},
                                       {"intervals", stream.intervals},
                                       {"syncPoints", stream.syncPoints},
                                       {"syncSpacing", stream.syncSpacing}};
        report_.Stream(stream.Text(), std::move(json));

        const auto wrong = [&](const std::string& note) {
            Note(note);
            failed_ = true;
        };
        if (stream.frames == 0) {
            wrong("the card delivered no frames in " + SimTrace::Text(options_.stream) + " s");
            return;
        }
        // Against the rate the card says it runs at; where the plug-in reports
        // another (standard 2), a note has said so already.
        if (stream.frames > 1 && std::abs(stream.rate - cardRate_) > cardRate_ * 0.005) {
            wrong("the card delivers " + SimTrace::Text(std::round(stream.rate * 100) / 100) +
                  " frames per second by the sample times, and reports " + SimTrace::Text(cardRate_));
        }
        const bool mpeg4 = options_.typeCode == 4 && kept.compressed;
        if (stream.subtype != (mpeg4 ? "MP4S" : "RGB32")) {
            wrong(std::string("the card delivers ") + stream.subtype + " where the record asks for " +
                  (mpeg4 ? "MP4S" : "RGB32"));
        }
        static const int kExplicit[3][2] = {{704, 480}, {352, 240}, {176, 112}};
        if (options_.typeCode == 4 && kept.standard == 2 && !kept.compressed && kept.frameSize >= 0 &&
            kept.frameSize <= 2) {
            const int* size = kExplicit[kept.frameSize];
            if (stream.width != size[0] || stream.height != size[1]) {
                wrong("the card delivers " + std::to_string(stream.width) + "x" + std::to_string(stream.height) +
                      " where the plug-in sent " + std::to_string(size[0]) + "x" + std::to_string(size[1]));
            }
        }
        if (stream.gaps > 0) {
            wrong(std::to_string(stream.gaps) + " samples do not start where the one before stopped: frames were lost");
        }
    }
#endif

    void Heading(const std::string& text) { report_.Heading(text); }

    // What reached the card, and what the plug-in read from the registry,
    // since the last look.
    std::vector<SimCall> Flush()
    {
        std::vector<SimCall> calls;
        if (traced_) {
            calls = traced_->Records();
            traced_->ClearCalls();
        }
        calls.insert(calls.end(), standInCalls_.begin(), standInCalls_.end());
        standInCalls_.clear();
        for (const SimCall& call : calls) {
            failed_ = failed_ || FAILED(call.result);
        }
        report_.Calls(calls);
        report_.Registry(KCGenRegistry::TakeReads());
        return calls;
    }

    void Note(const std::string& note) { report_.Note(stepName_ + note); }

    // What in the record the plug-in does not act on as one might expect.
    void NoteTheRecord(const KCVsVideoSettings& record)
    {
        if (options_.typeCode == 3 && record.compressed) {
            Note("the Tamaro card has no encoder: a compressed record is sent RGB32 all the same");
        }
        if (record.standard != 1 && record.standard != 2) {
            Note("standard " + std::to_string(record.standard) +
                 " is not one the plug-in acts on (1 or 2): the card is left at standard index 0");
        }
        if (record.frameSize < 0 || record.frameSize > 3) {
            Note("frame size code " + std::to_string(record.frameSize) +
                 " is not one the plug-in acts on (0 to 3): it is taken as an unknown size");
        }
        if (!record.deviceString.empty()) {
            KCTamaDeviceString::Values values;
            KCTamaDeviceString::Read(record.deviceString, values);
            std::string plain;
            KCTamaDeviceString::Write(values, plain);
            std::istringstream words(record.deviceString);
            std::string word;
            std::string spaced;
            while (words >> word) {
                spaced += (spaced.empty() ? "" : " ") + word;
            }
            if (spaced != plain) {
                Note("device string " + Quoted(record.deviceString) + " reads as " + plain);
            }
        }
    }

    // The card's own rate, when GetFrameRate reports another.
    void NoteTheRate(const std::vector<SimCall>& calls, double reported, const ProbeStep& step)
    {
        cardRate_ = reported;
        for (const SimCall& call : calls) {
            if (call.via != "control" || call.method != "GetRate" || !call.out) {
                continue;
            }
            if (SUCCEEDED(call.result)) {
                cardRate_ = std::strtod(call.out->c_str(), nullptr);
            }
            if (*call.out != SimTrace::Text(reported)) {
                Note("the card reports " + *call.out + " frames per second, GetFrameRate gives " +
                     SimTrace::Text(reported) +
                     (step.record.standard == 2 && step.apply ? " (fixed under standard 2)" : ""));
            }
        }
    }

    void WriteRegistry()
    {
#ifndef _WIN32
        for (const auto& [name, value] : options_.registry) {
            KCGenRegistry::SetDWORD(HKEY_LOCAL_MACHINE, KCTamaEncoderRegistry::Key(), name, value);
        }
#endif
    }

    // The stand-in registry lives as long as the process; a run leaves it as it found it.
    void DeleteRegistry()
    {
#ifndef _WIN32
        for (const auto& [name, value] : options_.registry) {
            KCGenRegistry::DeleteValue(HKEY_LOCAL_MACHINE, KCTamaEncoderRegistry::Key(), name);
        }
#endif
    }

    const ProbeOptions& options_;
    ProbeReport& report_;
    SimulatedCard* traced_ = nullptr;
    bool standIn_ = false;
    bool notTraced_ = false;
    bool failed_ = false;
    std::vector<SimCall> standInCalls_;
    std::string deviceName_;
    std::string resolved_;
    std::string stepName_;
    Creator* creator_ = nullptr;
    double cardRate_ = 0; // what the card's GetRate gave last, else GetFrameRate
#ifdef _WIN32
    ComPtr<IGraphBuilder> graph_;
    std::unique_ptr<CaptureStream> stream_; // connected in graph_ from the first stream on
#endif
    std::unique_ptr<KCVsSource> product_;
    KCVsSourceConfiguration* configuration_ = nullptr;
};

} // namespace

// Every device a host could find, one a line; natively, the simulated cards.
void ListAll(const ProbeOptions& options, std::ostream& out)
{
#ifdef _WIN32
    ComApartment com;
#else
    SimulatedDevice tamaro(3, options);
    SimulatedDevice davuvuri(4, options);
#endif
    const std::vector<ListedDevice> devices = ListDevices();
    if (options.format == ProbeOptions::Format::Json) {
        nlohmann::ordered_json listed = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < devices.size(); ++i) {
            listed.push_back(devices[i].Json(i));
        }
        out << nlohmann::ordered_json{{"devices", listed}, {"exitStatus", 0}}.dump(2) << '\n';
        return;
    }
    out << "# Video capture devices\n";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        out << devices[i].Line(i) << '\n';
    }
}

void PrintVersion(const ProbeOptions& options, std::ostream& out)
{
    const std::string plugin = options.plugin.empty() ? PluginLibrary::BesideProgram() : options.plugin;
    const std::optional<std::string> version = PluginLibrary::Version(plugin);
    out << "tamaro-probe " << TAMA_VERSION << '\n'
        << "plug-in " << plugin << ": "
        << (version ? "version " + *version
#ifdef _WIN32
                    : std::string("no version resource")
#else
                    : std::string("no version resource (Windows builds carry one)")
#endif
                )
        << '\n';
}

int RunProbe(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    ProbeOptions options;
    try {
        options = ProbeOptions::Parse(arguments);
    } catch (const ProbeUsageError& e) {
        err << "tamaro-probe: " << e.what() << " (see --help)\n";
        return 2;
    }
    if (options.help) {
        out << ProbeOptions::Usage();
        return 0;
    }
    if (options.version) {
        PrintVersion(options, out);
        return 0;
    }
    const bool json = options.format == ProbeOptions::Format::Json;
    ProbeReport report(json ? nullptr : &out);
    std::string error;
    int status = 0;
    try {
        if (options.listDevices) {
            ListAll(options, out);
            return 0;
        }
        status = Run(options, report)() ? 3 : 0;
    } catch (const std::exception& e) {
        error = e.what();
        status = 1;
    }
    if (json) {
        out << report.Document(status, error).dump(2) << '\n';
    }
    out.flush();
    for (const std::string& note : report.Notes()) {
        err << "note: " << note << '\n';
    }
    if (!error.empty()) {
        err << "tamaro-probe: " << error << '\n';
    }
    return status;
}
