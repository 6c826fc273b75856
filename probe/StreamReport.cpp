#include "StreamReport.h"

#include "CardIdentifiers.h"
#include "OrList.h"

#include <cmath>

double StreamReport::Vops::BytesPerSecond(std::size_t frames, double rate) const
{
    return frames > 0 ? static_cast<double>(bytes) / static_cast<double>(frames) * rate : 0;
}

std::string StreamReport::Text() const
{
    std::string text = std::to_string(frames) + (frames == 1 ? " frame, " : " frames, ") +
                       std::to_string(format.width) + 'x' + std::to_string(format.height) + ' ' +
                       SubtypeName(format.subtype) + ", " + (frames > 1 ? RateText(rate) : std::string("no")) +
                       " fps from the sample times, " + std::to_string(gaps) + " gaps";
    const auto every = [](const std::vector<std::size_t>& spacing, std::size_t count, const std::string& article,
                          const std::string& what) {
        if (count == 0) {
            return std::string();
        }
        if (spacing.empty()) {
            return ", 1 " + what;
        }
        if (spacing.size() == 1) {
            return spacing.front() == 1
                       ? ", " + article + " " + what + " every frame"
                       : ", " + article + " " + what + " every " + std::to_string(spacing.front()) + " frames";
        }
        return ", " + what + "s every " + OrList(spacing, [](std::size_t n) { return std::to_string(n); }) + " frames";
    };
    if (mpeg4) {
        const auto count = [](std::size_t n, const char* what) {
            return std::to_string(n) + ' ' + what + (n == 1 ? "" : "s");
        };
        text += ", " + count(mpeg4->i, "I-VOP") + " and " + count(mpeg4->p, "P-VOP");
        if (mpeg4->other > 0) {
            text += ", " + count(mpeg4->other, "other VOP");
        }
        if (mpeg4->none > 0) {
            text += ", " + count(mpeg4->none, "sample") + " of no VOP";
        }
        text += every(mpeg4->iSpacing, mpeg4->i, "an", "I-VOP");
        if (mpeg4->layerSize) {
            text += ", a VOL of " + std::to_string(mpeg4->layerSize->first) + 'x' +
                    std::to_string(mpeg4->layerSize->second);
        }
        if (frames > 1) {
            text += ", " + std::to_string(std::llround(mpeg4->BytesPerSecond(frames, rate))) + " bytes a second";
        }
    } else if (format.subtype != kCardRgb32) {
        text += every(syncSpacing, syncPoints, "a", "sync point");
    }
    return text;
}
