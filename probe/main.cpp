#include "Probe.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cstdio>
#include <iostream>

int main(int argc, char** argv)
{
#ifdef _WIN32
    // The same bytes as on every other system: LF, not CR LF, for the scripts
    // that read the output.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    return RunProbe(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
