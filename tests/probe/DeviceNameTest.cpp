// Capture devices named in the user's language, registered as a driver
// registers them, and tamaro-probe.exe started as its users start it, with a
// command line in UTF-16: names and text come out intact, in UTF-8, in both
// forms.
#include "ProbeOutput.h"
#include "ProbeProcess.h"
#include "RegisteredServer.h"
#include "SimClasses.h"
#include "TextEncoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dshow.h>
#include <windows.h>

#include <string>
#include <vector>

using testing::Contains;
using testing::HasSubstr;

namespace {

const std::wstring kNames[] = {L"Caméra Tamaro", L"Камера Тамаро", L"カメラ タマロ"};

// Whether the prefix's ANSI code page has the Cyrillic name's letters.
bool HoldsCyrillic()
{
    BOOL lost = FALSE;
    WideCharToMultiByte(CP_ACP, 0, kNames[1].c_str(), -1, nullptr, 0, nullptr, &lost);
    return !lost;
}

// The Davuvuri card registered once more under each name, in the video
// capture category, as a driver names its devices.
class DeviceNameTest : public RegisteredServerTest {
protected:
    void SetUp() override
    {
        RegisteredServerTest::SetUp();
        ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                   mapper.ReceiveVoid()),
                  S_OK);
        for (const std::wstring& name : kNames) {
            REGFILTER2 filter = {};
            filter.dwVersion = 1;
            filter.dwMerit = MERIT_DO_NOT_USE;
            ASSERT_EQ(mapper->RegisterFilter(kSimDavuvuriClass, name.c_str(), nullptr, &CLSID_VideoInputDeviceCategory,
                                             name.c_str(), &filter),
                      S_OK);
        }
    }

    void TearDown() override
    {
        for (const std::wstring& name : kNames) {
            EXPECT_EQ(mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, name.c_str(), kSimDavuvuriClass), S_OK);
        }
        mapper.Reset();
        RegisteredServerTest::TearDown();
    }

    ComPtr<IFilterMapper2> mapper;
};

TEST_F(DeviceNameTest, ListedWithTheirNamesIntactInBothForms)
{
    const ProgramRun json = RunProgram(L"--list-devices --format json");
    ASSERT_EQ(json.status, 0) << json.err;
    std::vector<std::string> names;
    const nlohmann::json document = nlohmann::json::parse(json.out);
    for (const auto& device : document.at("devices")) {
        names.push_back(device.at("name"));
        EXPECT_EQ(device.at("card"), device.at("name") == "Simulated Tamaro" ? "3 Tamaro" : "4 Tamaro Davuvuri");
    }
    for (const std::wstring& name : kNames) {
        EXPECT_THAT(names, Contains(TextEncoding::Utf8(name)));
    }
    // What the host cannot look up as it is named is said.
    EXPECT_EQ(json.err.find("\"Камера Тамаро\" has no form in the ANSI code page") != std::string::npos,
              !HoldsCyrillic());

    const ProgramRun text = RunProgram(L"--list-devices");
    ASSERT_EQ(text.status, 0);
    for (const std::wstring& name : kNames) {
        EXPECT_THAT(text.out, HasSubstr("name=\"" + TextEncoding::Utf8(name) + "\""));
    }
}

TEST_F(DeviceNameTest, DrivenByItsNameAsTheHostNarrowsIt)
{
    const ProgramRun run = RunProgram(L"--device \"Caméra Tamaro\" --compressed");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("# Creating a Tamaro Davuvuri source (type code 4) for \"Caméra Tamaro\""));
    EXPECT_THAT(run.out, HasSubstr("encoder.SetEncoding(1)"));
    EXPECT_EQ(LinesOf(run.out).back(), "result: the card took the record and reported no failure");

    // A name the ANSI code page (1252 in a prefix of Wine's defaults) cannot
    // hold: the host looks for it all the same, as it narrows it, and the
    // probe says what that means.
    const ProgramRun lossy = RunProgram(L"--device \"Камера Тамаро\"");
    EXPECT_EQ(lossy.status, 0) << lossy.err;
    EXPECT_THAT(lossy.out, HasSubstr("for \"Камера Тамаро\""));
    const std::string note = "note: \"Камера Тамаро\" has no form in the ANSI code page, in which the host looks a "
                             "name up: it looks for \"?????? ??????\"";
    if (HoldsCyrillic()) {
        EXPECT_THAT(lossy.err, testing::Not(HasSubstr(note)));
    } else {
        EXPECT_THAT(lossy.err, HasSubstr(note));
    }
}

