// What the simulated card's frame model says a record leads to, written out
// from its documentation (sim/SimFormat.h) for the tests to hold it to.
#pragma once

#include "KCTamaCardKinds.h"

struct DeliveredSize {
    int width;
    int height;
};

// By standard (1, 2) and frame-size code (0 to 3) on the mode path; and on the
// Davuvuri card's explicit path (standard 2, uncompressed).
constexpr DeliveredSize kModePathSizes[2][4] = {{{704, 576}, {352, 288}, {176, 144}, {704, 288}},
                                                {{704, 480}, {352, 240}, {176, 112}, {704, 240}}};
constexpr DeliveredSize kExplicitPathSizes[4] = {{704, 480}, {352, 240}, {176, 112}, {704, 240}};

inline DeliveredSize ExpectedSize(int card, int standard, bool compressed, int frameSize)
{
    return card == kDavuvuriCard.typeCode && standard == 2 && !compressed ? kExplicitPathSizes[frameSize]
                                                                          : kModePathSizes[standard - 1][frameSize];
}

// The standard's rate, doubled by code 3 on the Davuvuri card.
inline double ExpectedRate(int card, int standard, int frameSize)
{
    const double rate = standard == 1 ? 25.0 : 29.97;
    return card == kDavuvuriCard.typeCode && frameSize == 3 ? 2 * rate : rate;
}
