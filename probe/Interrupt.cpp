/*
 * Holds one process-wide flag that Ctrl-C sets and the waits poll; once set, it stays until
 * SetInterrupted(false).
 */
#include "Interrupt.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Lock-free, as a signal handler may set it.
std::atomic<bool> interrupted{false};

} // namespace

bool Interrupted() { return interrupted; }

void SetInterrupted(bool value) { interrupted = value; }

bool WaitUnlessInterrupted(double seconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!interrupted) {
        const Clock::time_point now = Clock::now();
        if (now >= until) {
            return true;
        }
        // Sleeps in steps of at most 20 ms, so that a flag set meanwhile is noticed soon; 50 ms
        // left gives steps of about 20, 20 and 10.
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, std::chrono::milliseconds(20)));
    }
    return false;
}
