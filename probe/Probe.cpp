#include "Probe.h"

#include "InputReaders.h"
#include "Interrupt.h"
#include "Listings.h"
#include "ProbeError.h"
#include "ProbeOptions.h"
#include "ProbeReport.h"
#include "ProbeSession.h"
#include "TextEncoding.h"
#include "TraceReading.h"
#include "TracingDevices.h"

#include <algorithm>

namespace {

// Whether the command line asks for JSON, read before it is parsed, so that a
// command line the probe refuses is answered in the form it asks for,
// wherever --format stands, in a later step too.
bool AsksForJson(const std::vector<std::string>& arguments)
{
    bool json = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string form;
        if (argument == "--format" && i + 1 < arguments.size()) {
            form = arguments[i + 1];
        } else if (argument.rfind("--format=", 0) == 0) {
            form = argument.substr(9);
        }
        // A form the probe does not know leaves the one asked for before.
        if (InputReaders::SameName(form, "json") || InputReaders::SameName(form, "text")) {
            json = InputReaders::SameName(form, "json");
        }
    }
    return json;
}

} // namespace

int RunProbe(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err)
{
    ProbeOptions options;
    try {
        options = ProbeOptions::Parse(arguments);
    } catch (const ProbeUsageError& e) {
        if (AsksForJson(arguments)) {
            out << ProbeReport(nullptr).Document(2, e.what()) << '\n';
        }
        err << "tamaro-probe: " << TextEncoding::OneLine(e.what()) << " (see --help)\n";
        return 2;
    }
    if (options.help) {
        if (options.format == ProbeOptions::Format::Json) {
            out << ProbeReport::Dump(nlohmann::ordered_json{{"usage", ProbeOptions::Usage()}, {"exitStatus", 0}})
                << '\n';
        } else {
            out << ProbeOptions::Usage();
        }
        return 0;
    }
    const bool json = options.format == ProbeOptions::Format::Json;
    ProbeReport report(json ? nullptr : &out);
    std::string error;
    int status = 0;
    try {
        if (options.version) {
            PrintVersion(options, out);
            return 0;
        }
        if (options.listDevices) {
            ListAll(options, out, err);
            return 0;
        }
        if (options.traceDevice) {
            TraceDevice(options, out);
            return 0;
        }
        if (options.untraceDevice) {
            UntraceDevice(options, out);
            return 0;
        }
        if (options.listFormats) {
            ListFormats(options, out);
            return 0;
        }
        if (options.properties) {
            ShowProperties(options, out);
            return 0;
        }
        const bool failed =
            options.readTrace.empty() ? ProbeSession(options, report).Run() : ReadTrace(options, report);
        status = failed ? 3 : 0;
        if (Interrupted()) {
            status = 4;
        }
    } catch (const std::exception& e) {
        error = e.what();
        status = 1;
    } catch (...) {
        error = "an internal error ended the run";
        status = 1;
    }
    // A log read back applied no record of the probe's.
    const auto applied = options.readTrace.empty()
                             ? static_cast<std::size_t>(std::count_if(options.steps.begin(), options.steps.end(),
                                                                      [](const ProbeStep& step) { return step.apply; }))
                             : std::size_t{0};
    report.End(status, error, applied);
    if (json) {
        out << report.Document(status, error) << '\n';
    }
    out.flush();
    for (const std::string& note : report.Notes()) {
        err << "note: " << TextEncoding::OneLine(note) << '\n';
    }
    if (!error.empty()) {
        err << "tamaro-probe: " << TextEncoding::OneLine(error) << '\n';
    }
    return status;
}
