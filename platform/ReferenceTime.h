// DirectShow's unit of time: a REFERENCE_TIME, a media type's AvgTimePerFrame
// and a capability's frame intervals all count 100 ns.
#pragma once

#include <ratio>

using ReferenceUnit = std::ratio<1, 10000000>;
inline constexpr double kUnitsPerSecond = ReferenceUnit::den;
