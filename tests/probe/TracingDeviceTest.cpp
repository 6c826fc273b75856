// TamaroTrace.dll in front of the registered simulated card, as a user sets
// it up on the host's PC: a program that picks the tracing device by its name
// drives the card as it is, and the log holds every call on the card's
// private interfaces, line for line as the probe's own trace of that card.
#include "ComPtr.h"
#include "ProbeOutput.h"
#include "RegisteredServer.h"
#include "TamaroTrace.h"
#include "TextEncoding.h"
#include "TraceLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dshow.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

using testing::Contains;
using testing::Not;

namespace {

const std::wstring kCard = L"Simulated Tamaro Davuvuri";
const std::wstring kTraced = L"Simulated Tamaro Davuvuri (traced)";

class TracingDeviceTest : public RegisteredServerTest {
protected:
    void SetUp() override
    {
        RegisteredServerTest::SetUp();
        tracer = LoadLibraryW(kTracerFileName);
        ASSERT_NE(tracer, nullptr);
        trace = reinterpret_cast<TamaTraceDeviceFunction>(
            reinterpret_cast<void*>(GetProcAddress(tracer, kTraceDeviceExport)));
        untrace = reinterpret_cast<TamaUntraceDeviceFunction>(
            reinterpret_cast<void*>(GetProcAddress(tracer, kUntraceDeviceExport)));
        ASSERT_TRUE(trace && untrace);
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        log = std::wstring(folder) + L"tamaro-trace-test.log";
        DeleteFileW(log.c_str());
        DeleteFileW((log + L".1").c_str());
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kTraceKey, kLogFileValue, REG_SZ, log.c_str(),
                                  static_cast<DWORD>((log.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    void TearDown() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, kTraceKey);
        DeleteFileW(log.c_str());
        DeleteFileW((log + L".1").c_str());
        if (tracer) {
            const auto canUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
                reinterpret_cast<void*>(GetProcAddress(tracer, "DllCanUnloadNow")));
            EXPECT_EQ(canUnload(), S_OK) << "a tracing filter is still alive";
            FreeLibrary(tracer);
        }
        RegisteredServerTest::TearDown();
    }

    // The log's lines without their stamps: "control.SetStandard(0, 0)".
    Lines Logged() const
    {
        std::ifstream file(TextEncoding::Utf8(log), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        Lines lines;
        for (std::string line : LinesOf(text)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            const std::size_t at = line.find("] ");
            EXPECT_NE(at, std::string::npos) << line;
            lines.push_back(line.substr(at + 2));
        }
        return lines;
    }

    HMODULE tracer = nullptr;
    TamaTraceDeviceFunction trace = nullptr;
    TamaUntraceDeviceFunction untrace = nullptr;
    std::wstring log;
};

// What a host does with a Davuvuri source on the device of the name, and no
// more, in a program of its own that knows nothing of the probe
// (HostStandIn.cpp): the plug-in loaded, a source created, its filter added
// to a graph of its own, a compressed record applied and read back, the
// source destroyed.
// A program of the test's folder started with its command line, and then its
// exit status once it ends.
PROCESS_INFORMATION Started(std::wstring command)
{
    PROCESS_INFORMATION process = {};
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &process))
        << TextEncoding::Utf8(command);
    return process;
}

DWORD Finished(PROCESS_INFORMATION& process)
{
    DWORD status = 1;
    if (!process.hProcess) {
        return status;
    }
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return status;
}

void DriveAsAHost(const std::wstring& device, const std::wstring& record = L"")
{
    PROCESS_INFORMATION process = Started(L"host_standin.exe \"" + device + L"\" " + record);
    EXPECT_EQ(Finished(process), 0u) << "the host stand-in did not get through";
}

// The calls of a run: its lines that are calls on the card's interfaces.
Lines CallsOf(const Lines& lines)
{
    Lines calls;
    for (const std::string& line : lines) {
        for (const char* face : {"filter.", "control.", "encoder."}) {
            if (line.rfind(face, 0) == 0) {
                calls.push_back(line);
            }
        }
    }
    return calls;
}

