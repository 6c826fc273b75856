// The host's registry reader under test: the encoder's key, which each test
// leaves as it found it, and what the kept reads must say.
#pragma once

#include "KCGenRegistry.h"
#include "KCTamaEncoderRegistry.h"
#include "TestRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

inline const std::string kKey = KCTamaEncoderRegistry::Key();

class RegistryTest : public testing::Test {
protected:
    void TearDown() override { TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "GopSize"); }
};

// One read as a tool is to be shown it.
struct ExpectedRead {
    const char* name;
    unsigned long value;
    KCGenRegistryRead::Found found;
    unsigned long type;
    unsigned long size;
};

inline void ExpectReads(const std::vector<KCGenRegistryRead>& reads, const std::vector<ExpectedRead>& expected)
{
    ASSERT_EQ(reads.size(), expected.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reads[i].name, expected[i].name);
        EXPECT_EQ(reads[i].value, expected[i].value);
        EXPECT_EQ(reads[i].found, expected[i].found);
        EXPECT_EQ(reads[i].type, expected[i].type);
        EXPECT_EQ(reads[i].size, expected[i].size);
    }
}
