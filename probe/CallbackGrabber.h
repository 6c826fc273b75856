// The platform's sample grabber in a graph, calling back for each sample
// that passes it until it goes: how the probe counts and keeps what a card's
// pin delivers.
#pragma once

#include "ComPtr.h"

#include <qedit.h>
#include <strmif.h>

class CallbackGrabber {
public:
    // Adds it to the graph under the name, with the callback, which it holds
    // a reference to while set. Throws ProbeError when the platform has no
    // sample grabber or it takes no callback.
    CallbackGrabber(IGraphBuilder* graph, const wchar_t* name, ISampleGrabberCB* callback);
    // The callback is let go; the filter stays in its graph.
    ~CallbackGrabber();
    CallbackGrabber(const CallbackGrabber&) = delete;
    CallbackGrabber& operator=(const CallbackGrabber&) = delete;

    IBaseFilter* Filter() const { return filter_.Get(); }

private:
    ComPtr<IBaseFilter> filter_;
    ComPtr<ISampleGrabber> grabbing_;
};
