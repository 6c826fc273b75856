/*
 * Ties each card's type code to its source class in the host's factory, one creator per card, each
 * taking a string.
 */
#include "Tama.h"

#include "KCTamaCardKinds.h"
#include "KCTamaVideoSourceTamaro.h"
#include "KCTamaVideoSourceTamaroDiligent.h"
#include "KCVsFactorySource.h"

#include <string>

void Tama::InitTamaDll()
{
    KCVsFactorySource::Instance()->RegisterCreator<KCTamaVideoSourceTamaro, const std::string&>(kTamaroCard.typeCode);
    KCVsFactorySource::Instance()->RegisterCreator<KCTamaVideoSourceTamaroDiligent, const std::string&>(
        kDavuvuriCard.typeCode);
}
