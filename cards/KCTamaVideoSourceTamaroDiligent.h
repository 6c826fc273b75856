#pragma once

#include "KCTamaVideoSourceTamaro.h"
#include "TamaExport.h"

#include <string>

// The Tamaro Davuvuri card, the Tamaro card with an MPEG-4 encoder on board,
// as a host video source (type code 4). Hosts know this card's classes by the
// framework's names, which end in "Diligent" and are fixed by the exports and
// the host's configuration table; everything else in the code calls the card
// Davuvuri.
class TAMA_API KCTamaVideoSourceTamaroDiligent : public KCTamaVideoSourceTamaro {
public:
    explicit KCTamaVideoSourceTamaroDiligent(const std::string& identifier);
    // Copying copies the host base and nothing else, as for the Tamaro card.
    KCTamaVideoSourceTamaroDiligent(const KCTamaVideoSourceTamaroDiligent& other);
    KCTamaVideoSourceTamaroDiligent& operator=(const KCTamaVideoSourceTamaroDiligent& other);
    ~KCTamaVideoSourceTamaroDiligent() override;

    KCVsSourceConfiguration* GetConfiguration() override;
};
