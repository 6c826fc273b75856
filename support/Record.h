#pragma once

#include "KCVsVideoSettings.h"

#include <string>

// A settings record with the four fields the cards act on.
inline KCVsVideoSettings Record(int standard, int frameSize, bool compressed, std::string deviceString = "")
{
    KCVsVideoSettings record;
    record.standard = standard;
    record.frameSize = frameSize;
    record.compressed = compressed;
    record.deviceString = std::move(deviceString);
    return record;
}
