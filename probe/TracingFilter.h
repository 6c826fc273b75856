#pragma once

#include "ComPtr.h"
#include "SimCall.h"

#include <strmif.h>

#include <vector>

// A recording stand-in for any card's capture filter. The plug-in is given
// the stand-in; it forwards every filter method to the device's filter and
// hands out, for the two card interfaces, wrappers that forward each slot to
// the driver and record the call, its arguments, the value each out-argument
// holds as the call returns (" = 25") and the driver's result, in the
// simulated card's line form. One COM object with one reference count and one
// identity; a refused QueryInterface leaves null. Interfaces other than the
// filter's own and the card's are refused: handing out the device's own
// would break that identity.
class TracingFilter {
public:
    // A new stand-in for the filter, with the one reference the caller owns,
    // and where its calls are recorded. The record outlives the stand-in.
    static ComPtr<IBaseFilter> Wrap(IBaseFilter* device, std::vector<SimCall>& record);

    // The references held on a stand-in, the caller's own included.
    static ULONG References(IBaseFilter* standIn);
};
