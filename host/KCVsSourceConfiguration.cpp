#include "KCVsSourceConfiguration.h"

#include <cmath>
#include <limits>

KCVsSourceConfiguration::KCVsSourceConfiguration(IBaseFilter* filter) : filter(filter) {}

KCVsSourceConfiguration::~KCVsSourceConfiguration() = default;

bool KCVsSourceConfiguration::HasPropertyPages() { return false; }

void KCVsSourceConfiguration::ShowPropertyPages(HWND) {}

std::int64_t KCVsSourceConfiguration::GetMicrosPerFrame()
{
    const double rate = GetFrameRate();
    if (!(rate > 0.0) || !std::isfinite(rate)) {
        return 0;
    }
    // A rate so small that the duration leaves the 64-bit range saturates
    // instead of wrapping to a negative duration.
    const double micros = std::round(1e6 / rate);
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    if (micros >= static_cast<double>(largest)) {
        return largest;
    }
    return static_cast<std::int64_t>(micros);
}
