/*
 * Both calls end in ProbeError before the stream is touched, so nothing is ever written here.
 */
#include "TracingDevices.h"

#include "ProbeError.h"

void TraceDevice(const ProbeOptions&, std::ostream&)
{
    throw ProbeError("a tracing device is set up for the system device enumerator, which the Windows build has");
}

void UntraceDevice(const ProbeOptions& options, std::ostream& out) { TraceDevice(options, out); }
