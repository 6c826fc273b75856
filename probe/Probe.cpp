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
#include "SimTrace.h"
#include "SimulatedCard.h"
#include "TracingFilter.h"

#ifdef _WIN32
#include <dshow.h>
#endif

#include <cstdio>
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
        card.rate = options.rate;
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
    // Notes go to notes: what surprises people, one line each.
    Run(const ProbeOptions& options, std::ostream& out, std::vector<std::string>& notes)
        : options_(options), out_(out), notes_(notes)
    {
    }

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
        std::string deviceName = options_.device.value_or(SimulatedName(options_.typeCode));
        std::string resolved;
        bool simulatedDevice = false;
        ComPtr<IBaseFilter> picked;
        WriteRegistry();

#ifdef _WIN32
        ComApartment com;
        ComPtr<IGraphBuilder> graph;
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    reinterpret_cast<void**>(graph.Receive())))) {
            throw ProbeError("cannot create a DirectShow filter graph");
        }
        IGraphBuilder* const builder = graph.Get();
#else
        IGraphBuilder* const builder = nullptr;
#endif

        if (picking || options_.device) {
            const std::vector<ListedDevice> devices = ListDevices();
            // The device picked, or the first of the name, which the host takes.
            const auto wanted = [&](std::size_t i) {
                if (options_.deviceIndex) {
                    return i == *options_.deviceIndex;
                }
                return options_.devicePath ? devices[i].path == *options_.devicePath : devices[i].name == deviceName;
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
                    deviceName = device.name;
                    picked = device.filter;
                }
                resolved = "The device is " + device.Line(index);
                simulatedDevice = device.simulated;
            }
        }

        Heading("Loading " + (options_.plugin.empty() ? std::string(TAMA_PLUGIN_FILE_NAME) : plugin) +
                " and calling Tama::InitTamaDll");
        PluginLibrary library(plugin);
        library.InitTamaDll();
        KCVsFactorySource* factory = KCVsFactorySource::Instance();
        // The creators are ours, as the map's holder; they go before the library.
        struct Creators {
            ~Creators() { factory->DestroyCreators(); }
            KCVsFactorySource* factory;
        } owned{factory};
        Creator* creator = factory->creators[options_.typeCode];
        if (!creator) {
            throw ProbeError("the plug-in registered no creator under type code " + std::to_string(options_.typeCode));
        }

        Heading(std::string("Creating a ") + CardName(options_.typeCode) + " source (type code " +
                std::to_string(options_.typeCode) + ") for " + Quoted(deviceName));
        creator->SetArg1(boost::any(deviceName));
        std::unique_ptr<KCVsSource> product(creator->Create());
        auto* source = dynamic_cast<KCVsSourceCaptureSource*>(product.get());
        if (!source) {
            throw ProbeError("the creator built no capture source");
        }

        Heading("Adding the source filter to the graph");
        if (!resolved.empty()) {
            Heading(resolved);
        }
        // The device is looked up as the host would look it up, unless it was
        // picked; the stand-in then takes its name in the host's lookup.
        // A simulated card is always traced, registered or not; the in-process
        // one can show its own record instead.
        const bool trace = options_.trace || simulatedDevice || (traced_ && !options_.cardRecord);
        ComPtr<IBaseFilter> device = picked;
        if (!device && trace) {
            device = KCVsCaptureDevices::Find(deviceName);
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
            stand.emplace(deviceName, std::move(device));
        }
        if (!traced_ && !standIn_) {
            Heading("The card is not traced: its driver's calls are not shown (--trace shows them)");
        }
        const bool found = source->AddSourceFilter(builder) != nullptr;
        Flush();
        if (!found) {
            throw ProbeError("no capture device is named " + Quoted(deviceName) +
                             "; leave out --device for the simulated card");
        }

        Heading("Getting the configuration");
        KCVsSourceConfiguration* configuration = source->GetConfiguration();
        Flush();

        if (options_.apply) {
            NoteTheRecord();
            Heading("Applying " + Describe(options_.record));
            configuration->SetVideoSettings(options_.record);
            Flush();
        }

        Heading("Reading the configuration back");
        const bool ok = configuration->IsDeviceOk();
        Flush();
        Result("IsDeviceOk", ok ? "true" : "false");
        const double rate = configuration->GetFrameRate();
        NoteTheRate(Flush(), rate);
        Result("GetFrameRate", SimTrace::Text(rate));
        const auto micros = configuration->GetMicrosPerFrame();
        Flush();
        Result("GetMicrosPerFrame", std::to_string(micros));
        const KCVsVideoSettings settings = configuration->GetVideoSettings();
        Flush();
        Result("GetVideoSettings", Describe(settings));

        Heading("Destroying the source");
        product.reset();
