// A host that shows several cards at once: a source of each kind per thread,
// each over a card of its own, while another thread changes the encoder's
// registry values and registers and removes devices. Calls on one source must
// not overlap; calls on different sources may, so nothing may be shared
// between them. And one card that several threads' sources drive at once, as
// its registration ("Both") lets any thread do. Under ThreadSanitizer any
// unguarded sharing is a report.
#include "CardFixture.h"
#include "KCTamaCardKinds.h"
#include "KCTamaEncoderRegistry.h"
#include "KCTamaVideoSourceTamaro.h"
#include "KCTamaVideoSourceTamaroDiligent.h"
#include "Record.h"
#include "RegisteredCard.h"
#include "TestRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

constexpr int kCycles = 2000;
// GopSize and VideoQuality take these while the cards run.
constexpr DWORD kGopSizes[] = {10, 11, 12, 13};
constexpr DWORD kQualities[] = {85, 86, 87, 88};

const std::string kKey = KCTamaEncoderRegistry::Key();

// A record of the thread's own in every cycle: its device string names the
// thread and the cycle.
KCVsVideoSettings RecordFor(int code, int thread, int cycle)
{
    const std::string device =
        std::to_string(thread * 1000000 + cycle) + " " + std::to_string(-cycle) + " " + std::to_string(thread);
    return Record(1 + cycle % 2, cycle % 3, code == kDavuvuriCard.typeCode && cycle % 4 == 0, device);
}

// The calls with the encoder's registry values blanked out, since the other
// thread changes them; a value that thread never wrote is a problem.
Calls WithoutRegistryValues(const Calls& calls, std::string* problem)
{
    struct RegistryCall {
        std::string method;
        const DWORD (&written)[4];
    };
    static const RegistryCall kRegistryCalls[] = {{"encoder.SetGopSize(", kGopSizes},
                                                  {"encoder.SetQuality(", kQualities}};
    Calls kept;
    for (const std::string& call : calls) {
        std::string line = call;
        for (const RegistryCall& registry : kRegistryCalls) {
            if (call.rfind(registry.method, 0) != 0) {
                continue;
            }
            bool written = false;
            for (DWORD value : registry.written) {
                written = written || call == registry.method + std::to_string(value) + ")";
            }
            if (!written && problem->empty()) {
                *problem = "a value no one wrote: " + call;
            }
            line = registry.method + "*)";
        }
        kept.push_back(line);
    }
    return kept;
}

// What one record makes the card do when nothing else runs: the same card,
// source and record, applied on this thread alone before the others start.
struct Expected {
    std::map<std::tuple<int, int, int, bool, std::string>, Calls> calls;

    const Calls& For(int code, const KCVsVideoSettings& record)
    {
        const auto key =
            std::make_tuple(code, record.standard, record.frameSize, record.compressed, record.deviceString);
        auto found = calls.find(key);
        if (found == calls.end()) {
            RegisteredCard device("Reference Card");
            auto source = NewCardSource(code, device.name);
            source->AddSourceFilter(nullptr);
            auto* configuration = source->GetConfiguration();
            device.recorder.Clear();
            configuration->SetVideoSettings(record);
            std::string ignored;
            found = calls.emplace(key, WithoutRegistryValues(device.Calls(), &ignored)).first;
        }
        return found->second;
    }
};

// One thread's card and source; what went wrong first, if anything.
struct Driven {
    int code;
    int thread;
    std::unique_ptr<RegisteredCard> device;
    std::vector<Calls> expected; // a cycle each
    std::string problem;
    int cycles = 0;

    void Run()
    {
        auto source = NewCardSource(code, device->name);
        source->AddSourceFilter(nullptr);
        auto* configuration = source->GetConfiguration();
        for (int cycle = 0; cycle < kCycles && problem.empty(); ++cycle) {
            const KCVsVideoSettings record = RecordFor(code, thread, cycle);
            // The host builds the graph again: the card is looked up among
            // devices that another thread registers and removes.
            if (source->AddSourceFilter(nullptr) != device->standIn) {
                problem = "cycle " + std::to_string(cycle) + ": the lookup found another filter";
            }
            device->recorder.Clear();
            configuration->SetVideoSettings(record);
            if (WithoutRegistryValues(device->Calls(), &problem) != expected[static_cast<std::size_t>(cycle)]) {
                problem = "cycle " + std::to_string(cycle) + ": the card got other calls than its record's";
            }
            const KCVsVideoSettings back = configuration->GetVideoSettings();
            if (back.deviceString != record.deviceString || back.standard != record.standard ||
                back.frameSize != record.frameSize || back.compressed != record.compressed) {
                problem = "cycle " + std::to_string(cycle) + ": read back \"" + back.deviceString + "\" for \"" +
                          record.deviceString + "\"";
            }
            ++cycles;
        }
        source.reset();
        if (problem.empty() && device->Outstanding() != 0) {
            problem = "references left on the card";
        }
    }
};

