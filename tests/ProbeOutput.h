// tamaro-probe run in-process as its users run it, and its output read as
// they read it.
#pragma once

#include "Probe.h"

#include <sstream>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

struct Output {
    int status;
    std::string out;
    std::string err;

    // The lines under the heading that starts with the text, up to the next.
    Lines Section(const std::string& heading) const { return SectionOf(out, heading); }

    static Lines SectionOf(const std::string& text, const std::string& heading)
    {
        Lines lines;
        std::istringstream in(text);
        bool inside = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("# ", 0) == 0) {
                inside = line.rfind("# " + heading, 0) == 0;
            } else if (inside) {
                lines.push_back(line);
            }
        }
        return lines;
    }
};

inline Output Probe(const Lines& arguments)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunProbe(arguments, out, err);
    return {status, out.str(), err.str()};
}
