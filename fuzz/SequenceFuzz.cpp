/*
 * Turns the fuzzer's bytes into a run of operations on two simulated cards and up to six sources,
 * and aborts when the plug-in breaks a promise. Each operation takes its choices from the same
 * byte stream, and after it the driver calls kept by each card's recorder go through that card's
 * Promises. World holds the state for one input; the device list, the creators' map and the
 * registry values lie outside it, so its destructor clears them before the next input.
 */
#include "FuzzInput.h"
#include "FuzzTargets.h"

#include "CardIdentifiers.h"
#include "KCTamaCardKinds.h"
#include "KCTamaEncoderRegistry.h"
#include "KCTamaTamaroConfiguration.h"
#include "KCTamaVideoSourceTamaro.h"
#include "KCTamaVideoSourceTamaroDiligent.h"
#include "KCVsCaptureDevices.h"
#include "KCVsFactorySource.h"
#include "Recorder.h"
#include "SimulatedCard.h"
#include "Tama.h"
#include "TestRegistry.h"

#include <boost/any.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using Creator = of_internal::KCGenOfCreatorBase<KCVsSource>;

const char* const kDevices[] = {"Fuzzed Tamaro A", "Fuzzed Tamaro B"};
// A throw here ends the program before it starts, which is all it could do.
const std::string kKey = KCTamaEncoderRegistry::Key(); // NOLINT(cert-err58-cpp)
constexpr std::size_t kMostSources = 6;

// Watches what reaches one card for the promises the plug-in makes to it.
class Promises {
public:
    void Check(Recorder& recorder)
    {
        for (const DriverCall& call : recorder.Take()) {
            Step(call);
        }
    }

private:
    // Checks one call and moves the encoder's state on. With step_ at 0 no encoder call but
    // Release may come; 1, 2 and 3 await SetEncoding, SetGopSize and SetQuality. For example,
    // SetSubtype with MP4S succeeds and gives 1; if SetEncoding(1) then fails, step_ is 0 again
    // and a SetGopSize after it ends the run.
    void Step(const DriverCall& call)
    {
        const std::string line = call.Line();
        FUZZ_CHECK(call.method != DriverMethod::Unused, line);
        FUZZ_CHECK(call.via == DriverInterface::Filter ||
                       (call.method != DriverMethod::QueryInterface && call.method != DriverMethod::AddRef),
                   line);
        // SetCardState gives the card rates such as NaN, zero and infinity, so this catches one of
        // them being handed back to the driver.
        if (call.method == DriverMethod::SetRate) {
            const double rate = std::get<double>(call.args.at(0));
            FUZZ_CHECK(rate > 0 && std::isfinite(rate), line);
        }
        // The encoder only after MP4S was set, and then in its own order,
        // each step only after the one before it succeeded.
        static const DriverMethod encoder[] = {DriverMethod::SetEncoding, DriverMethod::SetGopSize,
                                               DriverMethod::SetQuality};
        if (call.via == DriverInterface::Encoder && call.method != DriverMethod::Release) {
            FUZZ_CHECK(step_ >= 1 && step_ <= 3 && call.method == encoder[step_ - 1], line);
            FUZZ_CHECK(call.method != DriverMethod::SetEncoding || std::get<DWORD>(call.args.at(0)) == 1, line);
            // FAILED looks at the sign alone, so S_FALSE or 2 counts as success and the sequence
            // goes on.
            step_ = FAILED(call.result) || step_ == 3 ? 0 : step_ + 1;
        } else {
            // Every other recorded call lands here, the encoder's Release included, and resets the
            // sequence unless it is a successful SetSubtype to MP4S. Even a QueryInterface between
            // SetSubtype and SetEncoding would break it. The method is tested first because the
            // argument is a GUID only for SetSubtype.
            step_ = call.method == DriverMethod::SetSubtype && std::get<GUID>(call.args.at(0)) == kCardMp4s &&
                            SUCCEEDED(call.result)
                        ? 1
                        : 0;
        }
    }

    // Kept from one Check to the next, so a sequence may span several operations.
    int step_ = 0;
};

