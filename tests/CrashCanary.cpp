// Made to crash after a filter graph has been created and released: under
// Wine such a program can exit 0 with half its cases unrun. CTest expects its
// checked run to fail, so the suite shows on every run that a crash is caught
// whatever the exit status says.
#include <dshow.h>
#include <gtest/gtest.h>

namespace {

TEST(CrashCanary, UsesAFilterGraph)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    graph->Release();
    CoUninitialize();
}

TEST(CrashCanary, ThenFaults)
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

TEST(CrashCanary, NeverRuns) { SUCCEED(); }

} // namespace
