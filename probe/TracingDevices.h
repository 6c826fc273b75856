// Tracing devices, set up and removed through TamaroTrace.dll beside the
// probe (TracingDevicesWin32.cpp); natively the options are refused before
// anything runs (TracingDevicesPosix.cpp). Each writes what it did, as text
// or as a JSON document, and throws ProbeError for what it could not do.
#pragma once

#include "ProbeOptions.h"

#include <ostream>

void TraceDevice(const ProbeOptions& options, std::ostream& out);
void UntraceDevice(const ProbeOptions& options, std::ostream& out);
