// tamaro-probe run in-process as its users run it, and its output read as
// they read it.
#pragma once

#include "KCTamaEncoderRegistry.h"
#include "Probe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// The encoder's registry key, where the tests set the values it reads.
inline const std::string kKey = KCTamaEncoderRegistry::Key();

// The text's lines, and those of them that begin with the prefix.
inline Lines LinesOf(const std::string& text)
{
    Lines lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline Lines LinesStartingWith(const std::string& text, const std::string& prefix)
{
    Lines lines;
    for (std::string& line : LinesOf(text)) {
        if (line.rfind(prefix, 0) == 0) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

struct Output {
    int status;
    std::string out;
    std::string err;

    // The lines under the heading that starts with the text, up to the next.
    Lines Section(const std::string& heading) const { return SectionOf(out, heading); }

    static Lines SectionOf(const std::string& text, const std::string& heading)
    {
        Lines lines;
        bool inside = false;
        for (const std::string& line : LinesOf(text)) {
            if (line.rfind("# ", 0) == 0) {
                inside = line.rfind("# " + heading, 0) == 0;
            } else if (line.rfind("result: ", 0) == 0) {
                inside = false; // the run's, under no heading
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

// The probe's whole output for one compressed record, which the probe as a
// program must print too (ProbeGolden.txt.in).
inline std::string Golden()
{
    std::ifstream in(TAMA_PROBE_GOLDEN, std::ios::binary);
    EXPECT_TRUE(in) << TAMA_PROBE_GOLDEN;
    return std::string(std::istreambuf_iterator<char>(in), {});
}
