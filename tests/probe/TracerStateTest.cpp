// The tracer on a PC whose devices are not its own: random sequences of
// --trace-device and --untrace-device, by name and by path, with --trace-as
// names that clash with a device's (the same, in another case, the traced
// device's own), in other scripts, and with backslashes. A model says what
// each step must do; after every step each device the tracer did not make is
// listed and can be made as before, and the tracing devices listed are the
// model's; after the last, the registry's video capture devices and the
// tracer's keys are as they were. It runs in a Wine prefix of its own.
// TAMA_TRACER_SEED and TAMA_TRACER_STEPS set the seed and the number of
// steps; a failure prints the seed and the steps up to it.
#include "DeviceList.h"
#include "Probe.h"
#include "RegisteredServer.h"
#include "TextEncoding.h"
#include "VideoInputDevices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the registry holds below a key: each key's path, and its values.
using Tree = std::map<std::wstring, std::vector<std::pair<std::wstring, std::vector<BYTE>>>>;

void Read(HKEY root, const std::wstring& path, Tree& tree)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return;
    }
    auto& values = tree[path];
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD length = 16384;
        BYTE data[65536];
        DWORD size = sizeof data;
        DWORD type = 0;
        if (RegEnumValueW(key, i, name, &length, nullptr, &type, data, &size) != ERROR_SUCCESS) {
            break;
        }
        std::vector<BYTE> typed(data, data + size);
        typed.push_back(static_cast<BYTE>(type));
        values.emplace_back(std::wstring(name, length), std::move(typed));
    }
    std::vector<std::wstring> subkeys;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        subkeys.emplace_back(name, length);
    }
    RegCloseKey(key);
    for (const std::wstring& subkey : subkeys) {
        Read(root, path + L"\\" + subkey, tree);
    }
}

// The video capture category's devices, the tracer's index, and every class
// that carries the tracer's mark.
Tree Registry()
{
    Tree tree;
    Read(HKEY_CLASSES_ROOT, L"CLSID\\{860BB310-5D01-11D0-BD3B-00A0C911CE86}", tree);
    Read(HKEY_LOCAL_MACHINE, L"Software\\Tamaro Trace", tree);
    HKEY classes = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &classes) == ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            wchar_t name[256];
            DWORD length = 256;
            if (RegEnumKeyExW(classes, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
                break;
            }
            const std::wstring key = L"CLSID\\" + std::wstring(name, length);
            if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"TracedDevice", RRF_RT_ANY, nullptr, nullptr, nullptr) ==
                ERROR_SUCCESS) {
                Read(HKEY_CLASSES_ROOT, key, tree);
            }
        }
        RegCloseKey(classes);
    }
    return tree;
}

bool SameName(const std::string& a, const std::string& b)
{
    return SameDeviceName(TextEncoding::Wide(a), TextEncoding::Wide(b));
}

struct Device {
    std::string name;
    std::string path;
};

// A tracing device the model expects: whom it traces, and its name.
struct Traced {
    Device device;
    std::string listedAs;
};

class TracerStateTest : public RegisteredServerTest {};

