/*
 * Holds the process-wide log of reads behind one mutex; GetDWORD feeds it through Kept, and
 * TakeReads empties it.
 */
#include "KCGenRegistry.h"

#include <mutex>
#include <utility>

namespace {

struct Log {
    std::mutex lock;
    bool keep = false;
    std::vector<KCGenRegistryRead> kept;
};

Log& TheLog()
{
    static Log log;
    return log;
}

} // namespace

void KCGenRegistry::KeepReads(bool keep)
{
    Log& reads = TheLog();
    const std::lock_guard<std::mutex> held(reads.lock);
    reads.keep = keep;
    if (!keep) {
        // Turning keeping off discards reads not yet taken.
        reads.kept.clear();
    }
}

std::vector<KCGenRegistryRead> KCGenRegistry::TakeReads()
{
    Log& reads = TheLog();
    const std::lock_guard<std::mutex> held(reads.lock);
    // Leaves an empty list behind and the keep flag unchanged, so later reads go on being logged.
    return std::exchange(reads.kept, {});
}

unsigned long KCGenRegistry::Kept(KCGenRegistryRead read)
{
    const unsigned long value = read.value;
    Log& reads = TheLog();
    const std::lock_guard<std::mutex> held(reads.lock);
    if (reads.keep) {
        reads.kept.push_back(std::move(read));
    }
    return value;
}
