#include "KCVsFactorySource.h"

KCVsFactorySource* KCVsFactorySource::Instance()
{
    // Never destroyed: its creators run code of plug-ins that may already be
    // unloaded when static objects are torn down.
    static KCVsFactorySource* const factory = new KCVsFactorySource;
    return factory;
}

void KCVsFactorySource::DestroyCreators()
{
    for (auto& [code, creator] : creators) {
        delete creator;
    }
    creators.clear();
}
