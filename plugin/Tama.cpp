#include "Tama.h"

#include "KCTamaVideoSourceTamaro.h"
#include "KCTamaVideoSourceTamaroDiligent.h"
#include "KCVsFactorySource.h"

#include <string>

void Tama::InitTamaDll()
{
    KCVsFactorySource::Instance()->RegisterCreator<KCTamaVideoSourceTamaro, const std::string&>(3);
    KCVsFactorySource::Instance()->RegisterCreator<KCTamaVideoSourceTamaroDiligent, const std::string&>(4);
}
