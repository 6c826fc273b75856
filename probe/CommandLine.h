// The probe's command line as the system gives it, and its output as the
// scripts that read it expect it, on each system.
#pragma once

#include <string>
#include <vector>

// The arguments after the program's name, in UTF-8. Standard output and
// standard error from now on write their bytes as they are.
std::vector<std::string> CommandLine(int argc, char** argv);
