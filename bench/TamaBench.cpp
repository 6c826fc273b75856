// What the plug-in adds on top of the card's own calls. Each case runs twice in
// one run: through the plug-in (CASE/plugin), and as its floor (CASE/floor):
// the same driver calls in the same order made directly on the simulated card,
// plus only the work the contract demands of the operation. The simulated
// card's recording is off. Heap allocations are counted per operation.
#include "Allocations.h"
#include "KCGenRegistry.h"
#include "KCTamaCardKinds.h"
#include "KCTamaDeviceString.h"
#include "KCTamaEncoderRegistry.h"
#include "KCTamaTamaroConfiguration.h"
#include "KCTamaVideoSourceTamaro.h"
#include "KCTamaVideoSourceTamaroDiligent.h"
#include "KCVsCaptureDevices.h"
#include "KCVsFactorySource.h"
#include "MediaSubtypes.h"
#include "Record.h"
#include "SimulatedCard.h"
#include "Tama.h"
#include "TestRegistry.h"

#include <benchmark/benchmark.h>
#include <uuids.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A throw here ends the program before it starts, which is all it could do.
const std::string kKey = KCTamaEncoderRegistry::Key(); // NOLINT(cert-err58-cpp)
// Bench registers the card's filter under this name, and both sources are constructed with the
// same name, so the two uses have to agree.
const char* const kDevice = "Bench Card";

// One card, and a source of each kind with its configuration, for the run.
struct Bench {
    // Setup for the whole run. The card's filter is registered before either source exists, since
    // a source is given only the device name and no pointer to the card.
    Bench()
    {
        KCVsCaptureDevices::Register(kDevice, card.Filter());
        tamaro = std::make_unique<KCTamaVideoSourceTamaro>(kDevice);
        davuvuri = std::make_unique<KCTamaVideoSourceTamaroDiligent>(kDevice);
        TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "BenchValue", 25);
        // The cast gives both list elements the same pointer type; without it the braced list has
        // no single element type and the loop does not compile.
        for (KCTamaVideoSourceTamaro* source : {tamaro.get(), static_cast<KCTamaVideoSourceTamaro*>(davuvuri.get())}) {
            source->AddSourceFilter(nullptr);
            source->GetConfiguration();
        }
    }
    // Members are destroyed only after this body has run, so the sources are reset by hand;
    // otherwise the device would be unregistered while they still existed.
    ~Bench()
    {
        tamaro.reset();
        davuvuri.reset();
        KCVsCaptureDevices::Unregister(kDevice);
        TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "BenchValue");
    }

    // Dereferenced without a check: the source must already have a configuration, which the
    // constructor asks for once on each source.
    KCVsSourceConfiguration& Tamaro() { return *tamaro->GetConfiguration(); }
    KCVsSourceConfiguration& Davuvuri() { return *davuvuri->GetConfiguration(); }
    ICaptureCardControl& Control() { return *card.Control(); }
    ICaptureCardEncoder& Encoder() { return *card.Encoder(); }

    // Declared first and therefore destroyed last, after the sources whose configurations hold
    // references to the card's interfaces.
    SimulatedCard card;
    std::unique_ptr<KCTamaVideoSourceTamaro> tamaro;
    std::unique_ptr<KCTamaVideoSourceTamaroDiligent> davuvuri;
};

// Built on the first call, which happens inside a running benchmark and not during registration.
// The cases fetch it before they enter Measure, so its construction is neither timed nor counted.
// All of them share this one card, so whatever a case changes on it stays for the next.
Bench& World()
{
    static Bench bench;
    return bench;
}

// Runs one case: the loop over state is the timed part, and the operation is a template parameter
// so that its call can be inlined instead of adding an indirect call to both sides.
template <class Operation>
void Measure(benchmark::State& state, Operation operation)
{
    // The counter covers the whole program, so only the difference across the loop matters.
    // Anything a case allocates before calling Measure is already in this number and drops out.
    const std::size_t before = Allocations();
    for (auto _ : state) {
        operation();
    }
    // kAvgIterations divides the total by the iteration count: 3000 allocations in 1000 iterations
    // are shown as 3.
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(Allocations() - before), benchmark::Counter::kAvgIterations);
}

