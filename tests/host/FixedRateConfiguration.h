#pragma once

#include "KCVsSourceConfiguration.h"

#include <string>

// A configuration of no card in particular, whose card reports a fixed rate:
// enough to exercise what the host's base class does by itself.
class FixedRateConfiguration : public KCVsSourceConfiguration {
public:
    explicit FixedRateConfiguration(double rate) : KCVsSourceConfiguration(nullptr), rate(rate) {}
    bool IsDeviceOk() override { return true; }
    KCVsVideoSettings GetVideoSettings() override { return {}; }
    void SetVideoSettings(const KCVsVideoSettings&) override {}
    void SetDeviceString(const std::string&) override {}
    double GetFrameRate() override { return rate; }

    double rate;
};
