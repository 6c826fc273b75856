#include "CommandLine.h"

#include "TextEncoding.h"

// shellapi.h needs windows.h first.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

std::vector<std::string> CommandLine(int argc, char** argv)
{
    // The same bytes as on every other system: LF, not CR LF, for the scripts
    // that read the output.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // The command line as the system has it, in UTF-16, and the probe's in
    // UTF-8: not narrowed to the ANSI code page, which loses what it lacks.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) {
        return {argv + 1, argv + argc};
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(TextEncoding::Utf8(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}
