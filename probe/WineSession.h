// What the system the probe runs in does to a window it shows and to a file
// name it opens. Under Wine both come from the Linux side: a window needs the
// session's desktop to have an X display, and a name in another script
// reaches Linux only through a locale whose character set holds it.
// Each system's part: WineSessionWin32.cpp, WineSessionPosix.cpp.
#pragma once

#include <optional>
#include <string>

namespace WineSession {

// Why no window can be shown here, as the rest of a sentence ("this machine
// has no display..."); nothing where one can.
std::optional<std::string> WhyNoDisplay();

// Why a file name in another script cannot reach the files here, and what to
// do, as a clause for a failure to open a file; empty where such names reach
// them. Under Wine the command line comes through the same locale, so a name
// typed in another script is already lost when the probe is given it.
std::string WhyNamesAreLost();

} // namespace WineSession
