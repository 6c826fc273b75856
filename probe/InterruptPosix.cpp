#include "Interrupt.h"

#include <csignal>

namespace {

// SIGINT, taken rather than ending the process; the flag it sets is
// lock-free.
extern "C" void OnSignal(int) { SetInterrupted(true); }

} // namespace

void CatchInterrupts() { std::signal(SIGINT, OnSignal); }
