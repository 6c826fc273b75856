#pragma once

#include "KCGenOfCreator1.h"
#include "KCGenOfCreatorBase.h"
#include "KCVsExport.h"
#include "KCVsSource.h"

#include <map>

// The host's one source factory: a creator per source type code. Plug-ins
// fill the map; its holder owns what is in it.
class KCVS_API KCVsFactorySource {
public:
    static KCVsFactorySource* Instance();

    // A new creator of TProduct under the code. The host's libraries export
    // no code for it: each plug-in compiles it with its own products.
    template <class TProduct, class TArg1>
    void RegisterCreator(int code);

    // Destroys every creator in the map and empties it, as the map's holder
    // must before it unloads the plug-ins whose code the creators run.
    void DestroyCreators();

    // The host's binary interface: plug-ins subscript the map in place.
    std::map<int, of_internal::KCGenOfCreatorBase<KCVsSource>*> creators;

private:
    KCVsFactorySource() = default;
    ~KCVsFactorySource() = default;
};

// The creator is made before the map is touched, so a failed allocation leaves
// no empty entry behind. A creator already under the code is replaced, not
// destroyed: whoever took it out of the map may still hold it.
template <class TProduct, class TArg1>
void KCVsFactorySource::RegisterCreator(int code)
{
    auto* creator = new of_internal::KCGenOfCreator1<KCVsSource, TProduct, TArg1>;
    creators[code] = creator;
}
