#include "TraceReading.h"

#include "CardChecks.h"
#include "DriverCall.h"
#include "HostOperations.h"
#include "KCTamaFrameSizes.h"
#include "ProbeError.h"
#include "TextEncoding.h"
#include "WineSession.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

// One filter's calls, shown and checked as a run's operations are: the record
// the host applied as a heading, each failed call noted, and what the host
// read checked as the probe checks it, once for each record applied, as the
// probe checks GetFrameRate once a step (GetMicrosPerFrame reads the rate
// again).
void Show(const std::vector<DriverCall>& calls, ProbeReport& report, nlohmann::ordered_json& applied)
{
    const HostOperation* application = nullptr;
    std::set<std::string> said;
    const auto note = [&](const CardFindings& found, bool once) {
        for (const CardFinding& finding : found) {
            if (!once || said.insert(finding.note).second) {
                report.Note(finding.note, finding.failure);
            }
        }
    };
    const std::vector<HostOperation> operations = HostOperations(calls);
    for (const HostOperation& operation : operations) {
        if (operation.kind == HostOperation::Kind::Apply) {
            report.Heading("The host applied " + operation.record.Text());
            applied.push_back(operation.record.Json());
            application = &operation;
            said.clear();
        }
        report.Calls(operation.calls);
        note(CheckCalls(operation.calls), false);
        const DriverCall& first = operation.calls.front();
        if (operation.kind == HostOperation::Kind::Status) {
            note(CheckStatus(first.result == S_OK, operation.calls), true);
        } else if (operation.kind == HostOperation::Kind::Rate) {
            // What GetFrameRate gave the host: the fixed rate under standard
            // 2, else what its out-value held.
            const bool fixed = application && application->record.standard == 2;
            const double given = fixed       ? KCTamaFrameSizes::kStandard2Rate
                                 : first.out ? std::get<double>(*first.out)
                                             : -1.0;
            note(CheckRate(operation.calls, given, fixed), true);
            std::vector<DriverCall> since = application ? application->calls : std::vector<DriverCall>();
            since.push_back(first);
            note(CheckRateTaken(since), true);
        }
    }
}

// The calls of each process since its last heading: processes that trace at
// once write one log between them, told apart by their stamps.
class Sections {
public:
    Sections(ProbeReport& report, nlohmann::ordered_json& applied) : report_(report), applied_(applied) {}
    void Add(const std::string& process, DriverCall call) { Of(process).push_back(std::move(call)); }
    void Flush(const std::string& process)
    {
        std::vector<DriverCall>& calls = Of(process);
        Show(calls, report_, applied_);
        calls.clear();
    }
    void FlushAll()
    {
        for (auto& [process, calls] : sections_) {
            Show(calls, report_, applied_);
            calls.clear();
        }
    }

private:
    std::vector<DriverCall>& Of(const std::string& process)
    {
        const auto found = std::find_if(sections_.begin(), sections_.end(),
                                        [&](const auto& section) { return section.first == process; });
        return found != sections_.end() ? found->second
                                        : sections_.emplace_back(process, std::vector<DriverCall>()).second;
    }

    ProbeReport& report_;
    nlohmann::ordered_json& applied_;
    std::vector<std::pair<std::string, std::vector<DriverCall>>> sections_;
};

} // namespace

bool ReadTrace(const ProbeOptions& options, ProbeReport& report)
{
    const std::string& path = options.readTrace;
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
    if (!file) {
        const std::string why = WineSession::WhyNamesAreLost();
        throw ProbeError("cannot read the trace log " + TextEncoding::Quoted(path, TextEncoding::kShownBytes) +
                         (why.empty() ? "" : ": " + why));
    }
    report.Describe("log", path);
    return ReadTrace(file, report);
}

bool ReadTrace(std::istream& file, ProbeReport& report)
{
    nlohmann::ordered_json applied = nlohmann::ordered_json::array();
    Sections sections(report, applied);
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
        const std::string thread = line.substr(open + 2, close - open - 2);
        const std::string process = thread.substr(0, thread.find(':'));
        const std::string said = line.substr(close + 2);
        if (said.rfind("# ", 0) == 0) {
            sections.Flush(process);
            // The log is the tracer's, but a file is anyone's to write.
            report.Heading(TextEncoding::OneLine(stamp + ' ' + said.substr(2)));
        } else if (std::optional<DriverCall> call = DriverCall::Read(said)) {
            sections.Add(process, std::move(*call));
        } else {
            report.Note("line " + std::to_string(number) +
                        " is no call the probe knows: " + TextEncoding::Quoted(said, TextEncoding::kShownBytes));
        }
    }
    sections.FlushAll();
    report.Describe("applied", std::move(applied));
    return report.Failed();
}
