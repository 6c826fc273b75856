// Where the probe says the encoder's values came from, as the plug-in read
// them: a case writes the registry, and the run's registry line says it.
#pragma once

#include "ProbeOutput.h"
#include "TestRegistry.h"

#include <gtest/gtest.h>

struct RegistryCase {
    const char* name;
    void (*write)();
    const char* line;
};

class ProbeRegistryTest : public testing::TestWithParam<RegistryCase> {
protected:
    void TearDown() override
    {
        TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "GopSize");
        TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "VideoQuality");
    }
};
