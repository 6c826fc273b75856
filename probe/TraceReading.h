// A tracing device's log read back and shown as the probe shows a run: each
// filter's heading with its time, process and thread, the calls in the
// probe's own words, and the notes and checks of a run on them.
#pragma once

#include "ProbeOptions.h"
#include "ProbeReport.h"

#include <istream>

// True when the calls show a failure. Throws ProbeError when the file cannot
// be read.
bool ReadTrace(const ProbeOptions& options, ProbeReport& report);
// The same of a log's text, whatever it holds.
bool ReadTrace(std::istream& log, ProbeReport& report);
