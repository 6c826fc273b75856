#include "StepFrames.h"

// Without DirectShow a card has no capture pin to ask: the run's steps show
// the driver's calls and answers alone.
struct StepFrames::Impl {};

// By value as declared, for Windows' to keep. NOLINTNEXTLINE(performance-unnecessary-value-param)
StepFrames::StepFrames(const ProbeOptions&, ProbeReport&, std::function<std::vector<DriverCall>()>,
                       std::function<void(const CardFindings&)>) // NOLINT(performance-unnecessary-value-param)
{
}

StepFrames::~StepFrames() = default;

void StepFrames::After(IBaseFilter*, IGraphBuilder*, const std::string&, int, const KCVsVideoSettings&,
                       std::optional<double>, std::optional<DWORD>, std::size_t)
{
}

void StepFrames::Disconnect() {}
