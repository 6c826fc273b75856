// The cost of one registry read through the host on Windows, where Google
// Benchmark is not available to this build: a plain timed loop, best of five.
#include "KCGenRegistry.h"
#include "KCTamaEncoderRegistry.h"
#include "TestRegistry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

const std::string kKey = KCTamaEncoderRegistry::Key();

double NanosecondsPerRead(const char* name)
{
    constexpr int kReads = 5000;
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        unsigned long sum = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kReads; ++i) {
            sum += KCGenRegistry::GetDWORD(HKEY_LOCAL_MACHINE, kKey, name, 10);
        }
        const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count() / kReads);
        if (sum == 0) {
            std::puts("");
        }
    }
    return best;
}

} // namespace

int main()
{
    TestRegistry::SetDWORD(HKEY_LOCAL_MACHINE, kKey, "BenchValue", 25);
    std::printf("RegistryRead_Present %10.1f ns\n", NanosecondsPerRead("BenchValue"));
    std::printf("RegistryRead_Absent  %10.1f ns\n", NanosecondsPerRead("GopSize"));
    TestRegistry::DeleteValue(HKEY_LOCAL_MACHINE, kKey, "BenchValue");
    return 0;
}
