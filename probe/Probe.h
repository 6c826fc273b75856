#pragma once

#include <ostream>
#include <string>
#include <vector>

// tamaro-probe: loads the plug-in as a host does, builds a source for a card,
// applies a settings record and reads it back, and writes every call that
// reached the card and every result to out. Problems go to err, one line each.
// Returns the exit status: 0 when every driver call succeeded and the card is
// OK, 3 when the run went through but the card reported a failure (a failed
// call, a withheld interface, a status other than OK), 1 when it could not run
// (the plug-in, the device), 2 for a command line it cannot act on.
int RunProbe(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
