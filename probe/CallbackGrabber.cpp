/*
 * Puts the platform's sample grabber into a graph and hands it the callback: the constructor
 * creates, adds and sets it, and the destructor takes the callback back.
 */
#include "CallbackGrabber.h"

#include "ProbeError.h"

// MinGW's qedit.h leaves out the class its strmiids library defines.
extern "C" const CLSID CLSID_SampleGrabber;

CallbackGrabber::CallbackGrabber(IGraphBuilder* graph, const wchar_t* name, ISampleGrabberCB* callback)
{
    ThrowIfFailed(
        CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter_.ReceiveVoid()),
        "cannot create the platform's sample grabber");
    ThrowIfFailed(graph->AddFilter(filter_.Get(), name), "cannot add the sample grabber to the graph");
    ThrowIfFailed(filter_.QueryTo(grabbing_), "the platform's sample grabber has no ISampleGrabber");
    // The 0 picks SampleCB over BufferCB, so the callback gets the IMediaSample itself with its
    // times and flags.
    const HRESULT set = grabbing_->SetCallback(callback, 0);
    if (FAILED(set)) {
        grabbing_.Reset();
        ThrowIfFailed(set, "the sample grabber takes no callback");
    }
}

CallbackGrabber::~CallbackGrabber()
{
    if (grabbing_) {
        grabbing_->SetCallback(nullptr, 0);
    }
}