// The floors: the contract's work, written plainly as functions of their own,
// as the operation is one for its caller.

KCVsVideoSettings stored;

// The uncompressed floor, with its values fixed for the two records it is given. fullSize stands
// for the Davuvuri path under standard 2 with frame size code 0; the other branch is the Tamaro
// card's mode 0 without a size.
[[gnu::noinline]] void FloorSetVideoSettings(const KCVsVideoSettings& record, ICaptureCardControl& control,
                                             bool fullSize)
{
    // The plug-in keeps a copy of the record too, so the floor pays for one. The copy also
    // outlives the call: the GetVideoSettings and GetFrameRate floors read it.
    stored = record;
    control.SetStandard(0, 0);
    control.SetSubtype(MEDIASUBTYPE_RGB32);
    // Standard 2 is sent as 1 and standard 1 as 0. It repeats the SetStandard made before the
    // subtype because SetVideoSettings makes both calls, in this order.
    control.SetStandard(record.standard == 2 ? 1 : 0, 0);
    if (fullSize) {
        control.SetFrameSize(4, 704, 480);
        control.ApplyFormat(0, 0);
        // The ratio follows ApplyFormat, as in the Davuvuri card's ApplyFrameSize, and is sent for
        // the 704 x 480 size alone.
        control.SetFullSizeRatio(1000, 984);
    } else {
        control.SetFrameSize(0, 0, 0);
        control.ApplyFormat(0, 0);
    }
}

// Floor for a record with standard 1 and frame size code 3, hence the fixed arguments: standard 1
// is sent as 0, and code 3 maps to mode 1 with no size.
[[gnu::noinline]] void FloorDoubledRate(const KCVsVideoSettings& record, ICaptureCardControl& control)
{
    stored = record;
    control.SetStandard(0, 0);
    control.SetSubtype(MEDIASUBTYPE_RGB32);
    control.SetStandard(0, 0);
    control.SetFrameSize(1, 0, 0);
    double rate = 0.0;
    const HRESULT read = control.GetRate(&rate);
    const double doubled = rate * 2.0;
    // Same guard as the plug-in's. A reported 25.0 is sent as 50.0; a GetRate that fails, or
    // succeeds without writing, leaves 0.0 and sends no rate.
    if (SUCCEEDED(read) && doubled > 0.0 && std::isfinite(doubled)) {
        control.SetRate(doubled);
    }
    control.ApplyFormat(0, 0);
}

// Floor for a compressed record under standard 2. Compressed output does not take the explicit
// sizes, so the frame size is mode 0 without dimensions and no ratio call follows.
[[gnu::noinline]] void FloorCompressed(const KCVsVideoSettings& record, ICaptureCardControl& control,
                                       ICaptureCardEncoder& encoder)
{
    stored = record;
    control.SetStandard(0, 0);
    // The nesting stops at the first refusal, as ApplyMediaSubtype does: a refused subtype skips
    // the encoder, a refused encoding skips both registry reads, and a refused GOP length skips
    // the quality. The standard and frame size below are sent in any case.
    if (SUCCEEDED(control.SetSubtype(MEDIASUBTYPE_MP4S)) && SUCCEEDED(encoder.SetEncoding(1))) {
        using Registry = KCTamaEncoderRegistry;
        // Built on each call because the plug-in builds it on each call; moving it out would take
        // its cost off the floor only.
        const std::string key = Registry::Key();
        if (SUCCEEDED(encoder.SetGopSize(static_cast<DWORD>(
                KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, key, Registry::kGopSize, Registry::kGopSizeDefault))))) {
            encoder.SetQuality(static_cast<DWORD>(
                KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, key, Registry::kQuality, Registry::kQualityDefault)));
        }
    }
    control.SetStandard(1, 0);
    control.SetFrameSize(0, 0, 0);
    control.ApplyFormat(0, 0);
}

