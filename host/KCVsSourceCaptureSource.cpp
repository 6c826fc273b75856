#include "KCVsSourceCaptureSource.h"

#include "KCVsCaptureDevices.h"

KCVsSourceCaptureSource::KCVsSourceCaptureSource(const std::string& identifier) : identifier(identifier) {}

KCVsSourceCaptureSource::KCVsSourceCaptureSource(const KCVsSourceCaptureSource& other)
    : KCVsSource(other), typeCode(other.typeCode), identifier(other.identifier)
{
}

KCVsSourceCaptureSource& KCVsSourceCaptureSource::operator=(const KCVsSourceCaptureSource& other)
{
    if (this != &other) {
        Detach();
        typeCode = other.typeCode;
        identifier = other.identifier;
    }
    return *this;
}

// The framework has the derived source delete its configuration before this
// runs; a base that deleted it again would hide a source that does not.
KCVsSourceCaptureSource::~KCVsSourceCaptureSource()
{
    if (filter) {
        filter->Release();
    }
}

void KCVsSourceCaptureSource::Detach()
{
    // The configuration holds interfaces of the filter: it goes first.
    delete configuration;
    configuration = nullptr;
    if (filter) {
        filter->Release();
        filter = nullptr;
    }
}

IBaseFilter* KCVsSourceCaptureSource::AddSourceFilter(IGraphBuilder* graph)
{
    ComPtr<IBaseFilter> found = KCVsCaptureDevices::Find(identifier);
    // A filter that cannot join the graph captures nothing: the source keeps none.
    if (found && !KCVsCaptureDevices::JoinGraph(graph, found.Get(), identifier)) {
        found.Reset();
    }
    if (filter) {
        filter->Release();
    }
    filter = found.Detach();
    if (filter) {
        InitSourceFilter();
    }
    return filter;
}

KCVsSourceConfiguration* KCVsSourceCaptureSource::GetConfiguration() { return configuration; }

GUID KCVsSourceCaptureSource::CalcPreferedMediaSubType(IPin*, const GUID& wanted) { return wanted; }

void KCVsSourceCaptureSource::InitSourceFilter() {}
