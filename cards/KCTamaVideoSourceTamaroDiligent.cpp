/*
 * Turns the Tamaro source into the Davuvuri card's with another type code and a GetConfiguration
 * that creates the encoder-aware configuration, stored in the same inherited pointer.
 */
#include "KCTamaVideoSourceTamaroDiligent.h"

#include "KCTamaCardKinds.h"
#include "KCTamaTamaroDiligentConfiguration.h"

KCTamaVideoSourceTamaroDiligent::KCTamaVideoSourceTamaroDiligent(const std::string& identifier)
    : KCTamaVideoSourceTamaro(identifier)
{
    // The Tamaro constructor has just stored its own code, so this assignment has to come after
    // it.
    typeCode = kDavuvuriCard.typeCode;
}

KCTamaVideoSourceTamaroDiligent::KCTamaVideoSourceTamaroDiligent(const KCTamaVideoSourceTamaroDiligent& other) =
    default;

KCTamaVideoSourceTamaroDiligent&
KCTamaVideoSourceTamaroDiligent::operator=(const KCTamaVideoSourceTamaroDiligent& other) = default;

// The Tamaro card's destructor deletes the configuration, whole.
KCTamaVideoSourceTamaroDiligent::~KCTamaVideoSourceTamaroDiligent() = default;

KCVsSourceConfiguration* KCTamaVideoSourceTamaroDiligent::GetConfiguration()
{
    if (!configuration && filter) {
        configuration = new KCTamaTamaroDiligentConfiguration(filter);
    }
    return configuration;
}
