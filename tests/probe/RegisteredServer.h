// TamaroSimCard.dll registered in the test's Wine prefix as regsvr32
// registers it, for tests that reach the simulated card as programs reach a
// capture card: through the system device enumerator and COM activation. It
// must leave nothing behind.
#pragma once

#include "DeviceList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

class RegisteredServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // From the cards' own answers, whatever a run that ended early left.
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Tamaro Simulated Card");
        server = LoadLibraryA("TamaroSimCard.dll");
        ASSERT_NE(server, nullptr);
        ASSERT_EQ(Server("DllRegisterServer"), S_OK);
    }

    void TearDown() override
    {
        EXPECT_EQ(Server("DllCanUnloadNow"), S_OK) << "an object of the server is still alive";
        EXPECT_EQ(Server("DllUnregisterServer"), S_OK);
        EXPECT_THAT(Listed(), testing::Not(testing::Contains("Simulated Tamaro Davuvuri")));
        EXPECT_THAT(Listed(), testing::Not(testing::Contains("Simulated Tamaro")));
        HKEY left = nullptr;
        EXPECT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{6B1E2F40-3C7D-4E2A-9F51-2D8B7A10C302}", 0, KEY_READ, &left),
                  ERROR_SUCCESS)
            << "the class is still registered";
        for (const char* page :
             {"CLSID\\{6B1E2F40-3C7D-4E2A-9F51-2D8B7A10C311}", "CLSID\\{6B1E2F40-3C7D-4E2A-9F51-2D8B7A10C312}",
              "CLSID\\{6B1E2F40-3C7D-4E2A-9F51-2D8B7A10C313}"}) {
            EXPECT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, page, 0, KEY_READ, &left), ERROR_SUCCESS)
                << "a property page is still registered: " << page;
        }
        RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Tamaro Simulated Card");
        FreeLibrary(server);
        CoUninitialize();
    }

    HRESULT Server(const char* entry) const
    {
        const auto call =
            reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(reinterpret_cast<void*>(GetProcAddress(server, entry)));
        return call ? call() : E_NOTIMPL;
    }

    // The friendly names the system device enumerator lists as video capture devices.
    static std::vector<std::string> Listed()
    {
        std::vector<std::string> names;
        for (const ListedDevice& device : ListDevices()) {
            names.push_back(device.name);
        }
        return names;
    }

    HMODULE server = nullptr;
};
