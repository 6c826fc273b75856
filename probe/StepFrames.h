// What the card's capture pin carries and delivers after each step of a run:
// its format, a stream of its frames and a picture of the first, each held to
// what the plug-in's record and the card's reported rate promise the host.
// The Windows build asks the pin through DirectShow (StepFramesWin32.cpp);
// the native build has no capture pin, so a step there shows none of it.
#pragma once

#include "CardChecks.h"
#include "ProbeOptions.h"
#include "ProbeReport.h"
#include "Recorder.h"

#include <functional>
#include <memory>
#include <vector>

#include <strmif.h>

class StepFrames {
public:
    // What the card does meanwhile goes out through flush, which gives the
    // calls since the last look; what the checks find, through note.
    StepFrames(const ProbeOptions& options, ProbeReport& report, std::function<std::vector<DriverCall>()> flush,
               std::function<void(const CardFindings&)> note);
    ~StepFrames();
    StepFrames(const StepFrames&) = delete;
    StepFrames& operator=(const StepFrames&) = delete;

    // After a step, on the source's filter in its graph, of the device of
    // that name: the record the plug-in keeps, the rate the card reported
    // and the GOP length it took, where the run knows them; step is the
    // step's number in a run of several, else 0.
    void After(IBaseFilter* filter, IGraphBuilder* graph, const std::string& device, int typeCode,
               const KCVsVideoSettings& kept, std::optional<double> cardRate, std::optional<DWORD> gopTaken,
               std::size_t step);
    // The capture pin's connection goes, before the source and its graph.
    void Disconnect();

private:
    struct Impl; // each platform's
    std::unique_ptr<Impl> impl_;
};
