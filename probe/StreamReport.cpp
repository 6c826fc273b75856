/*
 * Puts a stream's totals into one line: frames, size, format, rate and gaps, then the sync point
 * spacing where it tells something.
 */
#include "StreamReport.h"

#include "CardIdentifiers.h"

std::string StreamReport::Text() const
{
    // One start time gives no interval, so fewer than two frames read "no fps".
    std::string text = std::to_string(frames) + (frames == 1 ? " frame, " : " frames, ") +
                       std::to_string(format.width) + 'x' + std::to_string(format.height) + ' ' +
                       SubtypeName(format.subtype) + ", " + (frames > 1 ? RateText(rate) : std::string("no")) +
                       " fps from the sample times, " + std::to_string(gaps) + " gaps";
    // RGB32 is uncompressed, so sync points say nothing there.
    if (format.subtype != kCardRgb32 && syncPoints > 0) {
        if (syncSpacing.size() == 1) {
            const std::size_t every = syncSpacing.front();
            text +=
                every == 1 ? ", a sync point every frame" : ", a sync point every " + std::to_string(every) + " frames";
        } else if (syncSpacing.empty()) {
            // A sync point without a spacing is the only one.
            text += ", 1 sync point";
        } else {
            text += ", sync points every ";
            for (std::size_t i = 0; i < syncSpacing.size(); ++i) {
                // Spacings 15, 30 and 45 read "15, 30 or 45".
                text += (i == 0 ? "" : i + 1 == syncSpacing.size() ? " or " : ", ") + std::to_string(syncSpacing[i]);
            }
            text += " frames";
        }
    }
    return text;
}
