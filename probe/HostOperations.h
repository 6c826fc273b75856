// What a host did to a card through the plug-in, told from the card's calls
// alone, as a tracing device's log holds them: the record it applied, its
// status and rate reads. The plug-in makes each of its operations in an
// order of its own (ApplyFormat after SetFrameSize, the rate doubled in
// between), and the cards' frame sizes (KCTamaFrameSizes.h) tell which codes
// a SetFrameSize came from.
#pragma once

#include "DriverCall.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

// A record as far as its calls tell it.
struct AppliedRecord {
    // Of a code the plug-in does not act on, which it sends as it sends one
    // of 0 to 3 or as a size of its own.
    static constexpr int kOtherCode = -1;

    std::optional<int> standard;    // 1 or 2; nothing for another code, which sends no second SetStandard
    std::vector<int> frameSizes;    // the codes whose SetFrameSize the card got, kOtherCode among them
    std::optional<bool> compressed; // nothing on the Tamaro card, which is sent RGB32 either way
    std::string deviceString;       // the three parameters sent, as the plug-in read the text; "" for none

    // "standard 1, frameSize 0 or one outside 0 to 3, compressed false, deviceString \"\""
    std::string Text() const;
    // The fields; null where the calls do not tell one, the lowest code 0 to
    // 3 as the frame size.
    nlohmann::ordered_json Json() const;
};

struct HostOperation {
    enum class Kind {
        Apply,  // SetVideoSettings: SetStandard(0, 0) and what follows it
        Status, // IsDeviceOk: GetStatus
        Rate,   // GetFrameRate or GetMicrosPerFrame: GetRate
        Other,  // the interfaces asked for and let go, and the parameters read
    };
    Kind kind = Kind::Other;
    std::vector<DriverCall> calls;
    AppliedRecord record; // of an Apply
};

// One filter's calls in operations, in their order; calls of another order
// than the plug-in's are Other.
std::vector<HostOperation> HostOperations(const std::vector<DriverCall>& calls);
