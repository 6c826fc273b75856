#include "ProbeOptions.h"

#include "KCTamaEncoderRegistry.h"
#include "ProbeError.h"
#include "SimTrace.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>

namespace {

[[noreturn]] void Refuse(const std::string& problem) { throw ProbeUsageError(problem); }

long long Integer(const std::string& option, const std::string& text, long long lowest, long long highest)
{
    const int base = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? 16 : 10;
    const char* digits = text.c_str() + (base == 16 ? 2 : 0);
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(digits, &end, base);
    if (text.empty() || *digits == '\0' || *end != '\0' || errno == ERANGE || (base == 16 && *digits == '-')) {
        Refuse(option + ": \"" + text + "\" is not a number");
    }
    if (value < lowest || value > highest) {
        Refuse(option + ": " + text + " is out of range (" + std::to_string(lowest) + " to " + std::to_string(highest) +
               ")");
    }
    return value;
}

int Int32(const std::string& option, const std::string& text)
{
    return static_cast<int>(Integer(option, text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// An HRESULT in decimal, signed or not, in 0x hex, or by name (E_FAIL).
HRESULT Result(const std::string& option, const std::string& text)
{
    if (const auto named = SimTrace::Named(text)) {
        return *named;
    }
    const long long value = Integer(option, text, std::numeric_limits<int>::min(), 0xFFFFFFFFLL);
    return static_cast<HRESULT>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

double Real(const std::string& option, const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') {
        Refuse(option + ": \"" + text + "\" is not a number");
    }
    if (!std::isfinite(value)) {
        Refuse(option + ": " + text + " is not a finite number");
    }
    return value;
}

SimMethod Method(const std::string& option, const std::string& name)
{
    const auto method = SimMethodNamed(name);
    if (!method) {
        std::string known;
        for (std::size_t i = 0; i < kSimMethodCount; ++i) {
            known += std::string(known.empty() ? "" : ", ") + SimMethodName(static_cast<SimMethod>(i));
        }
        Refuse(option + ": no driver method \"" + name + "\"; one of " + known);
    }
    return *method;
}

} // namespace

const char* ProbeOptions::Usage()
{
    return "Usage: tamaro-probe [options]\n"
           "Loads the Tamaro plug-in as a host does, builds a source for a card, applies a\n"
           "settings record and reads it back, showing every call that reaches the card.\n"
           "\n"
           "  --plugin PATH            the plug-in library (default: the one beside the probe)\n"
           "  --card tamaro|davuvuri   the card, or its type code 3 or 4 (default: davuvuri)\n"
           "  --device NAME            the capture device, found by its friendly name as the host\n"
           "                           finds it (default: the simulated card)\n"
           "  --device @N              the N-th device --list-devices lists\n"
           "  --device-path PATH       the device with that path (of two with the same name)\n"
           "  --list-devices           list the video capture devices and the cards they fit\n"
           "  --card-record            for the simulated card: its own record of the calls, without\n"
           "                           the values they returned, instead of the stand-in's trace\n"
           "  --trace                  show every call that reaches the device, through a recording\n"
           "                           stand-in for its filter (always on for the simulated cards,\n"
           "                           registered or not)\n"
           "  --standard N             the record's video standard (default: 1)\n"
           "  --frame-size N           the record's frame size code (default: 0)\n"
           "  --compressed             the record asks for MPEG-4 output\n"
           "  --device-string TEXT     the record's device string (default: empty)\n"
           "  --no-apply               read the card back without applying a record\n"
           "  --registry NAME=VALUE    set GopSize or VideoQuality for the encoder (not on Windows)\n"
           "\n"
           "The simulated card:\n"
           "  --sim-status HR          the status GetStatus reports (default: 0)\n"
           "  --sim-rate R             the frame rate GetRate reports (default: 29.97)\n"
           "  --sim-params A,B,C       the three device parameters (default: 0,0,0)\n"
           "  --sim-fail METHOD[=HR]   METHOD answers HR (default: E_FAIL, 0x80004005)\n"
           "  --sim-silent METHOD      METHOD writes no out-value\n"
           "  --sim-without control|encoder   the filter does not offer that interface\n"
           "Results are in decimal, in 0x hex, or by name (S_FALSE, E_FAIL, E_NOTIMPL,\n"
           "E_NOINTERFACE, E_POINTER, E_INVALIDARG, ...); --sim-fail, --sim-silent and --sim-without\n"
           "may be given more than once.\n"
           "\n"
           "Exit status: 0 when every driver call succeeded and the card reports OK; 3 when\n"
           "the run went through but the card reported a failure (a failed call, an\n"
           "interface its filter withholds, a status other than OK); 1 when it could not\n"
           "run (the plug-in, the device); 2 for a command line it cannot act on.\n";
}

ProbeOptions ProbeOptions::Parse(const std::vector<std::string>& arguments)
{
    ProbeOptions options;
    using Action = std::function<void(const std::string&)>;
    const std::map<std::string, Action> withValue = {
        {"--plugin", [&](const std::string& v) { options.plugin = v; }},
        {"--card",
         [&](const std::string& v) {
             if (v == "tamaro" || v == "3") {
                 options.typeCode = 3;
             } else if (v == "davuvuri" || v == "4") {
                 options.typeCode = 4;
             } else {
                 Refuse("--card: no card \"" + v + "\"; tamaro (3) or davuvuri (4)");
             }
         }},
        {"--device",
         [&](const std::string& v) {
             if (v.size() > 1 && v[0] == '@' && v.find_first_not_of("0123456789", 1) == std::string::npos) {
                 options.deviceIndex = static_cast<std::size_t>(Integer("--device", v.substr(1), 0, 1 << 20));
             } else {
                 options.device = v;
             }
         }},
        {"--device-path", [&](const std::string& v) { options.devicePath = v; }},
        {"--standard", [&](const std::string& v) { options.record.standard = Int32("--standard", v); }},
        {"--frame-size", [&](const std::string& v) { options.record.frameSize = Int32("--frame-size", v); }},
        {"--device-string", [&](const std::string& v) { options.record.deviceString = v; }},
        {"--sim-status",
         [&](const std::string& v) { options.results.emplace_back(SimMethod::GetStatus, Result("--sim-status", v)); }},
        {"--sim-rate", [&](const std::string& v) { options.rate = Real("--sim-rate", v); }},
        {"--sim-params",
         [&](const std::string& v) {
             std::size_t start = 0;
             for (int i = 0; i < 3; ++i) {
                 const std::size_t comma = v.find(',', start);
                 if ((i < 2) == (comma == std::string::npos)) {
                     Refuse("--sim-params: \"" + v + "\" is not three numbers A,B,C");
                 }
                 options.params[i] = Int32("--sim-params", v.substr(start, comma - start));
                 start = comma + 1;
             }
         }},
        {"--sim-fail",
         [&](const std::string& v) {
             const std::size_t equals = v.find('=');
             const SimMethod method = Method("--sim-fail", v.substr(0, equals));
             const HRESULT result = equals == std::string::npos ? E_FAIL : Result("--sim-fail", v.substr(equals + 1));
             options.results.emplace_back(method, result);
         }},
        {"--sim-silent",
         [&](const std::string& v) {
             const SimMethod method = Method("--sim-silent", v);
             switch (method) {
             case SimMethod::QueryInterface:
             case SimMethod::GetRate:
             case SimMethod::GetParam1:
             case SimMethod::GetParam2:
             case SimMethod::GetParam3:
                 options.silent.push_back(method);
                 break;
             default:
                 Refuse("--sim-silent: " + v +
                        " writes no value; one of QueryInterface, GetRate, GetParam1, GetParam2, GetParam3");
             }
         }},
        {"--sim-without",
         [&](const std::string& v) {
             if (v == "control") {
                 options.withheld.push_back(SimInterface::Control);
             } else if (v == "encoder") {
                 options.withheld.push_back(SimInterface::Encoder);
             } else {
                 Refuse("--sim-without: no interface \"" + v + "\"; control or encoder");
             }
         }},
        {"--registry",
         [&](const std::string& v) {
#ifdef _WIN32
             Refuse("--registry: on Windows the plug-in reads the real registry; set the value with "
                    "reg add \"HKLM\\" +
                    KCTamaEncoderRegistry::Key() + "\" /v " + v.substr(0, v.find('=')) +
                    " /t REG_DWORD /d VALUE /f /reg:32");
#else
             const std::size_t equals = v.find('=');
             const std::string name = v.substr(0, equals);
             if (name != KCTamaEncoderRegistry::kGopSize && name != KCTamaEncoderRegistry::kQuality) {
                 Refuse("--registry: the plug-in reads GopSize and VideoQuality, not \"" + name + "\"");
             }
             if (equals == std::string::npos) {
                 Refuse("--registry: " + v + " has no value; NAME=VALUE");
             }
             options.registry.emplace_back(
                 name, static_cast<DWORD>(Integer("--registry", v.substr(equals + 1), 0, 0xFFFFFFFFLL)));
#endif
         }},
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--compressed") {
            options.record.compressed = true;
        } else if (argument == "--no-apply") {
            options.apply = false;
        } else if (argument == "--trace") {
            options.trace = true;
        } else if (argument == "--card-record") {
            options.cardRecord = true;
        } else if (argument == "--list-devices") {
            options.listDevices = true;
        } else if (const auto found = withValue.find(argument); found != withValue.end()) {
            if (i + 1 == arguments.size()) {
                Refuse(argument + " needs a value");
            }
            found->second(arguments[++i]);
        } else {
            Refuse("unknown option \"" + argument + "\"");
        }
    }
    if ((options.device ? 1 : 0) + (options.deviceIndex ? 1 : 0) + (options.devicePath ? 1 : 0) > 1) {
        Refuse("--device and --device-path name one device; give one of them");
    }
    return options;
}
