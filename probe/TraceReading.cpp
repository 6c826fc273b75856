#include "TraceReading.h"

#include "CardChecks.h"
#include "DriverCall.h"
#include "HostOperations.h"
#include "Interrupt.h"
#include "KCTamaFrameSizes.h"
#include "ProbeError.h"
#include "TextEncoding.h"
#include "WineSession.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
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
    // A filter only asked for interfaces and let go is a lookup's, a program
    // asking what the device is, as the probe's listing and a host's do: an
    // interface the card has not got is its answer, not a failure, as the
    // plug-in's own queries are only in a run.
    const bool lookup = std::all_of(calls.begin(), calls.end(), [](const DriverCall& call) {
        return call.method == DriverMethod::QueryInterface || call.method == DriverMethod::Release;
    });
    for (const HostOperation& operation : operations) {
        if (operation.kind == HostOperation::Kind::Apply) {
            report.Heading("The host applied " + operation.record.Text());
            applied.push_back(operation.record.Json());
            application = &operation;
            said.clear();
        }
        report.Calls(operation.calls);
        std::vector<DriverCall> checked;
        std::copy_if(operation.calls.begin(), operation.calls.end(), std::back_inserter(checked),
                     [&](const DriverCall& call) {
                         return !lookup || call.method != DriverMethod::QueryInterface || call.result != E_NOINTERFACE;
                     });
        note(CheckCalls(checked), false);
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
        // A process not seen before gets an empty section here.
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
    // Finds the section of a process or adds one at the end, so FlushAll goes through them in
    // order of first appearance. Adding can move the vector's elements, so a returned reference
    // holds only until the next new process.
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

namespace {

// A line, without the carriage return a Windows log ends it with.
bool NextLine(std::istream& file, std::string& line)
{
    if (!std::getline(file, line)) {
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return true;
}

// The file's lines as they come, read on a thread of their own, so that
// Ctrl-C ends the reading of a pipe that has not ended at once: what came
// until then is read. A reader still waiting then is left to the process.
std::vector<std::string> LinesUntilInterrupted(std::unique_ptr<std::istream> file)
{
    struct Shared {
        std::mutex lock; // guards lines and ended
        std::condition_variable more;
        std::vector<std::string> lines;
        bool ended = false;
        std::unique_ptr<std::istream> file;
    };
    auto shared = std::make_shared<Shared>();
    shared->file = std::move(file);
    std::thread reader([shared] {
        for (std::string line; NextLine(*shared->file, line);) {
            const std::lock_guard<std::mutex> held(shared->lock);
            shared->lines.push_back(std::move(line));
        }
        const std::lock_guard<std::mutex> held(shared->lock);
        shared->ended = true;
        shared->more.notify_all();
    });
    std::unique_lock<std::mutex> held(shared->lock);
    while (!shared->ended && !Interrupted()) {
        shared->more.wait_for(held, std::chrono::milliseconds(20));
    }
    std::vector<std::string> lines = std::move(shared->lines);
    const bool ended = shared->ended;
    held.unlock();
    if (ended) {
        reader.join();
    } else {
        reader.detach();
    }
    return lines;
}

} // namespace

bool ReadTrace(const ProbeOptions& options, ProbeReport& report)
{
    const std::string& path = options.readTrace;
    auto file = std::make_unique<std::ifstream>(std::filesystem::u8path(path), std::ios::binary);
    if (!*file) {
        const std::string why = WineSession::WhyNamesAreLost();
        throw ProbeError("cannot read the trace log " + TextEncoding::QuotedPath(path) +
                         (why.empty() ? "" : ": " + why));
    }
    report.Describe("log", path);
    const std::vector<std::string> lines = LinesUntilInterrupted(std::move(file));
    try {
        return ReadTraceLines(lines, report);
    } catch (const ProbeError& refused) {
        throw ProbeError(TextEncoding::QuotedPath(path) + ": " + refused.what());
    }
}

bool ReadTrace(std::istream& file, ProbeReport& report)
{
    std::vector<std::string> lines;
    for (std::string line; NextLine(file, line);) {
        lines.push_back(std::move(line));
    }
    return ReadTraceLines(lines, report);
}

namespace {

// Where a line's stamp ends, "2026-12-25 06:40:01.123 [1234:5678] ", if it
// has one: the mark of a trace log's line.
std::optional<std::pair<std::size_t, std::size_t>> Stamp(const std::string& line)
{
    const std::size_t open = line.find(" [");
    const std::size_t close = line.find("] ", open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos) {
        return std::nullopt;
    }
    return std::make_pair(open, close);
}

} // namespace

bool ReadTraceLines(const std::vector<std::string>& lines, ProbeReport& report)
{
    // A file of other lines alone is no log whose card reported nothing.
    if (std::none_of(lines.begin(), lines.end(), [](const std::string& line) { return Stamp(line).has_value(); })) {
        throw ProbeError(std::string(lines.empty() ? "the file is empty" : "no line of the file is a trace log's") +
                         ", where a tracing device's log holds a line for each filter made and each call on it, "
                         "each beginning with its stamp, as \"2026-12-25 06:40:01.123 [1234:5678] \"");
    }
    nlohmann::ordered_json applied = nlohmann::ordered_json::array();
    Sections sections(report, applied);
    std::size_t number = 0;
    for (const std::string& line : lines) {
        ++number;
        // "2026-12-25 06:40:01.123 [1234:5678] control.SetStandard(0, 0)"
        const std::optional<std::pair<std::size_t, std::size_t>> stamped = Stamp(line);
        if (!stamped) {
            report.Note("line " + std::to_string(number) +
                        " is no line of a trace log: " + TextEncoding::Quoted(line, TextEncoding::kShownBytes));
            continue;
        }
        const auto [open, close] = *stamped;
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
