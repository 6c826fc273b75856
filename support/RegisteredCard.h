#pragma once

#include "KCVsCaptureDevices.h"
#include "Recorder.h"
#include "SimulatedCard.h"

#include <string>
#include <vector>

// A simulated card that sources find under its name for as long as it lives,
// reached through the recorder's stand-in, which keeps what it is asked. The
// registration holds one reference; References() beyond that are the code
// under test's.
struct RegisteredCard {
    explicit RegisteredCard(std::string deviceName = "Tamaro Card 1") : name(std::move(deviceName))
    {
        const ComPtr<IBaseFilter> filter = recorder.StandIn(card.Filter());
        standIn = filter.Get();
        KCVsCaptureDevices::Register(name, standIn);
    }
    ~RegisteredCard() { KCVsCaptureDevices::Unregister(name); }
    RegisteredCard(const RegisteredCard&) = delete;
    RegisteredCard& operator=(const RegisteredCard&) = delete;

    // References held by others than the registration.
    ULONG Outstanding() const { return card.References() - 1; }
    // What reached the card since the recorder was last cleared, a line a call.
    std::vector<std::string> Calls() const { return CallLines(recorder.Calls()); }

    SimulatedCard card;
    Recorder recorder;
    std::string name;
    IBaseFilter* standIn = nullptr; // what sources find under the name; borrowed
};