TEST_F(TracingDeviceTest, LogsWhatTheProbeTracesAndLeavesTheRegistryAsItWas)
{
    // The probe's own trace of the card, before the card is traced.
    const Output direct = Probe({"--device", TextEncoding::Utf8(kCard), "--trace", "--compressed"});
    ASSERT_EQ(direct.status, 0) << direct.err;

    ASSERT_EQ(trace(kCard.c_str(), kTraced.c_str(), nullptr, 0), S_OK);
    // Picked by its name, as the host's user picks it, and driven as a host
    // drives a card.
    DriveAsAHost(kTraced);

    const Lines logged = Logged();
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged.front(), "# filter created, tracing \"Simulated Tamaro Davuvuri\" at "
                              "\"@device:sw:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Simulated Tamaro Davuvuri\"");
    EXPECT_EQ(logged.back(), "# filter released");
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "# filter released"), 1);
    EXPECT_EQ(CallsOf(logged), CallsOf(LinesOf(direct.out)));
    EXPECT_THAT(CallsOf(logged), Contains("encoder.SetGopSize(10)"));

    EXPECT_THAT(Listed(), Contains(TextEncoding::Utf8(kTraced)));
    EXPECT_EQ(untrace(kCard.c_str()), S_OK);
    EXPECT_THAT(Listed(), Not(Contains(TextEncoding::Utf8(kTraced))));
    EXPECT_THAT(Listed(), Contains(TextEncoding::Utf8(kCard)));
    HKEY left = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tamaro Trace", 0, KEY_READ, &left), ERROR_SUCCESS)
        << "the tracer's index is still there";
}

