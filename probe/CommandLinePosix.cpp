#include "CommandLine.h"

// The arguments are the bytes the shell gave, UTF-8 where the user's locale
// is, and the output is written as it is.
std::vector<std::string> CommandLine(int argc, char** argv) { return {argv + 1, argv + argc}; }
