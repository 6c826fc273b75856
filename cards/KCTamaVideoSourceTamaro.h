#pragma once

#include "KCVsSourceCaptureSource.h"
#include "TamaExport.h"

#include <string>

// The Tamaro capture card as a host video source (type code 3).
class TAMA_API KCTamaVideoSourceTamaro : public KCVsSourceCaptureSource {
public:
    explicit KCTamaVideoSourceTamaro(const std::string& identifier);
    KCTamaVideoSourceTamaro(const KCTamaVideoSourceTamaro& other);
    KCTamaVideoSourceTamaro& operator=(const KCTamaVideoSourceTamaro& other);
    ~KCTamaVideoSourceTamaro() override;

    // The card's configuration, made on the first call that finds a filter and
    // kept for the source's life; null while there is no filter.
    KCVsSourceConfiguration* GetConfiguration() override;
};
