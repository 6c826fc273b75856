#pragma once

#include "KCTamaCardKinds.h"
#include "KCVsVideoSettings.h"
#include "SimSettings.h"

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// One step of a run: the record it applies, or only a reading back.
struct ProbeStep {
    KCVsVideoSettings record; // the step before's, changed by this step's options
    bool apply = true;
    bool recreate = false; // the source destroyed and built anew from the creator first
};

// What the probe is asked to do, as read from its command line.
struct ProbeOptions {
    enum class Format { Text, Json };

    std::string plugin; // empty: the plug-in beside the probe
    int typeCode = kDavuvuriCard.typeCode;
    bool cardGiven = false;                 // --card; else a device's interfaces decide
    std::optional<std::string> device;      // empty: the simulated card of the chosen kind
    std::optional<std::size_t> deviceIndex; // --device @N: the N-th of --list-devices
    std::optional<std::string> devicePath;  // --device-path: the one with that path
    bool listDevices = false;
    std::optional<std::string> traceDevice;   // --trace-device: set up a tracing device for it
    std::string traceAs;                      // the tracing device's name; empty: "NAME (traced)"
    std::optional<std::string> untraceDevice; // --untrace-device: remove the tracing device of it
    std::string readTrace;                    // a tracing device's log to show; empty: none
    std::vector<ProbeStep> steps{1};          // one at least; "--then" starts the next
    bool trace = false;                       // through the recorder's stand-in, for any device
    Format format = Format::Text;
    double stream = 0;        // seconds of capture after each step; 0: none
    bool listFormats = false; // the capture pin's formats of the device, or of each listed
    // --control NAME=VALUE, in order: the device's picture controls to set
    // before the first step.
    std::vector<std::pair<std::string, long>> controls;
    bool properties = false; // the device's property pages, opened as capture programs open them
    std::string snapshot;    // a PNG of the first frame of each step; empty: none
    double preview = 0;      // seconds of a preview window after each step; 0: none
    bool help = false;
    bool version = false;

    // How the in-process simulated card answers.
    SimSettings sim;

    // Registry values to write before the source is built.
    std::vector<std::pair<std::string, DWORD>> registry;

    // Throws ProbeUsageError (ProbeError.h).
    static ProbeOptions Parse(const std::vector<std::string>& arguments);
    static std::string Usage();
};
