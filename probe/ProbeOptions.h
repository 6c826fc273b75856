#pragma once

#include "KCVsVideoSettings.h"
#include "SimulatedCard.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// A command line the probe cannot act on; the message says what is wrong.
class ProbeUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the probe is asked to do, as read from its command line.
struct ProbeOptions {
    std::string plugin; // empty: the plug-in beside the probe
    int typeCode = 4;
    std::optional<std::string> device; // empty: the simulated card of the chosen kind
    KCVsVideoSettings record;
    bool apply = true;
    bool help = false;

    // The simulated card.
    double rate = 29.97;
    int params[3] = {0, 0, 0};
    std::vector<std::pair<SimMethod, HRESULT>> results;
    std::vector<SimMethod> silent;
    std::vector<SimInterface> withheld;

    // Registry values to write before the source is built.
    std::vector<std::pair<std::string, DWORD>> registry;

    // Throws ProbeUsageError.
    static ProbeOptions Parse(const std::vector<std::string>& arguments);
    static const char* Usage();
};
