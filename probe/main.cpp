#include "Interrupt.h"
#include "Probe.h"

#ifdef _WIN32
#include "TraceText.h"

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <windows.h>
#endif

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
#ifdef _WIN32
    // The same bytes as on every other system: LF, not CR LF, for the scripts
    // that read the output.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The command line as the system has it, in UTF-16, and the probe's in
    // UTF-8: not narrowed to the ANSI code page, which loses what it lacks.
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        arguments.clear();
        for (int i = 1; i < count; ++i) {
            arguments.push_back(TraceText::Utf8(wide[i]));
        }
        LocalFree(wide);
    }
#endif
    CatchInterrupts();
    return RunProbe(arguments, std::cout, std::cerr);
}