TEST_F(DeviceNameTest, TextOnTheCommandLineComesOutAsItWent)
{
    const ProgramRun json = RunProgram(L"--format json --device-string \"é ñ Ж\"");
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document.at("steps").at(0).at("record").at("deviceString"), "é ñ Ж");
    EXPECT_EQ(json.err, "note: device string \"é ñ Ж\" reads as 0 0 0\n");

    const ProgramRun refused = RunProgram(L"--format json --card Тамаро");
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(nlohmann::json::parse(refused.out).at("error"), "--card: no card \"Тамаро\"; tamaro (3) or davuvuri (4)");
}

// A device's picture controls, set through a name in another script: said in
// both forms, and listed as the next process finds them. The filter is made
// by its class, which keeps them where the device it registers keeps its
// settings, whatever other name a program found it under.
TEST_F(DeviceNameTest, ItsControlsAreSetThroughItsName)
{
    long value = -40;
    for (const std::wstring& name : kNames) {
        const std::string shown = TextEncoding::Utf8(name);
        const std::wstring set = L"brightness=" + std::to_wstring(value);
        const ProgramRun json = RunProgram(L"--format json --device \"" + name + L"\" --control " + set);
        ASSERT_EQ(json.status, 0) << shown << ": " << json.err;
        EXPECT_EQ(nlohmann::json::parse(json.out).at("controls"), nlohmann::json({{"Brightness", value}})) << shown;
        DWORD stored = 0;
        DWORD size = sizeof stored;
        EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Tamaro Simulated Card\\Simulated Tamaro Davuvuri",
                               L"Brightness", RRF_RT_REG_DWORD, nullptr, &stored, &size),
                  ERROR_SUCCESS)
            << shown;
        EXPECT_EQ(stored, static_cast<DWORD>(value)) << shown;

        const ProgramRun text = RunProgram(L"--list-formats --device \"" + name + L"\"");
        ASSERT_EQ(text.status, 0) << shown << ": " << text.err;
        EXPECT_THAT(text.out,
                    HasSubstr("# Controls of \"" + shown + "\", through IAMVideoProcAmp\n" +
                              "Brightness: -128 to 127 in steps of 1, default 0, now " + std::to_string(value) + "\n"));
        --value;
    }

    const ProgramRun refused = RunProgram(L"--format json --device \"Caméra Tamaro\" --control Яркость=5");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(nlohmann::json::parse(refused.out).at("error"),
              "--control Яркость: the device has no control of that name; one of Brightness, Contrast, Hue, "
              "Saturation or Sharpness");
}

// A device whose filter COM cannot make, and names that find nothing: the
// reason with its code's name, and the names there are with the closest.
TEST_F(DeviceNameTest, SaysWhyADeviceCannotBeUsedOrIsNotFound)
{
    const CLSID nowhere = {0x6B1E2F40, 0x3C7D, 0x4E2A, {0x9F, 0x51, 0x2D, 0x8B, 0x7A, 0x10, 0xC3, 0xFF}};
    REGFILTER2 filter = {};
    filter.dwVersion = 1;
    filter.dwMerit = MERIT_DO_NOT_USE;
    ASSERT_EQ(mapper->RegisterFilter(nowhere, L"Broken Camera", nullptr, &CLSID_VideoInputDeviceCategory,
                                     L"Broken Camera", &filter),
              S_OK);
    const Output broken = Probe({"--device", "Broken Camera"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_THAT(broken.err, HasSubstr("tamaro-probe: \"Broken Camera\" at \"@device:sw:"));
    EXPECT_THAT(broken.err,
                HasSubstr(" cannot be used: its filter cannot be created (0x80040154 REGDB_E_CLASSNOTREG)"));
    EXPECT_EQ(mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, L"Broken Camera", nowhere), S_OK);

    const Output lookup = Probe({"--device", "simulated tamaro davuvuri"});
    EXPECT_EQ(lookup.status, 1);
    EXPECT_THAT(lookup.err, HasSubstr("no capture device is named \"simulated tamaro davuvuri\"; the devices are "));
    EXPECT_THAT(lookup.err, HasSubstr("\"Caméra Tamaro\", "));
    EXPECT_THAT(lookup.err, HasSubstr("; the closest is \"Simulated Tamaro Davuvuri\"\n"));
}

} // namespace
