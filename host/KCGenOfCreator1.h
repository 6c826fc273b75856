#pragma once

#include "KCGenOfCreatorBase.h"

#include <boost/any.hpp>

#include <type_traits>

namespace of_internal {

// Builds TProduct from the one argument last given to SetArg1.
template <class TBase, class TProduct, class TArg1>
struct KCGenOfCreator1 : KCGenOfCreatorBase<TBase> {
    using Argument = std::remove_cv_t<std::remove_reference_t<TArg1>>;

    ~KCGenOfCreator1() override {}

    TBase* Create() override { return new TProduct(argument1); }

    // Only an argument of exactly Argument's type is taken; anything else
    // throws boost::bad_any_cast and leaves the stored argument as it was.
    void SetArg1(boost::any value) override { argument1 = boost::any_cast<const Argument&>(value); }

    Argument argument1;
};

} // namespace of_internal
