// A tracing device's log read back and shown as the probe shows a run: each
// filter's heading with its time, process and thread, the calls in the
// probe's own words, and the notes and checks of a run on them.
#pragma once

#include "ProbeOptions.h"
#include "ProbeReport.h"

#include <istream>
#include <string>
#include <vector>

// True when the calls show a failure. Throws ProbeError when the file cannot
// be read or holds no line of a log. Ctrl-C ends the reading of a file that
// has not ended, a pipe's, at once, and what came until then is read.
bool ReadTrace(const ProbeOptions& options, ProbeReport& report);
// The same of a log's text, whatever it holds.
bool ReadTrace(std::istream& log, ProbeReport& report);
// The same of its lines.
bool ReadTraceLines(const std::vector<std::string>& lines, ProbeReport& report);
