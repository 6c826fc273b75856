#include "WineSession.h"

namespace WineSession {

// Nothing here shows a window: the options that would are refused as the
// capture pin's are.
std::optional<std::string> WhyNoDisplay() { return "this build has no window to show"; }

// Linux takes a file name's bytes as they are, in any locale.
std::string WhyNamesAreLost() { return {}; }

} // namespace WineSession
