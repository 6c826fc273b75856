#include "Tama.h"

#include "KCGenOfCreator1.h"
#include "KCTamaVideoSourceTamaro.h"
#include "KCTamaVideoSourceTamaroDiligent.h"

#include <string>

void Tama::InitTamaDll()
{
    KCVsFactorySource::Instance()->RegisterCreator<KCTamaVideoSourceTamaro, const std::string&>(3);
    KCVsFactorySource::Instance()->RegisterCreator<KCTamaVideoSourceTamaroDiligent, const std::string&>(4);
}