// Returns by value like the plug-in's method, so the copy of the record is part of both times. The
// values start at 0, which is what gets written for a parameter the card does not fill in.
[[gnu::noinline]] KCVsVideoSettings FloorGetVideoSettings(ICaptureCardControl& control)
{
    KCVsVideoSettings result = stored;
    KCTamaDeviceString::Values values = {0, 0, 0};
    control.GetParam1(&values[0]);
    control.GetParam2(&values[1]);
    control.GetParam3(&values[2]);
    KCTamaDeviceString::Write(values, result.deviceString);
    return result;
}

// Uses the same Read as the plug-in, so the gap between the two is the call through the
// configuration and its checks, not the parsing.
[[gnu::noinline]] void FloorSetDeviceString(const std::string& text, ICaptureCardControl& control)
{
    KCTamaDeviceString::Values values;
    KCTamaDeviceString::Read(text, values);
    control.SetParam1(values[0]);
    control.SetParam2(values[1]);
    control.SetParam3(values[2]);
}

// The reading the device string is promised to equal, as a string stream does
// it: what the plug-in paid before it read the text itself.
[[gnu::noinline]] void StreamSetDeviceString(const std::string& text, ICaptureCardControl& control)
{
    std::istringstream in(text);
    // The classic locale keeps a global locale's digit grouping out of the reading, so the result
    // stays comparable with Read.
    in.imbue(std::locale::classic());
    // Zeros are needed because extraction stops writing after a failure: "5 x 7" gives 5, then 0
    // for the failed value, and the third is never touched.
    int values[3] = {0, 0, 0};
    in >> values[0] >> values[1] >> values[2];
    control.SetParam1(values[0]);
    control.SetParam2(values[1]);
    control.SetParam3(values[2]);
}

// Only registers. The lambdas run later, from RunSpecifiedBenchmarks, so the records they refer to
// are static and outlive this function.
void SetVideoSettingsCases()
{
    struct Case {
        const char* name;
        // Chooses the configuration for the plug-in side and, passed on as fullSize, the branch of
        // the floor.
        bool davuvuri;
        KCVsVideoSettings record;
    };
    static const Case cases[] = {
        {"SetVideoSettings_Tamaro_Standard1", false, Record(1, 0, false)},
        {"SetVideoSettings_Davuvuri_704x480", true, Record(2, 0, false)},
    };
    for (const Case& c : cases) {
        // The part before the slash must be identical for a plug-in case and its floor, because
        // RatioReporter pairs them by it.
        benchmark::RegisterBenchmark((std::string(c.name) + "/plugin").c_str(), [&c](benchmark::State& state) {
            Bench& bench = World();
            KCVsSourceConfiguration& configuration = c.davuvuri ? bench.Davuvuri() : bench.Tamaro();
            Measure(state, [&] { configuration.SetVideoSettings(c.record); });
        });
        benchmark::RegisterBenchmark((std::string(c.name) + "/floor").c_str(), [&c](benchmark::State& state) {
            ICaptureCardControl& control = World().Control();
            Measure(state, [&] { FloorSetVideoSettings(c.record, control, c.davuvuri); });
        });
    }

    static const KCVsVideoSettings doubled = Record(1, 3, false);
    benchmark::RegisterBenchmark("SetVideoSettings_Davuvuri_DoubledRate/plugin", [](benchmark::State& state) {
        Bench& bench = World();
        // A card that refuses the new rate keeps reporting the same one.
        bench.card.SetResult(DriverMethod::SetRate, E_FAIL);
        // If the card accepted the rate, each iteration would double the last one, 25, 50, 100 and
        // so on, until the value was no longer finite and the SetRate call dropped out of the
        // measurement.
        Measure(state, [&] { bench.Davuvuri().SetVideoSettings(doubled); });
        // The card is shared, so the refusal has to be lifted before another case runs.
        bench.card.SetResult(DriverMethod::SetRate, S_OK);
    });
    benchmark::RegisterBenchmark("SetVideoSettings_Davuvuri_DoubledRate/floor", [](benchmark::State& state) {
        Bench& bench = World();
        bench.card.SetResult(DriverMethod::SetRate, E_FAIL);
        Measure(state, [&] { FloorDoubledRate(doubled, bench.Control()); });
        bench.card.SetResult(DriverMethod::SetRate, S_OK);
    });

    // Standard 2 again, but compressed, which leads through the encoder and the registry instead
    // of the explicit sizes.
    static const KCVsVideoSettings compressed = Record(2, 0, true);
    benchmark::RegisterBenchmark("SetVideoSettings_Davuvuri_Compressed/plugin", [](benchmark::State& state) {
        KCVsSourceConfiguration& configuration = World().Davuvuri();
        Measure(state, [&] { configuration.SetVideoSettings(compressed); });
    });
    benchmark::RegisterBenchmark("SetVideoSettings_Davuvuri_Compressed/floor", [](benchmark::State& state) {
        Bench& bench = World();
        Measure(state, [&] { FloorCompressed(compressed, bench.Control(), bench.Encoder()); });
    });
}

