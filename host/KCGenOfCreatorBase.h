#pragma once

#include <boost/any.hpp>

namespace of_internal {

// A creator that overrides nothing builds nothing and accepts any argument.
template <class TBase>
struct KCGenOfCreatorBase {
    virtual ~KCGenOfCreatorBase() {}
    virtual TBase* Create() { return nullptr; }
    // By value, as the host's binary interface has them.
    virtual void SetArg1(boost::any) {} // NOLINT(performance-unnecessary-value-param)
    virtual void SetArg2(boost::any) {} // NOLINT(performance-unnecessary-value-param)
    virtual void SetArg3(boost::any) {} // NOLINT(performance-unnecessary-value-param)
    virtual void SetArg4(boost::any) {} // NOLINT(performance-unnecessary-value-param)
};

} // namespace of_internal