TEST_F(TracerStateTest, NoSequenceOfStepsLosesOrDamagesAnotherDevice)
{
    const char* seedText = std::getenv("TAMA_TRACER_SEED");
    const char* stepsText = std::getenv("TAMA_TRACER_STEPS");
    const auto seed =
        seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10))
                 : static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7FFFFFFF);
    const int steps = stepsText ? std::atoi(stepsText) : 300;
    std::mt19937 random(seed);
    std::ostringstream history;
    history << "TAMA_TRACER_SEED=" << seed << ", steps:\n";
    SCOPED_TRACE(testing::Message() << "TAMA_TRACER_SEED=" << seed);

    const Tree start = Registry();
    std::vector<Device> devices;
    for (const ListedDevice& listed : ListDevices()) {
        ASSERT_TRUE(listed.filter) << listed.name << ": " << listed.problem;
        devices.push_back({listed.name, listed.path});
    }
    ASSERT_EQ(devices.size(), 2u) << "the two simulated cards";
    std::vector<Traced> model;

    const std::vector<std::string> names = {"",
                                            "Simulated Tamaro",
                                            "simulated TAMARO davuvuri",
                                            "Simulated Tamaro Davuvuri",
                                            "Simulated Tamaro (traced)",
                                            "SIMULATED TAMARO DAVUVURI (TRACED)",
                                            "Камера Tamaro",
                                            "камера TAMARO",
                                            "カメラ (トレース)",
                                            "a\\b",
                                            "tab\there",
                                            "D traced",
                                            "d TRACED"};
    const auto pick = [&](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    const auto anyName = [&]() -> std::string {
        switch (pick(6)) {
        case 0:
            return devices[pick(2)].name;
        case 1:
            return devices[pick(2)].path;
        case 2:
            return model.empty() ? "Tamaro Card 7" : model[pick(model.size())].listedAs;
        case 3:
            return "Tamaro Card 7";
        default:
            return names[1 + pick(names.size() - 1)];
        }
    };
    const auto listedNames = [&] {
        std::vector<std::string> listed;
        for (const Device& device : devices) {
            listed.push_back(device.name);
        }
        for (const Traced& traced : model) {
            listed.push_back(traced.listedAs);
        }
        return listed;
    };

    for (int step = 0; step < steps; ++step) {
        const bool tracing = pick(5) < 3;
        const std::string target = anyName();
        const std::string as = tracing ? names[pick(names.size())] : "";
        std::vector<std::string> arguments{tracing ? "--trace-device" : "--untrace-device", target};
        if (!as.empty()) {
            arguments.insert(arguments.end(), {"--trace-as", as});
        }
        std::ostringstream out;
        std::ostringstream err;
        const int status = RunProbe(arguments, out, err);
        history << "  " << step << ": " << arguments[0] << " \"" << target << "\""
                << (as.empty() ? "" : " --trace-as \"" + as + "\"") << " -> " << status << '\n';

        // What the model says the step does.
        int expected = 1;
        if (tracing) {
            const auto found = std::find_if(devices.begin(), devices.end(), [&](const Device& device) {
                return device.name == target || device.path == target;
            });
            const std::string listedAs = as.empty() && found != devices.end() ? found->name + " (traced)" : as;
            const std::vector<std::string> taken = listedNames();
            const bool clash = std::any_of(taken.begin(), taken.end(),
                                           [&](const std::string& name) { return SameName(name, listedAs); });
            const bool bad = listedAs.find_first_of(std::string("\\\t\n\r", 4)) != std::string::npos;
            const bool already = found != devices.end() &&
                                 std::any_of(model.begin(), model.end(),
                                             [&](const Traced& traced) { return traced.device.path == found->path; });
            if (found != devices.end() && !already && !clash && !bad) {
                expected = 0;
                model.push_back({*found, listedAs});
            }
        } else {
            const auto found = std::find_if(model.begin(), model.end(), [&](const Traced& traced) {
                return SameName(target, traced.device.name) || SameName(target, traced.device.path) ||
                       SameName(target, traced.listedAs);
            });
            if (found != model.end()) {
                expected = 0;
                model.erase(found);
            }
        }
        ASSERT_EQ(status, expected) << history.str() << err.str();
        EXPECT_EQ(err.str().find("the tracer failed"), std::string::npos) << history.str() << err.str();

        // Every device the tracer did not make, as before and whole; the
        // tracing devices the model's.
        std::vector<std::string> others;
        std::vector<std::string> tracers;
        for (const ListedDevice& listed : ListDevices()) {
            const bool own = std::any_of(devices.begin(), devices.end(), [&](const Device& device) {
                return device.name == listed.name && device.path == listed.path;
            });
            if (own) {
                ASSERT_TRUE(listed.filter) << listed.name << " is damaged: " << listed.problem << '\n' << history.str();
                others.push_back(listed.name);
            } else {
                ASSERT_TRUE(listed.filter) << "the tracing device " << listed.name << ": " << listed.problem << '\n'
                                           << history.str();
                tracers.push_back(listed.name);
            }
        }
        ASSERT_EQ(others.size(), devices.size()) << "a device is lost\n" << history.str();
        std::vector<std::string> wanted;
        for (const Traced& traced : model) {
            wanted.push_back(traced.listedAs);
        }
        std::sort(wanted.begin(), wanted.end());
        std::sort(tracers.begin(), tracers.end());
        ASSERT_EQ(tracers, wanted) << history.str();
    }

    for (const Traced& traced : model) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunProbe({"--untrace-device", traced.listedAs}, out, err), 0) << err.str();
    }
    EXPECT_TRUE(Registry() == start) << "the registry is not as it was\n" << history.str();
    std::cout << "TAMA_TRACER_SEED=" << seed << ": " << steps << " steps, the registry as it was\n";
}

} // namespace
