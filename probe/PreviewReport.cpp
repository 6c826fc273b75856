/*
 * Puts a preview's counts into one sentence, leaving out the drawn, dropped and rate figures where
 * the renderer did not count them.
 */
#include "PreviewReport.h"

#include "CallText.h"

#include <cmath>

std::string PreviewReport::Text() const
{
    const std::string drew = counted ? "which drew " + std::to_string(drawn) + " and dropped " +
                                           std::to_string(dropped) + ", " + CallText::Text(rate) + " fps on average"
                                     : std::string("which counts none itself (no IQualProp)");
    // The time is rounded to tenths of a second, 2.96 to 3.
    return std::to_string(given) + (given == 1 ? " frame" : " frames") + " to the " + renderer + ", " + drew +
           ", from " + from + ", shown " + CallText::Text(std::round(shown * 10) / 10) + " s" +
           (closed ? ", closed by the user" : "");
}
