// A host as the tracing device meets one on its PC, knowing nothing of the
// probe: it loads the plug-in beside it by file name, calls its entry, builds
// a Davuvuri source for the device named on its command line, adds the
// source's filter to a filter graph of its own, applies a compressed record
// and reads it back, and destroys the source. Exit status 0 when it got
// through, else 1 and a line on standard error.
//
// Usage: host_standin.exe DEVICE [STANDARD FRAMESIZE]
// The record's standard and frame size code are 1 and 0 unless given.
#include "KCTamaCardKinds.h"
#include "KCVsFactorySource.h"
#include "KCVsSourceCaptureSource.h"
#include "TamaBuild.h"
#include "WideText.h"

#include <dshow.h>
#include <shellapi.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>

namespace {

int Fail(const char* what)
{
    std::fprintf(stderr, "host_standin: %s\n", what);
    return 1;
}

struct Asked {
    // As the host's user picked it, in the ANSI code page, as the host's
    // lookup compares names; empty for a command line of another form.
    std::string device;
    KCVsVideoSettings record;
};

Asked FromCommandLine()
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    Asked asked;
    asked.record.standard = 1;
    asked.record.compressed = true;
    if (arguments && (count == 2 || count == 4)) {
        asked.device = NarrowText(arguments[1], CP_ACP);
        if (count == 4) {
            asked.record.standard = static_cast<int>(std::wcstol(arguments[2], nullptr, 10));
            asked.record.frameSize = static_cast<int>(std::wcstol(arguments[3], nullptr, 10));
        }
    }
    LocalFree(arguments);
    return asked;
}

int Drive(const std::string& device, const KCVsVideoSettings& record)
{
    HMODULE plugin = LoadLibraryA(TAMA_PLUGIN_FILE_NAME);
    if (!plugin) {
        return Fail("cannot load the plug-in");
    }
    const auto entry =
        reinterpret_cast<void (*)()>(reinterpret_cast<void*>(GetProcAddress(plugin, "_ZN4Tama11InitTamaDllEv")));
    if (!entry) {
        return Fail("the plug-in has no Tama::InitTamaDll");
    }
    entry();
    KCVsFactorySource* factory = KCVsFactorySource::Instance();
    int status = 0;
    {
        auto* creator = factory->creators[kDavuvuriCard.typeCode];
        if (!creator) {
            return Fail("no creator for the Davuvuri card");
        }
        creator->SetArg1(boost::any(device));
        std::unique_ptr<KCVsSource> source(creator->Create());
        auto* capture = dynamic_cast<KCVsSourceCaptureSource*>(source.get());
        IGraphBuilder* graph = nullptr;
        if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    reinterpret_cast<void**>(&graph)))) {
            return Fail("no filter graph");
        }
        if (!capture || !capture->AddSourceFilter(graph)) {
            status = Fail("no capture device of that name");
        } else {
            KCVsSourceConfiguration* configuration = capture->GetConfiguration();
            configuration->SetVideoSettings(record);
            configuration->IsDeviceOk();
            configuration->GetFrameRate();
            configuration->GetMicrosPerFrame();
            configuration->GetVideoSettings();
        }
        // The source goes before its graph, which holds the filter it was given.
        source.reset();
        graph->Release();
    }
    factory->DestroyCreators();
    FreeLibrary(plugin);
    return status;
}

} // namespace

int main()
{
    const Asked asked = FromCommandLine();
    if (asked.device.empty()) {
        return Fail("usage: host_standin.exe DEVICE [STANDARD FRAMESIZE]");
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        return Fail("no COM");
    }
    const int status = Drive(asked.device, asked.record);
    CoUninitialize();
    return status;
}
