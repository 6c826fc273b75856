#pragma once

#include "KCVsCaptureDevices.h"
#include "SimulatedCard.h"

#include <string>

// A simulated card that sources find under its name for as long as it lives.
// The registration holds one reference; References() beyond that are the
// code under test's.
struct RegisteredCard {
    explicit RegisteredCard(std::string deviceName = "Tamaro Card 1") : name(std::move(deviceName))
    {
        KCVsCaptureDevices::Register(name, card.Filter());
    }
    ~RegisteredCard() { KCVsCaptureDevices::Unregister(name); }
    RegisteredCard(const RegisteredCard&) = delete;
    RegisteredCard& operator=(const RegisteredCard&) = delete;

    // References held by others than the registration.
    ULONG Outstanding() const { return card.References() - 1; }

    SimulatedCard card;
    std::string name;
};
