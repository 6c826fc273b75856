// Every input a fuzzer ever kept, replayed in every build, so that what it
// once found stays fixed. A broken promise ends the program.
#include "FuzzTargets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Pairs a corpus folder with the fuzz target that reads its files; the test feeds each file of the
// folder to that target as raw bytes. A target reports nothing back, so coming through the loop is
// the pass.
struct Corpus {
    const char* name;
    void (*target)(const std::uint8_t*, std::size_t);
};

class FuzzReplayTest : public testing::TestWithParam<Corpus> {};

TEST_P(FuzzReplayTest, EveryCorpusInputKeepsThePromises)
{
    const std::filesystem::path folder = std::filesystem::path(TAMA_CORPUS_DIR) / GetParam().name;
    // Stops here when the folder is missing, since the directory iterator below would throw
    // instead.
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        // The extra parentheses keep this from being read as a function declaration. An empty file
        // gives size 0, and data() may then be null.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        GetParam().target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
    }
    // An empty folder fails rather than passing with nothing replayed.
    EXPECT_GT(replayed, 0);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplayTest,
                         testing::Values(Corpus{"device_strings", FuzzDeviceStrings},
                                         Corpus{"sequences", FuzzSequences}, Corpus{"arguments", FuzzProbeArguments},
                                         Corpus{"trace_logs", FuzzTraceLogs}),
                         [](const testing::TestParamInfo<Corpus>& info) { return std::string(info.param.name); });

} // namespace
