/*
 * Calls CatchInterrupts before the probe runs, and makes RunProbe's result the exit status.
 */
#include "CommandLine.h"
#include "Interrupt.h"
#include "Probe.h"

#include <iostream>

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = CommandLine(argc, argv);
    CatchInterrupts();
    return RunProbe(arguments, std::cout, std::cerr);
}