void ReadingCases()
{
    benchmark::RegisterBenchmark("GetVideoSettings/plugin", [](benchmark::State& state) {
        KCVsSourceConfiguration& configuration = World().Tamaro();
        // DoNotOptimize keeps the returned record alive; an unused result could otherwise let the
        // compiler drop part of the work.
        Measure(state, [&] { benchmark::DoNotOptimize(configuration.GetVideoSettings()); });
    });
    benchmark::RegisterBenchmark("GetVideoSettings/floor", [](benchmark::State& state) {
        ICaptureCardControl& control = World().Control();
        Measure(state, [&] { benchmark::DoNotOptimize(FloorGetVideoSettings(control)); });
    });

    static const std::string text = "5 -3 120";
    benchmark::RegisterBenchmark("SetDeviceString/plugin", [](benchmark::State& state) {
        KCVsSourceConfiguration& configuration = World().Tamaro();
        Measure(state, [&] { configuration.SetDeviceString(text); });
    });
    benchmark::RegisterBenchmark("SetDeviceString/floor", [](benchmark::State& state) {
        ICaptureCardControl& control = World().Control();
        Measure(state, [&] { FloorSetDeviceString(text, control); });
    });
    benchmark::RegisterBenchmark("SetDeviceString/stream", [](benchmark::State& state) {
        ICaptureCardControl& control = World().Control();
        Measure(state, [&] { StreamSetDeviceString(text, control); });
    });
    // The three calls alone: what reading or writing the text costs over them.
    benchmark::RegisterBenchmark("SetDeviceString/bare", [](benchmark::State& state) {
        ICaptureCardControl& control = World().Control();
        Measure(state, [&] {
            // The numbers that the text "5 -3 120" reads as, so the card receives the same calls
            // as in the other SetDeviceString cases.
            control.SetParam1(5);
            control.SetParam2(-3);
            control.SetParam3(120);
        });
    });
    benchmark::RegisterBenchmark("GetVideoSettings/bare", [](benchmark::State& state) {
        ICaptureCardControl& control = World().Control();
        Measure(state, [&] {
            int values[3];
            control.GetParam1(&values[0]);
            control.GetParam2(&values[1]);
            control.GetParam3(&values[2]);
            benchmark::DoNotOptimize(values);
        });
    });

    benchmark::RegisterBenchmark("GetFrameRate/plugin", [](benchmark::State& state) {
        KCVsSourceConfiguration& configuration = World().Tamaro();
        Measure(state, [&] { benchmark::DoNotOptimize(configuration.GetFrameRate()); });
    });
    benchmark::RegisterBenchmark("GetFrameRate/floor", [](benchmark::State& state) {
        ICaptureCardControl& control = World().Control();
        Measure(state, [&] {
            double rate = -1.0;
            control.GetRate(&rate);
            // The rate is fetched even when standard 2 makes the answer 29.97, because
            // GetFrameRate calls the card before it looks at the standard.
            benchmark::DoNotOptimize(stored.standard == 2 ? 29.97 : rate);
        });
    });

    benchmark::RegisterBenchmark("IsDeviceOk/plugin", [](benchmark::State& state) {
        KCVsSourceConfiguration& configuration = World().Tamaro();
        Measure(state, [&] { benchmark::DoNotOptimize(configuration.IsDeviceOk()); });
    });
    benchmark::RegisterBenchmark("IsDeviceOk/floor", [](benchmark::State& state) {
        ICaptureCardControl& control = World().Control();
        Measure(state, [&] { benchmark::DoNotOptimize(control.GetStatus() == S_OK); });
    });
}

