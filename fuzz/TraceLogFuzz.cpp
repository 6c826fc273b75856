#include "FuzzInput.h"
#include "FuzzTargets.h"

#include "ProbeError.h"
#include "ProbeReport.h"
#include "TraceReading.h"
#include "Utf8.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>

// The bytes as a tracing device's log, which any program can write: its
// reading keeps to whole printable lines, says each note on one line, and
// makes a JSON document of them; bytes with no line of a log are refused in
// one line.
void FuzzTraceLogs(const std::uint8_t* data, std::size_t size)
{
    std::istringstream log(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    ProbeReport report(&out);
    bool failed = false;
    try {
        failed = ReadTrace(log, report);
    } catch (const ProbeError& refused) {
        // A file with no line of a log is said to be so, on one line.
        FUZZ_CHECK(IsUtf8(refused.what()) && std::string(refused.what()).find('\n') == std::string::npos,
                   refused.what());
        return;
    }
    FUZZ_CHECK(failed == report.Failed(), "the result is not the report's");
    FUZZ_CHECK(IsUtf8(out.str()), "the text is not UTF-8");
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        for (const char c : line) {
            FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, line);
        }
    }
    for (const std::string& note : report.Notes()) {
        FUZZ_CHECK(IsUtf8(note) && note.find('\n') == std::string::npos, note);
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(report.Document(failed ? 3 : 0, ""));
    } catch (const nlohmann::json::exception& e) {
        FUZZ_CHECK(false, e.what());
    }
    FUZZ_CHECK(document.at("applied").is_array(), "no records applied");
}
