// Ctrl-C during a run: the probe stops what it waits for, ends the run as far
// as it got, and reports it, interrupted, rather than losing the report.
#pragma once

// From now on Ctrl-C (SIGINT, or the console's control event on Windows)
// interrupts the run instead of ending the process.
void CatchInterrupts();
// Whether Ctrl-C came.
bool Interrupted();
// Waits for the time, or until Ctrl-C; false where it came.
bool WaitUnlessInterrupted(double seconds);
// As if Ctrl-C had come, or had not, for a run driven from a program.
void SetInterrupted(bool interrupted);
