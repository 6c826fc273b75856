// The two cards the plug-in adds to the host's source factory, as every part
// names them: the plug-in registers a creator under each type code and its
// sources carry it, the probe takes --card by word or code and names the
// card it drives, the simulated card registers a device for each, and the
// tests ask for each.
#pragma once

struct KCTamaCardKind {
    int typeCode;          // the host's source type code
    const char* name;      // "Tamaro Davuvuri"
    const char* word;      // the probe's --card word, in any case
    bool encoder;          // whether the board carries the MPEG-4 encoder
    const char* simulated; // the simulated card's device name
};

inline constexpr KCTamaCardKind kTamaroCard{3, "Tamaro", "tamaro", false, "Simulated Tamaro"};
inline constexpr KCTamaCardKind kDavuvuriCard{4, "Tamaro Davuvuri", "davuvuri", true, "Simulated Tamaro Davuvuri"};
inline constexpr KCTamaCardKind kTamaCards[] = {kTamaroCard, kDavuvuriCard};

// The card of a type code; null for a code that is neither.
constexpr const KCTamaCardKind* KCTamaCardOf(int typeCode)
{
    for (const KCTamaCardKind& card : kTamaCards) {
        if (card.typeCode == typeCode) {
            return &card;
        }
    }
    return nullptr;
}
