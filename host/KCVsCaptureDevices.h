#pragma once

#include "KCVsExport.h"

#include "ComPtr.h"

#include <strmif.h>

#include <string>
#include <vector>

// The capture devices a source can name by its identifying string. A program
// registers filters here under a name (the simulated cards, in-process
// drivers); each registration holds one reference until it is removed. On
// Windows, a name registered nowhere here is looked up among the system's
// video capture devices by friendly name. Any thread may use it at any time.
class KCVS_API KCVsCaptureDevices {
public:
    static void Register(const std::string& name, IBaseFilter* filter);
    static void Unregister(const std::string& name);
    // A new reference to the filter registered under the name, or null.
    static ComPtr<IBaseFilter> Find(const std::string& name);
    // The names registered here, in order; not the system's devices.
    static std::vector<std::string> Registered();
    // The found filter joins the host's graph under the name it was found
    // by; false where the graph refuses it. Without DirectShow a source is
    // given no graph, and there is nothing to join.
    static bool JoinGraph(IGraphBuilder* graph, IBaseFilter* filter, const std::string& name);

#ifdef _WIN32
    // The system's video capture devices, in the enumerator's order, as Find
    // walks them; none where COM is not initialised or the category is empty.
    static std::vector<ComPtr<IMoniker>> SystemDevices();
    // A text property of a device's registration ("FriendlyName", "CLSID"),
    // or nothing.
    static std::wstring Property(IMoniker* device, const wchar_t* name);
    // A friendly name as Find compares it with an identifying string: in the
    // ANSI code page; whole, where asked, says whether every character has a
    // form there.
    static std::string HostName(const std::wstring& friendlyName, bool* whole = nullptr);
#endif

private:
    // The system's device of the friendly name, as HostName narrows it; COM
    // is the host's to initialise, and without it nothing is found. None off
    // Windows.
    static ComPtr<IBaseFilter> FindSystemDevice(const std::string& name);
};
