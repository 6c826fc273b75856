// A simulated card in the host's lookup, for a run or a listing.
#pragma once

#include "DeviceList.h"
#include "KCTamaCardKinds.h"
#include "KCVsCaptureDevices.h"
#include "SimSettings.h"
#include "SimulatedCard.h"

#include <string>

// A simulated card in the host's lookup for the run, answering as the
// options say. The Tamaro card's has no encoder, as the registered one has
// none.
struct SimulatedDevice {
    SimulatedDevice(int typeCode, const SimSettings& settings) : name(SimulatedName(typeCode))
    {
        if (!KCTamaCardOf(typeCode)->encoder) {
            card.Withhold(DriverInterface::Encoder);
        }
        settings.ApplyTo(card);
        KCVsCaptureDevices::Register(name, card.Filter());
    }
    ~SimulatedDevice() { KCVsCaptureDevices::Unregister(name); }

    SimulatedCard card;
    std::string name;
};

#ifdef _WIN32
// The system's devices are its own, listed and picked from through the
// system device enumerator.
struct SimulatedSystem {
    explicit SimulatedSystem(const SimSettings&) {}
};
#else
// Without a system device enumerator, the two simulated cards are the devices
// a listing shows and a run picks from, answering as the settings say.
struct SimulatedSystem {
    explicit SimulatedSystem(const SimSettings& settings)
        : tamaro(kTamaroCard.typeCode, settings), davuvuri(kDavuvuriCard.typeCode, settings)
    {
    }
    SimulatedDevice tamaro;
    SimulatedDevice davuvuri;
};
#endif
