#include "FuzzInput.h"
#include "FuzzTargets.h"

#include "Probe.h"
#include "Utf8.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

namespace {

// One run, and what every run promises: a status the help names, printable
// output, one-line messages, and where a document was written, valid JSON
// that holds the status.
int Run(const std::vector<std::string>& arguments)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunProbe(arguments, out, err);
    FUZZ_CHECK(status >= 0 && status <= 3, std::to_string(status));
    FUZZ_CHECK(IsUtf8(out.str()), "standard output is not UTF-8");
    FUZZ_CHECK(IsUtf8(err.str()), "standard error is not UTF-8");
    std::istringstream lines(err.str());
    int messages = 0;
    for (std::string line; std::getline(lines, line);) {
        FUZZ_CHECK(line.rfind("note: ", 0) == 0 || line.rfind("tamaro-probe: ", 0) == 0, line);
        messages += line.rfind("tamaro-probe: ", 0) == 0 ? 1 : 0;
        for (const char c : line) {
            FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, line);
        }
    }
    FUZZ_CHECK(messages <= 1, err.str());
    if (!out.str().empty() && out.str().front() == '{') {
        nlohmann::json document;
        try {
            document = nlohmann::json::parse(out.str());
        } catch (const nlohmann::json::exception& e) {
            FUZZ_CHECK(false, e.what());
        }
        FUZZ_CHECK(document.value("exitStatus", -1) == status, out.str());
    }
    return status;
}

} // namespace

// The bytes as a command line, its arguments separated by NUL bytes. The
// plug-in is always the one beside the program: another file is not the
// probe's to load here.
void FuzzProbeArguments(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments;
    std::string argument;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            if (argument.rfind("--plugin", 0) != 0) {
                arguments.push_back(argument);
            }
            argument.clear();
        } else {
            argument += static_cast<char>(data[i]);
        }
    }
    const int text = Run(arguments);
    // And the same asked for as one JSON document, which it then must be.
    arguments.insert(arguments.begin(), {"--format", "json"});
    const int json = Run(arguments);
    FUZZ_CHECK(json == text, std::to_string(json) + " in JSON, " + std::to_string(text) + " in text");
}