#ifdef _WIN32
        // The graph holds the filter it was given until it goes.
        graph.Reset();
#endif
        // Left on the stand-in: the probe's own and the lookup's.
        const ULONG kept = standIn_ ? TracingFilter::References(stand->filter.Get()) - 2 : 0;
        stand.reset();
        Flush();
        const ULONG held = traced_ ? traced_->References() - 1 : kept;
        if (held != 0) {
            throw ProbeError("the card still holds " + std::to_string(held) + " reference(s) from the plug-in");
        }
        return failed_ || !ok;
    }

    ~Run() { DeleteRegistry(); }

private:
    void Heading(const std::string& text) { out_ << "# " << text << '\n'; }
    void Result(const char* operation, const std::string& value) { out_ << operation << " = " << value << '\n'; }

    // What reached the card since the last look.
    std::vector<std::string> Flush()
    {
        std::vector<std::string> printed;
        const auto print = [&](const std::string& call) {
            out_ << call << '\n';
            failed_ = failed_ || SimTrace::Failed(call);
            printed.push_back(call);
        };
        if (traced_) {
            for (const auto& call : traced_->Calls()) {
                print(call);
            }
            traced_->ClearCalls();
        }
        for (const auto& call : standInCalls_) {
            print(call);
        }
        standInCalls_.clear();
        return printed;
    }

    // What in the record the plug-in does not act on as one might expect.
    void NoteTheRecord()
    {
        const KCVsVideoSettings& record = options_.record;
        if (options_.typeCode == 3 && record.compressed) {
            notes_.push_back("the Tamaro card has no encoder: a compressed record is sent RGB32 all the same");
        }
        if (record.standard != 1 && record.standard != 2) {
            notes_.push_back("standard " + std::to_string(record.standard) +
                             " is not one the plug-in acts on (1 or 2): the card is left at standard index 0");
        }
        if (record.frameSize < 0 || record.frameSize > 3) {
            notes_.push_back("frame size code " + std::to_string(record.frameSize) +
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
                notes_.push_back("device string " + Quoted(record.deviceString) + " reads as " + plain);
            }
        }
    }

    // The card's own rate, when GetFrameRate reports another.
    void NoteTheRate(const std::vector<std::string>& calls, double reported)
    {
        const std::string answer = "control.GetRate() = ";
        for (const std::string& call : calls) {
            if (call.rfind(answer, 0) != 0) {
                continue;
            }
            const std::string value = call.substr(answer.size(), call.find(' ', answer.size()) - answer.size());
            if (value != SimTrace::Text(reported)) {
                notes_.push_back("the card reports " + value + " frames per second, GetFrameRate gives " +
                                 SimTrace::Text(reported) +
                                 (options_.record.standard == 2 && options_.apply ? " (fixed under standard 2)" : ""));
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
    std::ostream& out_;
    std::vector<std::string>& notes_;
    SimulatedCard* traced_ = nullptr;
    bool standIn_ = false;
    bool failed_ = false;
    std::vector<std::string> standInCalls_;
};

} // namespace

// Every device a host could find, one a line; natively, the simulated cards.
void ListAll(const ProbeOptions& options, std::ostream& out)
{
#ifdef _WIN32
    (void)options;
    ComApartment com;
#else
    SimulatedDevice tamaro(3, options);
    SimulatedDevice davuvuri(4, options);
#endif
    out << "# Video capture devices\n";
    const std::vector<ListedDevice> devices = ListDevices();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        out << devices[i].Line(i) << '\n';
    }
}

int RunProbe(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    ProbeOptions options;
    std::vector<std::string> notes;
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
    try {
        if (options.listDevices) {
            ListAll(options, out);
            return 0;
        }
        const bool failed = Run(options, out, notes)();
        out.flush();
        for (const std::string& note : notes) {
            err << "note: " << note << '\n';
        }
        return failed ? 3 : 0;
    } catch (const std::exception& e) {
        out.flush();
        err << "tamaro-probe: " << e.what() << '\n';
        return 1;
    }
}
