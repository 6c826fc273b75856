#include "HostGraph.h"

// No DirectShow: COM needs nothing, and sources are given no graph.
HostCom::HostCom() = default;

HostCom::~HostCom() = default;

HostGraph HostGraph::New() { return {}; }

IGraphBuilder* HostGraph::Get() const { return nullptr; }

void HostGraph::Reset() {}