void SourceCases()
{
    using Creator = of_internal::KCGenOfCreatorBase<KCVsSource>;
    static const std::string name = "Tamaro Card 1";
    benchmark::RegisterBenchmark("CreateSource/plugin", [](benchmark::State& state) {
        auto& creators = KCVsFactorySource::Instance()->creators;
        // The library may enter this function several times while it settles on an iteration
        // count, so the creators are registered only when there are none yet.
        if (creators.empty()) {
            Tama::InitTamaDll();
        }
        Creator* creator = creators.at(kTamaroCard.typeCode);
        Measure(state, [&] {
            // One operation is the whole life of a source: hand over the name, create, and delete,
            // since the caller owns what Create returns.
            creator->SetArg1(boost::any(name));
            delete creator->Create();
        });
    });
    benchmark::RegisterBenchmark("CreateSource/floor", [](benchmark::State& state) {
        // Kept outside the loop, so its buffer is reused from one iteration to the next.
        std::string argument;
        Measure(state, [&] {
            const boost::any value(name);
            argument = boost::any_cast<const std::string&>(value);
            delete new KCTamaVideoSourceTamaro(argument);
        });
    });

    benchmark::RegisterBenchmark("GetConfiguration/plugin", [](benchmark::State& state) {
        KCVsSourceCaptureSource& source = *World().tamaro;
        Measure(state, [&] { benchmark::DoNotOptimize(source.GetConfiguration()); });
    });
    benchmark::RegisterBenchmark("GetConfiguration/floor", [](benchmark::State& state) {
        KCVsSourceCaptureSource& source = *World().tamaro;
        Measure(state, [&] {
            benchmark::DoNotOptimize(source.configuration);
            // Makes the compiler assume that memory has changed, so the field is loaded again in
            // each iteration instead of once before the loop.
            benchmark::ClobberMemory();
        });
    });

    // One registry read on its own: a value that is there, and one that is not.
    benchmark::RegisterBenchmark("RegistryRead_Present", [](benchmark::State& state) {
        Measure(state,
                [] { benchmark::DoNotOptimize(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "BenchValue", 10)); });
    });
    benchmark::RegisterBenchmark("RegistryRead_Absent", [](benchmark::State& state) {
        Measure(state,
                [] { benchmark::DoNotOptimize(KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, "GopSize", 10)); });
    });
}

// What the simulated card's streaming thread does for each frame it delivers:
// the largest frame in each uncompressed layout, and in MPEG-4 an I-VOP
// with its headers (every GOP length frames) and a P-VOP (the frame after);
// and the picture's controls away from their defaults, sharpened too.
void FrameCases()
{
    struct Case {
        SimSubtype subtype;
        const char* name;
        std::uint64_t first; // the frame of the GOP each one encodes
        bool controlled;
    };
    const Case cases[] = {
        {SimSubtype::Rgb32, "SimFrameFill_Rgb32_704x576", 0, false},
        {SimSubtype::Rgb24, "SimFrameFill_Rgb24_704x576", 0, false},
        {SimSubtype::Yuy2, "SimFrameFill_Yuy2_704x576", 0, false},
        {SimSubtype::Uyvy, "SimFrameFill_Uyvy_704x576", 0, false},
        {SimSubtype::Mp4s, "SimFrameFill_Mpeg4IVop_704x576", 0, false},
        {SimSubtype::Mp4s, "SimFrameFill_Mpeg4PVop_704x576", 1, false},
        {SimSubtype::Rgb32, "SimFrameFill_Rgb32_704x576_Controlled", 0, true},
        {SimSubtype::Yuy2, "SimFrameFill_Yuy2_704x576_Controlled", 0, true},
    };
    SimPictureControls controlled;
    controlled.Set(SimControl::Brightness, 20);
    controlled.Set(SimControl::Hue, 30);
    controlled.Set(SimControl::Sharpness, 8);
    for (const auto& [subtype, name, first, isControlled] : cases) {
        const SimFormat format{704, 576, subtype, 25.0, 1, 10, 85};
        const SimPictureControls controls = isControlled ? controlled : SimPictureControls();
        // Captured by value, because the loop's variables are gone when the benchmark runs. The
        // init-capture is there since C++17 does not let a structured binding be captured
        // directly.
        benchmark::RegisterBenchmark(name, [format, controls, first = first](benchmark::State& state) {
            std::vector<unsigned char> frame(format.MaxSampleSize());
            std::uint64_t n = first;
            Measure(state, [&] {
                format.Fill(n, frame.data(), controls, controls);
                // Steps by a whole GOP to stay on the same kind of frame. With a GOP length of 10,
                // a start at 0 encodes 0, 10, 20, and a start at 1 encodes 1, 11, 21.
                n += format.gopSize;
                benchmark::ClobberMemory();
            });
            state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                                    static_cast<std::int64_t>(frame.size()));
        });
    }
}

