// COM and a filter graph as a host has them when it builds a source: on
// Windows an apartment for the run and a CLSID_FilterGraph for each source;
// elsewhere there is no DirectShow, and sources are given no graph.
#pragma once

#include "ComPtr.h"

#include <strmif.h>

// COM for the run, as a host initialises it before it builds a graph.
class HostCom {
public:
    HostCom();
    ~HostCom(); // NOLINT(performance-trivially-destructible): Windows' ends COM
    HostCom(const HostCom&) = delete;
    HostCom& operator=(const HostCom&) = delete;

private:
    [[maybe_unused]] bool initialised_ = false; // and so is to be uninitialised
};

class HostGraph {
public:
    // A new graph; throws ProbeError when the platform makes none.
    static HostGraph New();
    HostGraph() = default;

    IGraphBuilder* Get() const;
    // The graph goes, and with it the filters it holds.
    void Reset();

private:
#ifdef _WIN32
    ComPtr<IGraphBuilder> graph_;
#endif
};
