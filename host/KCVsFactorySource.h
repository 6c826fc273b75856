#pragma once

#include "KCVsExport.h"
#include "KCVsSource.h"

#include <map>

namespace of_internal {
template <class TBase>
struct KCGenOfCreatorBase;
}

// The host's one source factory: a creator per source type code. Plug-ins
// fill the map; whoever takes a creator out of it owns it.
class KCVS_API KCVsFactorySource {
public:
    static KCVsFactorySource* Instance();

    // Defined with the creator templates, which each plug-in compiles itself.
    template <class TProduct, class TArg1>
    void RegisterCreator(int code);

    std::map<int, of_internal::KCGenOfCreatorBase<KCVsSource>*> creators;

private:
    KCVsFactorySource() = default;
    ~KCVsFactorySource() = default;
};
