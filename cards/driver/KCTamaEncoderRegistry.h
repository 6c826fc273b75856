// Where the Davuvuri card's encoder settings live: two DWORD values in the
// card's key below the maker's common key in HKEY_LOCAL_MACHINE. The plug-in
// reads them at every compressed application; tools and tests write them.
#pragma once

#include "kstringutil.h"

#include <string>

struct KCTamaEncoderRegistry {
    static constexpr const char* kKeyFormat = "Software\\Kavrel\\Common\\%s";
    static constexpr const char* kCard = "Tamaro Davuvuri";

    static constexpr const char* kGopSize = "GopSize";
    static constexpr unsigned long kGopSizeDefault = 10;
    static constexpr const char* kQuality = "VideoQuality";
    static constexpr unsigned long kQualityDefault = 85;

    // The key's path, built anew each time: the format with the card's name
    // put in place by the host's formatter.
    static std::string Key()
    {
        std::string key = kKeyFormat;
        kstringutil::formatinplace(&key, kCard);
        return key;
    }
};
