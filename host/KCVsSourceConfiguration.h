#pragma once

#include "IKCVsSourceConfiguration.h"
#include "KCVsExport.h"

#include <strmif.h>

// The host's base for card configurations: no property pages, and the frame
// duration derived from the card's frame rate.
class KCVS_API KCVsSourceConfiguration : public IKCVsSourceConfiguration {
public:
    // The filter is borrowed from the source, which outlives its configuration.
    explicit KCVsSourceConfiguration(IBaseFilter* filter);

    bool HasPropertyPages() override;
    void ShowPropertyPages(HWND parent) override;
    // Microseconds per frame, rounded to the nearest; 0 when the rate is not a
    // positive finite number.
    std::int64_t GetMicrosPerFrame() override;
    ~KCVsSourceConfiguration() override;

protected:
    IBaseFilter* filter;
};