// Registered cards, the sources built on them, and the creators met on the way.
class World {
public:
    World()
    {
        for (std::size_t i = 0; i < 2; ++i) {
            KCVsCaptureDevices::Register(kDevices[i], recorders_[i].StandIn(cards_[i].Filter()).Get());
        }
        // Emptied before registering, so that the creators looked up afterwards are the ones this
        // world's own registration made.
        KCVsFactorySource::Instance()->creators.clear();
        Register();
    }

    // A broken promise found at the end is a finding: the throw ends the run.
    ~World() // NOLINT(bugprone-exception-escape)
    {
        // The sources go first, so that the calls made by their destruction are still checked and
        // their references are back before the count is compared with 1.
        sources_.clear();
        Check();
        for (std::size_t i = 0; i < 2; ++i) {
            FUZZ_CHECK(cards_[i].References() == 1, "a reference the plug-in took was not given back once");
            KCVsCaptureDevices::Unregister(kDevices[i]);
        }
        KCVsFactorySource::Instance()->creators.clear();
        // Includes creators that a later registration pushed out of the map. The map is cleared
        // first so that it never holds a deleted pointer.
        for (Creator* creator : creators_) {
            delete creator;
        }
        TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "GopSize");
        TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "VideoQuality");
    }

    // One operation, chosen by the input: what a host, a program or the
    // card's driver may do next.
    void Do(FuzzInput& in)
    {
        (this->*kOperations[in.Below(std::size(kOperations))])(in);
        Check();
    }

