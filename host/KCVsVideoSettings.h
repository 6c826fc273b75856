#pragma once

#include "KCVsExport.h"

#include <string>

// The host's video-settings record, passed and stored by value.
class KCVS_API KCVsVideoSettings {
public:
    KCVsVideoSettings() = default;
    KCVsVideoSettings(const KCVsVideoSettings&) = default;
    KCVsVideoSettings& operator=(const KCVsVideoSettings&) = default;
    virtual ~KCVsVideoSettings();

    // The host's binary interface: plug-ins read and write these fields in
    // place, so their types and order are fixed.
    int standard = 1;         // 1, or 2 for the 29.97 frames per second standard
    int frameSize = 0;        // frame size code, 0 to 3
    bool compressed = false;  // MPEG-4 output wanted
    std::string deviceString; // the card's three device parameters, as text
};