// What the tracer refuses, and that a refusal leaves every device as it was:
// a name a device has, whatever its case, the traced device's own among
// them; a name the registration cannot keep; a device traced already.
TEST_F(TracingDeviceTest, RefusesWhatItCannotTrace)
{
    const std::vector<std::string> before = Listed();
    EXPECT_EQ(trace(L"Tamaro Card 7", L"x", nullptr, 0), VFW_E_NOT_FOUND);
    struct Refusal {
        const wchar_t* listedAs;
        HRESULT result;
    };
    for (const Refusal& refusal : {Refusal{L"Simulated Tamaro", HRESULT_FROM_WIN32(ERROR_DUP_NAME)},
                                   Refusal{L"SIMULATED tamaro", HRESULT_FROM_WIN32(ERROR_DUP_NAME)},
                                   Refusal{L"Simulated Tamaro Davuvuri", HRESULT_FROM_WIN32(ERROR_DUP_NAME)},
                                   Refusal{L"a\\b", HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
                                   Refusal{L"line\nbreak", HRESULT_FROM_WIN32(ERROR_INVALID_NAME)}}) {
        EXPECT_EQ(trace(kCard.c_str(), refusal.listedAs, nullptr, 0), refusal.result)
            << TextEncoding::Utf8(refusal.listedAs);
        EXPECT_EQ(Listed(), before) << TextEncoding::Utf8(refusal.listedAs);
    }
    wchar_t listed[64] = {};
    ASSERT_EQ(trace(kCard.c_str(), nullptr, listed, 64), S_OK);
    EXPECT_EQ(std::wstring(listed), kTraced) << "named after the device";
    EXPECT_EQ(trace(kCard.c_str(), L"again", nullptr, 0), HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(trace(kTraced.c_str(), L"Simulated Tamaro Davuvuri (traced) (traced)", nullptr, 0), E_INVALIDARG)
        << "a tracing device is not traced";
    EXPECT_EQ(trace(L"Simulated Tamaro", L"simulated tamaro davuvuri (TRACED)", nullptr, 0),
              HRESULT_FROM_WIN32(ERROR_DUP_NAME))
        << "a tracing device's name is taken too";
    EXPECT_EQ(untrace(kCard.c_str()), S_OK);
    EXPECT_EQ(untrace(kCard.c_str()), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Listed(), before);
}

// A device named by its path is listed under its own name; its tracing
// device is found again by the traced device's name or path, or by its own
// name, whatever the case.
TEST_F(TracingDeviceTest, ADeviceByItsPathAndItsTracingDeviceByAnyOfItsNames)
{
    const std::vector<std::string> before = Listed();
    const std::wstring path = L"@device:sw:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\" + kCard;
    for (const std::wstring& name : {path, kCard, kTraced, std::wstring(L"simulated tamaro davuvuri (traced)")}) {
        wchar_t listed[64] = {};
        ASSERT_EQ(trace(path.c_str(), nullptr, listed, 64), S_OK) << TextEncoding::Utf8(name);
        EXPECT_EQ(std::wstring(listed), kTraced);
        EXPECT_THAT(Listed(), Contains(TextEncoding::Utf8(kTraced)));
        EXPECT_EQ(untrace(name.c_str()), S_OK) << TextEncoding::Utf8(name);
        EXPECT_EQ(Listed(), before) << TextEncoding::Utf8(name);
    }
    ASSERT_EQ(trace(kCard.c_str(), L"D traced", nullptr, 0), S_OK);
    EXPECT_EQ(untrace(L"d TRACED"), S_OK) << "by the name --trace-as gave";
    EXPECT_EQ(Listed(), before);
}

// The calls of a JSON document, in order: the setup's, each step's, the
// teardown's.
std::vector<nlohmann::json> JsonCallsOf(const std::string& document)
{
    const nlohmann::json parsed = nlohmann::json::parse(document);
    std::vector<nlohmann::json> calls(parsed.at("setup").at("calls").begin(), parsed.at("setup").at("calls").end());
    for (const nlohmann::json& step : parsed.at("steps")) {
        calls.insert(calls.end(), step.at("calls").begin(), step.at("calls").end());
    }
    calls.insert(calls.end(), parsed.at("teardown").at("calls").begin(), parsed.at("teardown").at("calls").end());
    return calls;
}

void SetText(const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

// The log read back says what the probe's own run of the card says: the same
// calls, as lines and in JSON, and the same notes on them: a failed call, and
// a card that runs at 25 under standard 2, doubled for frame size 3, where
// the host is told 29.97.
TEST_F(TracingDeviceTest, ReadingTheLogSaysWhatTheRunSays)
{
    const std::wstring settings = L"Software\\Tamaro Simulated Card\\" + kCard;
    SetText(settings, L"Fail", L"SetGopSize=E_NOTIMPL");
    SetText(settings, L"Rate", L"25");
    const Lines direct = {
        "--device", TextEncoding::Utf8(kCard), "--trace", "--compressed", "--standard", "2", "--frame-size", "3"};
    const Output text = Probe(direct);
    Lines json = direct;
    json.insert(json.end(), {"--format", "json"});
    const Output document = Probe(json);
    EXPECT_EQ(text.status, 3);

    ASSERT_EQ(trace(kCard.c_str(), kTraced.c_str(), nullptr, 0), S_OK);
    DriveAsAHost(kTraced, L"2 3");
    EXPECT_EQ(untrace(kCard.c_str()), S_OK);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tamaro Simulated Card");

    const Output read = Probe({"--read-trace", TextEncoding::Utf8(log)});
    EXPECT_EQ(read.status, 3) << "a failed call is a failure, as in a run";
    EXPECT_EQ(CallsOf(LinesOf(read.out)), CallsOf(LinesOf(text.out)));
    EXPECT_THAT(LinesOf(read.out),
                Contains("# The host applied standard 2, frameSize 3, compressed true, deviceString \"\""));
    EXPECT_EQ(read.err, "note: encoder.SetGopSize(10) failed: 0x80004001 E_NOTIMPL\n"
                        "note: the card reports 50 frames per second, GetFrameRate gives 29.97 (fixed under standard "
                        "2)\n");
    EXPECT_EQ(read.err, text.err);
    const Output readJson = Probe({"--read-trace", TextEncoding::Utf8(log), "--format", "json"});
    EXPECT_EQ(JsonCallsOf(readJson.out), JsonCallsOf(document.out));
    EXPECT_EQ(nlohmann::json::parse(readJson.out).at("exitStatus"), 3);
}

// As users set it up: through the probe, under a name of their own, here in
// another script; the registry as it was once it is removed.
TEST_F(TracingDeviceTest, TheProbeSetsItUpAndRemovesIt)
{
    const std::string listedAs = "Камера Tamaro (трасса)";
    const Output set = Probe({"--trace-device", TextEncoding::Utf8(kCard), "--trace-as", listedAs});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(LinesOf(set.out), (Lines{"Tracing \"Simulated Tamaro Davuvuri\" as \"" + listedAs + "\"",
                                       "A program that picks \"" + listedAs +
                                           "\" drives the device; its calls on the card's interfaces go to \"" +
                                           TextEncoding::Utf8(log) + "\""}));
    EXPECT_THAT(Listed(), Contains(listedAs));
    const Output again = Probe({"--trace-device", TextEncoding::Utf8(kCard), "--format", "json"});
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(again.err, testing::HasSubstr("is traced already; --untrace-device"));

    const Output removed = Probe({"--untrace-device", TextEncoding::Utf8(kCard), "--format", "json"});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(nlohmann::json::parse(removed.out).at("untraced"), TextEncoding::Utf8(kCard));
    EXPECT_THAT(Listed(), Not(Contains(listedAs)));
    const Output none = Probe({"--untrace-device", TextEncoding::Utf8(kCard)});
    EXPECT_EQ(none.status, 1);
    EXPECT_THAT(none.err, testing::HasSubstr("no tracing device is named \"Simulated Tamaro Davuvuri\", nor stands in "
                                             "front of a device of that name or path"));
    EXPECT_EQ(Probe({"--trace-device", "Tamaro Card 7"}).status, 1);
}

// What the tracer refuses, as the probe says it: the clash named, the path
// whole, and the tracing device found by any of its names.
TEST_F(TracingDeviceTest, TheProbeSaysWhatTheTracerRefuses)
{
    const std::string card = TextEncoding::Utf8(kCard);
    const std::string path = "@device:sw:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\" + card;
    struct Refusal {
        Lines arguments;
        std::string note;
    };
    const Refusal refusals[] = {
        {{"--trace-device", card, "--trace-as", "simulated tamaro"},
         "tamaro-probe: a tracing device cannot be listed as \"simulated tamaro\": the capture device \"Simulated "
         "Tamaro\" at \"@device:sw:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\Simulated Tamaro\" has that name, as "
         "programs compare names, whatever their case; --trace-as gives it another\n"},
        {{"--trace-device", card, "--trace-as", "a\\b"},
         "tamaro-probe: a tracing device cannot be listed as \"a\\b\": a device's registration keeps no backslash "
         "or control character in a name; --trace-as gives it another\n"},
        {{"--untrace-device", path},
         "tamaro-probe: no tracing device is named \"" + path +
             "\", nor stands in front of a device of that name or path; --list-devices lists them\n"},
        {{"--trace-device", path + "x"},
         "tamaro-probe: no capture device has the name or path \"" + path + "x\"; --list-devices lists them\n"},
    };
    for (const Refusal& refusal : refusals) {
        const Output refused = Probe(refusal.arguments);
        EXPECT_EQ(refused.status, 1) << refusal.arguments[1];
        EXPECT_EQ(refused.err, refusal.note);
    }
    const Output set = Probe({"--trace-device", path});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(LinesOf(set.out).front(), "Tracing \"" + path + "\" as \"" + card + " (traced)\"");
    const Output removed = Probe({"--untrace-device", card + " (traced)"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(LinesOf(removed.out), Lines{"The tracing device of \"" + card + " (traced)\" is removed"});
}

// A tracing device an earlier tracer made, indexed by a value named as the
// device was given and listed under an instance key of its own name, is
// removed; an index entry whose instance key is now a real device's leaves
// that device as it is.
TEST_F(TracingDeviceTest, AnEarlierTracersDeviceIsRemovedAndNoOtherDevice)
{
    const std::vector<std::string> before = Listed();
    const auto earlier = [](const std::wstring& given, const std::wstring& listedAs, bool registered) {
        GUID guid{};
        EXPECT_EQ(CoCreateGuid(&guid), S_OK);
        wchar_t text[64] = {};
        StringFromGUID2(guid, text, 64);
        const std::wstring clsid = text;
        const std::wstring key = L"CLSID\\" + clsid;
        const auto set = [](HKEY root, const std::wstring& at, const wchar_t* name, const std::wstring& value) {
            EXPECT_EQ(RegSetKeyValueW(root, at.c_str(), name, REG_SZ, value.c_str(),
                                      static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                      ERROR_SUCCESS);
        };
        set(HKEY_LOCAL_MACHINE, L"Software\\Tamaro Trace\\Traced", given.c_str(), clsid);
        set(HKEY_CLASSES_ROOT, key, nullptr, listedAs);
        set(HKEY_CLASSES_ROOT, key, L"TracedDevice", given);
        set(HKEY_CLASSES_ROOT, key + L"\\InprocServer32", nullptr, L"TamaroTrace.dll");
        if (registered) {
            ComPtr<IFilterMapper2> mapper;
            EXPECT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                       mapper.ReceiveVoid()),
                      S_OK);
            REGFILTER2 filter = {};
            filter.dwVersion = 1;
            filter.dwMerit = MERIT_DO_NOT_USE;
            EXPECT_EQ(mapper->RegisterFilter(guid, listedAs.c_str(), nullptr, &CLSID_VideoInputDeviceCategory,
                                             listedAs.c_str(), &filter),
                      S_OK);
        }
    };
    earlier(kCard, kTraced, true);
    EXPECT_THAT(Listed(), Contains(TextEncoding::Utf8(kTraced)));
    EXPECT_EQ(untrace(kCard.c_str()), S_OK);
    EXPECT_EQ(Listed(), before);

    earlier(L"Simulated Tamaro Davuvuri", L"Simulated Tamaro", false);
    EXPECT_EQ(untrace(L"Simulated Tamaro Davuvuri"), S_OK);
    EXPECT_EQ(Listed(), before) << "the Tamaro card's own entry is the card's";
    HKEY left = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tamaro Trace", 0, KEY_READ, &left), ERROR_SUCCESS)
        << "the tracer's index is still there";
}

// A program that streams through the tracing device gets the card's own
// format and frames.
TEST_F(TracingDeviceTest, AStreamThroughItIsTheCardsOwn)
{
    ASSERT_EQ(trace(kCard.c_str(), kTraced.c_str(), nullptr, 0), S_OK);
    // Frame size 3 doubles the card's rate, where GetFrameRate gives 29.97:
    // the probe, which does not trace a device of another maker, knows the
    // card's rate only where it traces it, and holds the stream to no other.
    const auto delivered = [](const std::string& device, const char* frameSize) {
        const Output run = Probe({"--device", device, "--standard", "2", "--frame-size", frameSize, "--stream", "1"});
        EXPECT_EQ(run.status, 0) << run.err;
        Lines lines;
        for (const std::string& line : LinesOf(run.out)) {
            if (line.rfind("format: ", 0) == 0 || line.rfind("stream: ", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    };
    for (const char* frameSize : {"1", "3"}) {
        SCOPED_TRACE(frameSize);
        const Lines through = delivered(TextEncoding::Utf8(kTraced), frameSize);
        EXPECT_EQ(through.size(), 2u);
        EXPECT_EQ(through, delivered(TextEncoding::Utf8(kCard), frameSize));
    }
    EXPECT_EQ(untrace(kCard.c_str()), S_OK);
}

// Past its size the log is renamed, replacing the older one, and begun anew.
TEST_F(TracingDeviceTest, ALogPastItsSizeRollsOver)
{
    const std::string old(kTraceLogMostBytes, 'x');
    {
        std::ofstream file(TextEncoding::Utf8(log), std::ios::binary);
        file << old;
    }
    ASSERT_EQ(trace(kCard.c_str(), kTraced.c_str(), nullptr, 0), S_OK);
    DriveAsAHost(kTraced);
    EXPECT_EQ(untrace(kCard.c_str()), S_OK);
    std::ifstream rolled(TextEncoding::Utf8(log + L".1"), std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(rolled)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept.size(), old.size());
    EXPECT_EQ(kept, old) << "the older log, whole";
    const Lines logged = Logged();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.front().rfind("# filter created, tracing ", 0), 0u) << logged.front();
    EXPECT_THAT(logged, Contains("encoder.SetGopSize(10)"));
}

// Two programs driving the card through it at once: each line whole, and
// each program's calls all there.
// Writers that pass the log's size at once, as the filters of several
// programs do, roll it over once: the older log is kept whole, and every
// line is in one of the two, once.
TEST_F(TracingDeviceTest, WritersAtTheSizeRollTheLogOverOnce)
{
    for (int round = 0; round < 3; ++round) {
        const std::string old = std::string(kTraceLogMostBytes - 20000, 'x') + "\r\n";
        std::ofstream(TextEncoding::Utf8(log), std::ios::binary) << old;
        DeleteFileW((log + L".1").c_str());
        constexpr int kWriters = 8;
        constexpr int kLines = 1000;
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w) {
            writers.emplace_back([w] {
                const TraceLog writing;
                for (int i = 0; i < kLines; ++i) {
                    writing.Write("writer " + std::to_string(w) + " line " + std::to_string(i));
                }
            });
        }
        for (std::thread& writer : writers) {
            writer.join();
        }
        const auto text = [](const std::wstring& path) {
            std::ifstream file(TextEncoding::Utf8(path), std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        };
        const std::string rolled = text(log + L".1");
        ASSERT_EQ(rolled.compare(0, old.size(), old), 0) << "round " << round << ": the older log is not whole";
        std::map<std::string, int> seen;
        for (const std::string& part : {rolled.substr(old.size()), text(log)}) {
            for (const std::string& line : LinesOf(part)) {
                const std::size_t at = line.find("] ");
                ASSERT_NE(at, std::string::npos) << line;
                ++seen[line.substr(at + 2, line.size() - at - 3)];
            }
        }
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kLines)) << "round " << round;
        for (const auto& [line, count] : seen) {
            ASSERT_EQ(count, 1) << line;
        }
    }
}

// Where the older log cannot be replaced, as while a program holds it open,
// the log does not grow past its size: lines are lost until it can be.
TEST_F(TracingDeviceTest, ALogThatCannotRollOverDoesNotGrowPastItsSize)
{
    const std::string old(kTraceLogMostBytes - 10, 'x');
    std::ofstream(TextEncoding::Utf8(log), std::ios::binary) << old;
    std::ofstream(TextEncoding::Utf8(log + L".1"), std::ios::binary) << "the older log";
    HANDLE held = CreateFileW((log + L".1").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
        const TraceLog writing;
        for (int i = 0; i < 100; ++i) {
            writing.Write("lost " + std::to_string(i));
        }
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(log.c_str(), GetFileExInfoStandard, &data));
    EXPECT_LE(data.nFileSizeLow, kTraceLogMostBytes) << "the log grew past its size";
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    CloseHandle(held);
    TraceLog().Write("kept");
    const Lines logged = Logged();
    EXPECT_EQ(logged, Lines{"kept"}) << "rolled over once it could be";
}

TEST_F(TracingDeviceTest, TwoProgramsAtOnceWriteWholeLines)
{
    ASSERT_EQ(trace(kCard.c_str(), kTraced.c_str(), nullptr, 0), S_OK);
    const std::wstring command = L"tamaro-probe.exe --device \"" + kTraced + L"\" --compressed --standard 2";
    PROCESS_INFORMATION started[2] = {Started(command), Started(command)};
    for (PROCESS_INFORMATION& process : started) {
        EXPECT_EQ(Finished(process), 0u);
    }
    EXPECT_EQ(untrace(kCard.c_str()), S_OK);

    std::ifstream file(TextEncoding::Utf8(log), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::map<std::string, int> gopSizes; // by process
    for (std::string line : LinesOf(text)) {
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r') << line;
        line.pop_back();
        // "2026-12-25 06:40:01.123 [1234:5678] control.SetStandard(0, 0)"
        ASSERT_GT(line.size(), 26u) << line;
        EXPECT_EQ(line[4], '-');
        EXPECT_EQ(line[10], ' ');
        EXPECT_EQ(line[19], '.');
        EXPECT_EQ(line[24], '[') << line;
        const std::size_t colon = line.find(':', 25);
        const std::size_t close = line.find("] ", 25);
        ASSERT_TRUE(colon != std::string::npos && close != std::string::npos && colon < close) << line;
        const std::string said = line.substr(close + 2);
        const bool call =
            said.rfind("filter.", 0) == 0 || said.rfind("control.", 0) == 0 || said.rfind("encoder.", 0) == 0;
        EXPECT_TRUE(call || said.rfind("# filter ", 0) == 0) << line;
        if (said == "encoder.SetGopSize(10)") {
            ++gopSizes[line.substr(25, colon - 25)];
        }
    }
    EXPECT_EQ(gopSizes.size(), 2u) << text;
    for (const PROCESS_INFORMATION& process : started) {
        EXPECT_EQ(gopSizes[std::to_string(process.dwProcessId)], 1)
            << "the stamp names each program's process first: " << process.dwProcessId << "\n"
            << text;
    }
}

// The traced device gone: the tracing device fails to be made, and the
// program is told so.
TEST_F(TracingDeviceTest, WithoutItsDeviceTheTracingDeviceIsNotMade)
{
    ASSERT_EQ(trace(kCard.c_str(), kTraced.c_str(), nullptr, 0), S_OK);
    ASSERT_EQ(Server("DllUnregisterServer"), S_OK);
    const Output run = Probe({"--device", TextEncoding::Utf8(kTraced)});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, testing::HasSubstr("cannot be used: its filter cannot be created (0x80040216"));
    EXPECT_EQ(untrace(kCard.c_str()), S_OK);
    ASSERT_EQ(Server("DllRegisterServer"), S_OK);
}

// A log that cannot be written never fails the program's calls.
TEST_F(TracingDeviceTest, AnUnwritableLogFailsNoCall)
{
    const std::wstring nowhere = L"Z:\\no such folder\\at all\\trace.log";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kTraceKey, kLogFileValue, REG_SZ, nowhere.c_str(),
                              static_cast<DWORD>((nowhere.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    ASSERT_EQ(trace(kCard.c_str(), kTraced.c_str(), nullptr, 0), S_OK);
    const Output run = Probe({"--device", TextEncoding::Utf8(kTraced), "--compressed"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(untrace(kCard.c_str()), S_OK);
}

} // namespace