private:
    // Runs use on a configuration the input picks, where there is one.
    template <class Use>
    void OnConfiguration(FuzzInput& in, Use use)
    {
        // Null when there are no sources or the chosen one has no filter yet; the operation's
        // remaining bytes are then left for the next operation. The lookup itself may make the
        // configuration, so any of these operations can be the first to do so.
        if (auto* configuration = Configuration(in)) {
            use(*configuration);
        }
    }

    void SetVideoSettings(FuzzInput& in)
    {
        OnConfiguration(in, [&in](KCTamaTamaroConfiguration& configuration) {
            // Field by field: the order in which bytes are read must not
            // depend on the compiler's order of argument evaluation.
            KCVsVideoSettings record;
            // Code mostly gives -1 to 4, so values just outside a small range come up often: byte
            // 0 gives -1 and byte 5 gives 4. A byte of 200 or more takes the next four bytes as
            // the whole value.
            record.standard = in.Code();
            record.frameSize = in.Code();
            record.compressed = in.Bit();
            record.deviceString = in.Text(24);
            configuration.SetVideoSettings(record);
        });
    }
    void GetVideoSettings(FuzzInput& in)
    {
        OnConfiguration(in, [](KCTamaTamaroConfiguration& configuration) { configuration.GetVideoSettings(); });
    }
    void GetFrameRate(FuzzInput& in)
    {
        OnConfiguration(in, [](KCTamaTamaroConfiguration& configuration) { configuration.GetFrameRate(); });
    }
    void GetMicrosPerFrame(FuzzInput& in)
    {
        OnConfiguration(in, [](KCTamaTamaroConfiguration& configuration) {
            FUZZ_CHECK(configuration.GetMicrosPerFrame() >= 0, "a negative frame duration");
        });
    }
    void IsDeviceOk(FuzzInput& in)
    {
        OnConfiguration(in, [](KCTamaTamaroConfiguration& configuration) { configuration.IsDeviceOk(); });
    }
    void SetDeviceString(FuzzInput& in)
    {
        OnConfiguration(
            in, [&in](KCTamaTamaroConfiguration& configuration) { configuration.SetDeviceString(in.Text(40)); });
    }

    void SetCardResult(FuzzInput& in)
    {
        // S_FALSE and 2 are successes that differ from S_OK, so code comparing with S_OK and code
        // using SUCCEEDED part ways on them.
        static const HRESULT answers[] = {S_OK, S_FALSE, E_FAIL, E_NOTIMPL, E_NOINTERFACE, 2};
        const auto method = static_cast<DriverMethod>(in.Below(kDriverMethodCount));
        const HRESULT answer = in.Bit() ? answers[in.Below(std::size(answers))] : in.Raw<HRESULT>();
        Card(in).SetResult(method, answer);
    }
    void SilenceCard(FuzzInput& in)
    {
        Card(in).Silence(static_cast<DriverMethod>(in.Below(kDriverMethodCount)), in.Bit());
    }
    void WithholdInterface(FuzzInput& in)
    {
        Card(in).Withhold(in.Bit() ? DriverInterface::Control : DriverInterface::Encoder, in.Bit());
    }
    void ScribbleOnRefusal(FuzzInput& in) { Card(in).ScribbleOnRefusal(in.Bit()); }
    void SetCardState(FuzzInput& in)
    {
        SimulatedCard& card = Card(in);
        // The extremes matter for anything that divides by the rate: 5e-324 is the smallest
        // positive double, and its reciprocal overflows to infinity.
        static const double rates[] = {29.97,
                                       0.0,
                                       -1.0,
                                       1e308,
                                       5e-324,
                                       std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity()};
        card.SetRate(in.Bit() ? rates[in.Below(std::size(rates))] : in.Raw<double>());
        card.SetParam(in.Below(3), in.Raw<int>());
    }

    void CreateSource(FuzzInput& in)
    {
        if (sources_.size() < kMostSources) {
            std::unique_ptr<KCVsSource> product(CreatorOf(in)->Create());
            // The cast also gives null for a null product, so a creator that builds nothing fails
            // here too. Its success is what allows the static_cast below.
            FUZZ_CHECK(dynamic_cast<KCTamaVideoSourceTamaro*>(product.get()) != nullptr, "not a card's source");
            sources_.emplace_back(static_cast<KCTamaVideoSourceTamaro*>(product.release()));
        }
    }
    void AddSourceFilter(FuzzInput& in)
    {
        if (auto* source = Source(in)) {
            source->AddSourceFilter(nullptr);
        }
    }
    void GetConfiguration(FuzzInput& in)
    {
        if (auto* source = Source(in)) {
            source->GetConfiguration();
        }
    }
    void CopySource(FuzzInput& in)
    {
        if (auto* source = Source(in); source && sources_.size() < kMostSources) {
            sources_.push_back(Copy(*source));
        }
    }
    void AssignSource(FuzzInput& in)
    {
        // Both picks may name the same source, which makes this a self-assignment.
        auto* target = Source(in);
        auto* from = Source(in);
        if (target && from && typeid(*target) == typeid(*from)) {
            // Assignment is not virtual: through the base type only the Tamaro operator would run,
            // so the Diligent one has to be reached by a cast.
            if (typeid(*target) == typeid(KCTamaVideoSourceTamaroDiligent)) {
                static_cast<KCTamaVideoSourceTamaroDiligent&>(*target) =
                    static_cast<KCTamaVideoSourceTamaroDiligent&>(*from);
            } else {
                *target = *from;
            }
        }
    }
    void DeleteSource(FuzzInput& in)
    {
        if (!sources_.empty()) {
            sources_.erase(sources_.begin() + static_cast<std::ptrdiff_t>(in.Below(sources_.size())));
        }
    }
    // The entry again, as a host may call it twice.
    void Register(FuzzInput&) { Register(); }

    void SetRegistryValue(FuzzInput& in)
    {
        const char* name = in.Bit() ? "GopSize" : "VideoQuality";
        if (in.Bit()) {
            TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, name, in.Raw<DWORD>());
        } else {
            // A string where a DWORD is expected; the host's reader answers a value of another
            // type with the default.
            TestRegistry::SetString(HKEY_LOCAL_MACHINE, kKey, name, in.Text(4));
        }
    }

    void Check()
    {
        for (std::size_t i = 0; i < 2; ++i) {
            // One Promises per card, so that calls to one card do not reset the encoder sequence
            // of the other.
            promises_[i].Check(recorders_[i]);
        }
    }

    // The entry again: the earlier creators leave the map, and are ours.
    void Register()
    {
        Tama::InitTamaDll();
        for (const KCTamaCardKind& card : kTamaCards) {
            // Collected at each registration because the destructor deletes them; this relies on
            // every InitTamaDll call putting new creators in the map. A missing type code makes at
            // throw, which ends the run.
            creators_.push_back(KCVsFactorySource::Instance()->creators.at(card.typeCode));
        }
    }

    SimulatedCard& Card(FuzzInput& in) { return cards_[in.Below(2)]; }
    Creator* CreatorOf(FuzzInput& in)
    {
        return KCVsFactorySource::Instance()->creators.at((in.Bit() ? kTamaroCard : kDavuvuriCard).typeCode);
    }

    KCTamaVideoSourceTamaro* Source(FuzzInput& in)
    {
        return sources_.empty() ? nullptr : sources_[in.Below(sources_.size())].get();
    }

    KCTamaTamaroConfiguration* Configuration(FuzzInput& in)
    {
        auto* source = Source(in);
        // Unchecked downcast: it holds only while both cards' configurations derive from
        // KCTamaTamaroConfiguration.
        return source ? static_cast<KCTamaTamaroConfiguration*>(source->GetConfiguration()) : nullptr;
    }

    static std::unique_ptr<KCTamaVideoSourceTamaro> Copy(const KCTamaVideoSourceTamaro& source)
    {
        // Chosen by the dynamic type, since copying a Diligent source as its base would slice it
        // into a plain Tamaro source.
        if (typeid(source) == typeid(KCTamaVideoSourceTamaroDiligent)) {
            return std::make_unique<KCTamaVideoSourceTamaroDiligent>(
                static_cast<const KCTamaVideoSourceTamaroDiligent&>(source));
        }
        return std::make_unique<KCTamaVideoSourceTamaro>(source);
    }

    void GiveArgument(FuzzInput& in)
    {
        Creator* creator = CreatorOf(in);
        boost::any argument;
        bool valid = false;
        switch (in.Below(5)) {
        case 0:
            argument = in.Bit() ? std::string(kDevices[in.Below(2)]) : in.Text(16);
            valid = true;
            break;
        case 1:
            // Stored as a const char*, not a std::string, so boost::any_cast must refuse it
            // although the text is a registered name.
            argument = kDevices[in.Below(2)];
            break;
        case 2:
            argument = std::wstring(L"Fuzzed Tamaro A");
            break;
        case 3:
            argument = in.Raw<int>();
            break;
        default:
            break;
        }
        bool thrown = false;
        try {
            creator->SetArg1(argument);
        } catch (const boost::bad_any_cast&) {
            thrown = true;
        }
        // Fails both ways: a string that throws, and a pointer, wide string, integer or empty
        // value that does not.
        FUZZ_CHECK(thrown != valid, valid ? "a string was refused" : "a wrong argument was taken");
    }

    // Members are destroyed in reverse order, so the cards outlive the recorders standing in for
    // them and the sources that use them.
    SimulatedCard cards_[2];
    Recorder recorders_[2]; // their stand-ins are what the sources find
    Promises promises_[2];
    std::vector<Creator*> creators_;
    std::vector<std::unique_ptr<KCTamaVideoSourceTamaro>> sources_;

    using Operation = void (World::*)(FuzzInput&);
    // In the order the input names them; the corpus depends on it.
    static constexpr Operation kOperations[] = {
        &World::SetVideoSettings,  &World::GetVideoSettings, &World::GetFrameRate,     &World::GetMicrosPerFrame,
        &World::IsDeviceOk,        &World::SetCardResult,    &World::SilenceCard,      &World::WithholdInterface,
        &World::ScribbleOnRefusal, &World::GiveArgument,     &World::CreateSource,     &World::AddSourceFilter,
        &World::GetConfiguration,  &World::CopySource,       &World::AssignSource,     &World::DeleteSource,
        &World::Register,          &World::SetDeviceString,  &World::SetRegistryValue, &World::SetCardState,
    };
};

} // namespace

void FuzzSequences(const std::uint8_t* data, std::size_t size)
{
    FuzzInput in(data, size);
    World world;
    // Ends because each Do reads at least the byte that picks the operation. An operation cut
    // short by the end of the input finishes with zeros.
    while (!in.Empty()) {
        world.Do(in);
    }
}
