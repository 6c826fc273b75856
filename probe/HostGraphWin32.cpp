/*
 * Sets up COM for the run and creates filter graphs; COM must be initialised before HostGraph::New
 * is called.
 */
#include "HostGraph.h"

#include "ProbeError.h"

#include <dshow.h>

HostCom::HostCom() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

HostCom::~HostCom()
{
    // Each successful CoInitializeEx, S_FALSE included, needs one CoUninitialize; a failed one
    // must have none.
    if (initialised_) {
        CoUninitialize();
    }
}

HostGraph HostGraph::New()
{
    HostGraph made;
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                made.graph_.ReceiveVoid()))) {
        throw ProbeError("cannot create a DirectShow filter graph");
    }
    return made;
}

IGraphBuilder* HostGraph::Get() const { return graph_.Get(); }

void HostGraph::Reset() { graph_.Reset(); }
