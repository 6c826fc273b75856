#pragma once

#include "KCVsExport.h"
#include "KCVsSource.h"
#include "KCVsSourceConfiguration.h"

#include <strmif.h>

#include <string>

// The host's base for sources backed by a DirectShow capture filter. The
// source owns one reference to its filter, and its configuration, if any; a
// copy names the same device but holds neither until it is built again. The
// derived source deletes the configuration it made in its own destructor and
// nulls it; this base's destructor then releases only the filter.
class KCVS_API KCVsSourceCaptureSource : public KCVsSource {
public:
    explicit KCVsSourceCaptureSource(const std::string& identifier);
    KCVsSourceCaptureSource(const KCVsSourceCaptureSource& other);
    // The target drops its own configuration and filter and becomes what a
    // copy of the other source would be.
    KCVsSourceCaptureSource& operator=(const KCVsSourceCaptureSource& other);
    ~KCVsSourceCaptureSource() override;

    // Finds the device named by the identifying string and keeps its filter;
    // a name that no device has leaves no filter.
    virtual IBaseFilter* AddSourceFilter(IGraphBuilder* graph);
    virtual KCVsSourceConfiguration* GetConfiguration();

    const std::string& GetIdentifier() const { return identifier; }

    // The host's binary interface: plug-ins compiled against this header read
    // and write these members in place, so their types and order are fixed.
    int typeCode = 0;
    IBaseFilter* filter = nullptr;
    KCVsSourceConfiguration* configuration = nullptr;

private:
    virtual GUID CalcPreferedMediaSubType(IPin* pin, const GUID& wanted);
    virtual void InitSourceFilter();

    void Detach();

    std::string identifier;
};
