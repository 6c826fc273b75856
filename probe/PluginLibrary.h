#pragma once

#include <optional>
#include <string>

// The plug-in, loaded by file name as a host loads it, and its entry found by
// the name the compiler gives Tama::InitTamaDll. Unloaded when it goes.
class PluginLibrary {
public:
    // Throws ProbeError when the file does not load or lacks the entry.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    void InitTamaDll() const { entry_(); }

    // The plug-in's file beside the running program, or in the release's
    // host folder beside the program's (host/ and tools/).
    static std::string BesideProgram();
    // The file's version as its version resource gives it ("1.8.0.0"), read
    // without loading the file; nothing where it has none, and off Windows.
    static std::optional<std::string> Version(const std::string& path);

private:
    void Unload();

    void* handle_ = nullptr;
    void (*entry_)() = nullptr;
};