// Prints each case's plug-in time over its floor's, after the usual table.
// With repetitions, the medians are compared.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only for a terminal, as the library's own reporter does.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

    // Collects the numbers for the closing table, then passes the runs on so that the usual rows
    // are still printed.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // With repetitions, the median stands for the case.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") {
                continue;
            }
            const std::string name = run.run_name.str();
            const auto slash = name.rfind('/');
            if (slash != std::string::npos && run.iterations > 0) {
                // Splits at the last slash: "SetDeviceString/plugin" is filed under
                // "SetDeviceString", then "plugin". Names without a slash get no entry. Values are
                // assigned, not summed, so a later report for the same name replaces the earlier
                // one.
                auto& entry = cases_[name.substr(0, slash)][name.substr(slash + 1)];
                entry.ns = run.GetAdjustedRealTime();
                const auto allocs = run.counters.find("allocs");
                entry.allocs = allocs == run.counters.end() ? 0 : allocs->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-40s %10s %10s %8s %12s %14s\n", "case", "plugin ns", "floor ns", "ratio", "overhead ns",
                    "allocs p/f");
        for (const auto& [name, kinds] : cases_) {
            const auto plugin = kinds.find("plugin");
            const auto floor = kinds.find("floor");
            // A filter on the command line can leave one side out, and then there is nothing to
            // divide by.
            if (plugin == kinds.end() || floor == kinds.end()) {
                continue;
            }
            const double ns = plugin->second.ns;
            // With 120 ns for the plug-in and 100 ns for the floor, the ratio is 1.20 and the
            // overhead 20.0 ns.
            std::printf("%-40s %10.1f %10.1f %8.2f %12.1f %8.1f/%.1f\n", name.c_str(), ns, floor->second.ns,
                        ns / floor->second.ns, ns - floor->second.ns, plugin->second.allocs, floor->second.allocs);
            // The limit itself, and what the same work cost another way.
            for (const char* other : {"bare", "stream"}) {
                if (const auto found = kinds.find(other); found != kinds.end()) {
                    std::printf("%-40s %10s %10.1f %8.2f %12.1f   (plug-in over the %s%s)\n", "", "", found->second.ns,
                                ns / found->second.ns, ns - found->second.ns, other,
                                std::string(other) == "bare" ? " calls" : " reading");
                }
            }
        }
    }

private:
    struct Result {
        double ns = 0;
        double allocs = 0;
    };
    // Case name first, then the kind after the slash. Being a map, it prints the cases in
    // alphabetical order, not in the order they ran.
    std::map<std::string, std::map<std::string, Result>> cases_;
};

} // namespace

int main(int argc, char** argv)
{
    SetVideoSettingsCases();
    ReadingCases();
    SourceCases();
    FrameCases();
    bool console = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Any format other than console switches the ratio table off for good, so that it cannot
        // end up inside JSON or CSV output. The arguments are read before Initialize, which
        // removes the flags it recognises from argv.
        console =
            console && (argument.rfind("--benchmark_format=", 0) != 0 || argument == "--benchmark_format=console");
    }
    benchmark::Initialize(&argc, argv);
    if (console) {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    // The creators in the map are the holder's to destroy.
    KCVsFactorySource::Instance()->DestroyCreators();
    return 0;
}
