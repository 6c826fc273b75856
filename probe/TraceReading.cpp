#include "TraceReading.h"

#include "CardChecks.h"
#include "DriverCall.h"
#include "ProbeError.h"
#include "TextEncoding.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The calls since the last heading, shown and checked as one operation's.
class Pending {
public:
    explicit Pending(ProbeReport& report) : report_(report) {}
    void Add(DriverCall call) { calls_.push_back(std::move(call)); }
    void Flush()
    {
        if (calls_.empty()) {
            return;
        }
        report_.Calls(calls_);
        for (const CardFinding& finding : CheckCalls(calls_)) {
            report_.Note(finding.note, finding.failure);
        }
        calls_.clear();
    }

private:
    ProbeReport& report_;
    std::vector<DriverCall> calls_;
};

} // namespace

bool ReadTrace(const ProbeOptions& options, ProbeReport& report)
{
    const std::string& path = options.readTrace;
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
    if (!file) {
        throw ProbeError("cannot read the trace log " + TextEncoding::Quoted(path, TextEncoding::kShownBytes));
    }
    report.Describe("log", path);
    Pending pending(report);
    std::size_t number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // "2026-12-25 06:40:01.123 [1234:5678] control.SetStandard(0, 0)"
        const std::size_t open = line.find(" [");
        const std::size_t close = line.find("] ", open == std::string::npos ? 0 : open);
        if (open == std::string::npos || close == std::string::npos) {
            report.Note("line " + std::to_string(number) +
                        " is no line of a trace log: " + TextEncoding::Quoted(line, TextEncoding::kShownBytes));
            continue;
        }
        const std::string stamp = line.substr(0, close + 1);
        const std::string said = line.substr(close + 2);
        if (said.rfind("# ", 0) == 0) {
            pending.Flush();
            report.Heading(stamp + ' ' + said.substr(2));
        } else if (std::optional<DriverCall> call = DriverCall::Read(said)) {
            pending.Add(std::move(*call));
        } else {
            report.Note("line " + std::to_string(number) +
                        " is no call the probe knows: " + TextEncoding::Quoted(said, TextEncoding::kShownBytes));
        }
    }
    pending.Flush();
    return report.Failed();
}