TEST(ConcurrencyTest, SourcesOnSeparateThreadsKeepToTheirOwnCards)
{
    Expected expected;
    std::vector<Driven> driven;
    for (int thread = 0; thread < 4; ++thread) {
        Driven d{thread < 2 ? 3 : 4,
                 thread,
                 std::make_unique<RegisteredCard>("Concurrent Card " + std::to_string(thread)),
                 {},
                 {},
                 0};
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            d.expected.push_back(expected.For(d.code, RecordFor(d.code, thread, cycle)));
        }
        driven.push_back(std::move(d));
    }

    std::atomic<int> running{static_cast<int>(driven.size())};
    std::vector<std::thread> threads;
    threads.reserve(driven.size());
    for (Driven& d : driven) {
        threads.emplace_back([&d, &running] {
            d.Run();
            --running;
        });
    }

    // Meanwhile the registry's values change and devices come and go.
    SimulatedCard churn[3];
    int changes = 0;
    while (running > 0) {
        const std::size_t at = static_cast<std::size_t>(changes) % 4;
        TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, KCTamaEncoderRegistry::kGopSize, kGopSizes[at]);
        TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, KCTamaEncoderRegistry::kQuality, kQualities[at]);
        KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, KCTamaEncoderRegistry::kGopSize, 0);
        const std::string name = "Churned Card " + std::to_string(changes % 3);
        KCVsCaptureDevices::Register(name, churn[changes % 3].Filter());
        KCVsCaptureDevices::Find(name);
        KCVsCaptureDevices::Unregister(name);
        ++changes;
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, KCTamaEncoderRegistry::kGopSize);
    TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, KCTamaEncoderRegistry::kQuality);

    for (const Driven& d : driven) {
        EXPECT_EQ(d.problem, "") << "thread " << d.thread << " (type code " << d.code << ")";
        EXPECT_EQ(d.cycles, kCycles) << "thread " << d.thread;
    }
    for (const SimulatedCard& card : churn) {
        EXPECT_EQ(card.References(), 0u);
    }
    EXPECT_GT(changes, 0);
}

// One card, sources of both kinds on four threads over it, while a fifth
// tells the card to answer otherwise: the card's state and the recorder's
// record are shared, and guarded.
TEST(ConcurrencyTest, OneCardTakesCallsFromSeveralThreadsAtOnce)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    RegisteredCard device("Shared Card");
    std::atomic<int> running{kThreads};
    std::vector<std::string> problems(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            const int code = thread % 2 == 0 ? kTamaroCard.typeCode : kDavuvuriCard.typeCode;
            auto source = NewCardSource(code, device.name);
            source->AddSourceFilter(nullptr);
            auto* configuration = source->GetConfiguration();
            for (int round = 0; round < kRounds && problems[thread].empty(); ++round) {
                const KCVsVideoSettings record = RecordFor(code, thread, round);
                configuration->SetVideoSettings(record);
                configuration->IsDeviceOk();
                configuration->GetFrameRate();
                const KCVsVideoSettings back = configuration->GetVideoSettings();
                // The record is the configuration's own; the parameters are
                // the card's, written by every thread.
                if (back.standard != record.standard || back.frameSize != record.frameSize ||
                    back.compressed != record.compressed) {
                    problems[thread] = "round " + std::to_string(round) + ": another record read back";
                }
            }
            --running;
        });
    }
    int changes = 0;
    while (running > 0) {
        device.card.SetResult(DriverMethod::GetStatus, changes % 2 == 0 ? S_OK : S_FALSE);
        device.card.Silence(DriverMethod::GetParam3, changes % 3 == 0);
        device.card.Format();
        ++changes;
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int thread = 0; thread < kThreads; ++thread) {
        EXPECT_EQ(problems[thread], "") << "thread " << thread;
    }
    EXPECT_EQ(device.Outstanding(), 0u);
    EXPECT_EQ(device.recorder.Outstanding(), 1u) << "the registration's";
    // Every call was recorded whole, as a line of the trace.
    std::size_t calls = 0;
    for (const std::string& line : device.Calls()) {
        EXPECT_TRUE(line.rfind("filter.", 0) == 0 || line.rfind("control.", 0) == 0 || line.rfind("encoder.", 0) == 0)
            << line;
        ++calls;
    }
    EXPECT_GT(calls, static_cast<std::size_t>(kThreads * kRounds * 10));
    EXPECT_GT(changes, 0);
}

} // namespace
