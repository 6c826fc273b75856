#pragma once

#include <boost/any.hpp>

namespace of_internal {

// A creator that overrides nothing builds nothing and accepts any argument.
template <class TBase>
struct KCGenOfCreatorBase {
    virtual ~KCGenOfCreatorBase() {}
    virtual TBase* Create() { return nullptr; }
    virtual void SetArg1(boost::any) {}
    virtual void SetArg2(boost::any) {}
    virtual void SetArg3(boost::any) {}
    virtual void SetArg4(boost::any) {}
};

} // namespace of_internal
