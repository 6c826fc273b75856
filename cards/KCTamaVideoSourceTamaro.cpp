/*
 * Gives the host a source for the Tamaro card: it stores the card's type code, creates the
 * configuration when GetConfiguration first finds a filter, and deletes it in the destructor.
 */
#include "KCTamaVideoSourceTamaro.h"

#include "KCTamaCardKinds.h"
#include "KCTamaTamaroConfiguration.h"

KCTamaVideoSourceTamaro::KCTamaVideoSourceTamaro(const std::string& identifier) : KCVsSourceCaptureSource(identifier)
{
    typeCode = kTamaroCard.typeCode;
}

KCTamaVideoSourceTamaro::KCTamaVideoSourceTamaro(const KCTamaVideoSourceTamaro& other) : KCVsSourceCaptureSource(other)
{
}

KCTamaVideoSourceTamaro& KCTamaVideoSourceTamaro::operator=(const KCTamaVideoSourceTamaro& other)
{
    KCVsSourceCaptureSource::operator=(other);
    return *this;
}

KCTamaVideoSourceTamaro::~KCTamaVideoSourceTamaro()
{
    delete configuration;
    // The host base's destructor runs next; the null keeps it from finding a deleted object.
    configuration = nullptr;
}

KCVsSourceConfiguration* KCTamaVideoSourceTamaro::GetConfiguration()
{
    if (!configuration && filter) {
        configuration = new KCTamaTamaroConfiguration(filter);
    }
    return configuration;
}
