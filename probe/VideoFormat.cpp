/*
 * Puts video formats into words: the two Text methods join a size, a subtype's name and a rate
 * from the helpers here.
 */
#include "VideoFormat.h"

#include "CallText.h"
#include "CardIdentifiers.h"

#include <cstdio>

namespace {

std::string Size(int width, int height) { return std::to_string(width) + 'x' + std::to_string(height); }

std::string Rate(double rate) { return rate > 0 ? RateText(rate) + " fps" : "a rate it does not give"; }

} // namespace

std::string SubtypeName(const GUID& subtype)
{
    for (const VideoSubtypeName& named : kVideoSubtypeNames) {
        if (named.subtype == subtype) {
            return named.name;
        }
    }
    return CallText::Text(subtype);
}

std::string RateText(double rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", rate);
    std::string shown = text;
    // A finite rate has a point and two decimals, so the loop stops at the point at the latest:
    // "30.00" becomes "30." and then "30", while "29.97" stays whole.
    while (shown.back() == '0') {
        shown.pop_back();
    }
    if (shown.back() == '.') {
        shown.pop_back();
    }
    return shown;
}

std::string VideoFormat::Text() const { return Size(width, height) + ' ' + SubtypeName(subtype) + " at " + Rate(rate); }

std::string VideoFormatRange::Text() const
{
    const std::string sizes = minWidth == maxWidth && minHeight == maxHeight
                                  ? Size(maxWidth, maxHeight)
                                  : "from " + Size(minWidth, minHeight) + " to " + Size(maxWidth, maxHeight);
    const std::string range = RateText(minRate) + " to " + RateText(maxRate) + " fps";
    // Equal limits read as one rate. Otherwise the media type's rate leads when it gives one, with
    // the range after it.
    const std::string rates = minRate == maxRate ? Rate(maxRate) : rate > 0 ? Rate(rate) + ", takes " + range : range;
    return SubtypeName(subtype) + ' ' + sizes + " at " + rates;
}
