#include "Interrupt.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

// Lock-free, as a signal handler may set it.
std::atomic<bool> interrupted{false};

#ifdef _WIN32
BOOL WINAPI OnControl(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        interrupted = true;
        return TRUE;
    }
    return FALSE;
}
#else
extern "C" void OnSignal(int) { interrupted = true; }
#endif

} // namespace

void CatchInterrupts()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(OnControl, TRUE);
#else
    std::signal(SIGINT, OnSignal);
#endif
}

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
        std::this_thread::sleep_for(std::min<Clock::duration>(until - now, std::chrono::milliseconds(20)));
    }
    return false;
}
