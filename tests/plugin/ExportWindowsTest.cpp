// The plug-in DLL's own entry point, as the Windows loader calls it.
#include "KCVsFactorySource.h"
#include "PluginImage.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <thread>

namespace {

TEST(ExportTest, EntryPointAgreesToEveryNotificationAndRegistersNothing)
{
    auto& creators = KCVsFactorySource::Instance()->creators;
    const auto before = creators;
    // Process attach: an entry point that said no would fail the load.
    HMODULE library = LoadLibraryA(kPlugin);
    ASSERT_NE(library, nullptr) << LoadError();

    // The loader ignores the answer to thread notifications; ask the entry point itself.
    const auto* base = reinterpret_cast<const BYTE*>(library);
    const auto* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    using EntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
    const auto entryPoint =
        reinterpret_cast<EntryPoint>(reinterpret_cast<std::uintptr_t>(base + nt->OptionalHeader.AddressOfEntryPoint));
    EXPECT_EQ(entryPoint(library, DLL_THREAD_ATTACH, nullptr), TRUE);
    EXPECT_EQ(entryPoint(library, DLL_THREAD_DETACH, nullptr), TRUE);
    std::thread([] {}).join();

    EXPECT_EQ(creators, before);
    EXPECT_TRUE(Unload(library));
    EXPECT_EQ(creators, before);
}

} // namespace
