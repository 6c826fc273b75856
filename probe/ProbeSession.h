// One run of the probe on one card, in the stages it goes through: the
// machine set up as the options say, the device chosen, the plug-in loaded
// as a host loads it, the card put where the host looks, each step run, and
// the teardown checked for references the plug-in still holds.
#pragma once

#include "CardChecks.h"
#include "DeviceList.h"
#include "HostGraph.h"
#include "InProcessDevice.h"
#include "KCVsFactorySource.h"
#include "PluginLibrary.h"
#include "ProbeOptions.h"
#include "ProbeReport.h"
#include "Recorder.h"
#include "RunRegistry.h"
#include "SimulatedDevice.h"
#include "StepFrames.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class KCVsSourceConfiguration;

class ProbeSession {
public:
    ProbeSession(const ProbeOptions& options, ProbeReport& report);
    // However the run ends, the source goes before its creators, the
    // library that holds its code and the card.
    ~ProbeSession();
    ProbeSession(const ProbeSession&) = delete;
    ProbeSession& operator=(const ProbeSession&) = delete;

    // The whole run. True when the card reported a failure: a call that
    // failed, an interface it withholds, a status other than OK, or a stream
    // that is not what the record asks for. Throws ProbeError when it cannot
    // run.
    bool Run();

private:
    // The stages, in the order Run takes them.
    void SetUpTheMachine();
    void ChooseTheDevice();
    void LoadThePlugin();
    void PutTheCardWhereTheHostLooks();
    void SetTheControls(ComPtr<IBaseFilter> device);
    void RunTheSteps();
    void TearDownAndCheck();

    // What the step read back: the record the plug-in keeps, and the rate the
    // card reported: GetFrameRate's where the card reported none, unless that
    // is the fixed rate of standard 2, which says nothing of the card's.
    struct ReadBack {
        KCVsVideoSettings kept;
        std::optional<double> cardRate;
    };

    void RunStep(const ProbeStep& step, std::size_t number, std::size_t count);
    void Build();
    void Destroy();
    void Discard();
    ReadBack ReadBackTheRecord(const ProbeStep& step, std::vector<DriverCall> applied);
    void ChooseTheCard(const ListedDevice& device);
    void Heading(const std::string& text);
    std::vector<DriverCall> Flush();
    void Note(const CardFindings& findings);

    // The creators are ours, as the map's holder; they go before the library.
    struct OwnedCreators {
        explicit OwnedCreators(KCVsFactorySource* owner) : factory(owner) {}
        ~OwnedCreators();
        OwnedCreators(const OwnedCreators&) = delete;
        OwnedCreators& operator=(const OwnedCreators&) = delete;
        KCVsFactorySource* factory;
    };

    const ProbeOptions& options_;
    ProbeReport& report_;
    Recorder recorder_;

    // Held for the run, in the order they are set up, and gone in the
    // reverse.
    std::optional<SimulatedDevice> simulated_; // no device named: the in-process card
    std::optional<SimulatedSystem> system_;    // a device picked by place or path
    std::optional<RegistryValues> registry_;
    std::optional<KeptReads> keptReads_;
    std::optional<HostCom> com_;
    std::optional<PluginLibrary> library_;
    std::optional<OwnedCreators> creators_;

    std::string plugin_; // the plug-in's path
    bool named_ = false; // a device named on the command line
    ChosenDevice chosen_;
    int typeCode_ = options_.typeCode;
    std::string cardFromDevice_; // the heading that says so
    bool traced_ = false;
    std::string resolved_;
    std::string stepName_;
    std::vector<std::string> namesRead_; // of the registry values the plug-in read
    std::optional<DWORD> gopTaken_;      // the GOP length the card last took
    of_internal::KCGenOfCreatorBase<KCVsSource>* creator_ = nullptr;

    HostGraph graph_;
    StepFrames frames_{options_, report_, [this] { return Flush(); },
                       [this](const CardFindings& findings) { Note(findings); }};
    std::unique_ptr<KCVsSource> product_;
    KCVsSourceConfiguration* configuration_ = nullptr;
    std::optional<InProcessDevice> stand_;
};
