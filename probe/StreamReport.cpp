#include "StreamReport.h"

#include "CardIdentifiers.h"
#include "TraceText.h"

#include <cstdio>

namespace {

// "29.97", "25": two decimals at most.
std::string Rate(double rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", rate);
    std::string shown = text;
    while (shown.back() == '0') {
        shown.pop_back();
    }
    if (shown.back() == '.') {
        shown.pop_back();
    }
    return shown;
}

} // namespace

std::string StreamReport::Subtype() const
{
    if (subtype == kCardRgb32) {
        return "RGB32";
    }
    return subtype == kCardMp4s ? "MP4S" : TraceText::Text(subtype);
}

std::string StreamReport::Text() const
{
    std::string text = std::to_string(frames) + (frames == 1 ? " frame, " : " frames, ") + std::to_string(width) + 'x' +
                       std::to_string(height) + ' ' + Subtype() + ", " + (frames > 1 ? Rate(rate) : std::string("no")) +
                       " fps from the sample times, " + std::to_string(gaps) + " gaps";
    if (subtype != kCardRgb32 && syncPoints > 0) {
        if (syncSpacing.size() == 1) {
            text += ", a sync point every " + std::to_string(syncSpacing.front()) + " frames";
        } else if (syncSpacing.empty()) {
            text += ", 1 sync point";
        } else {
            text += ", sync points every ";
            for (std::size_t i = 0; i < syncSpacing.size(); ++i) {
                text += (i == 0 ? "" : i + 1 == syncSpacing.size() ? " or " : ", ") + std::to_string(syncSpacing[i]);
            }
            text += " frames";
        }
    }
    return text;
}
