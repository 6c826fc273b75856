#include "Interrupt.h"

#include <windows.h>

namespace {

// The console's Ctrl-C and Ctrl-Break, taken rather than ending the process.
BOOL WINAPI OnControl(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        SetInterrupted(true);
        return TRUE;
    }
    return FALSE;
}

} // namespace

void CatchInterrupts() { SetConsoleCtrlHandler(OnControl, TRUE); }
