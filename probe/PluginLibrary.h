#pragma once

#include <optional>
#include <string>
#include <vector>

// The plug-in, loaded by file name as a host loads it, and its entry found by
// the name the compiler gives Tama::InitTamaDll. Unloaded when it goes. The
// system's part is PluginLibraryWin32.cpp or PluginLibraryPosix.cpp.
class PluginLibrary {
public:
    // Throws ProbeError when the file does not load or lacks the entry.
    explicit PluginLibrary(const std::string& path);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    void InitTamaDll() const { entry_(); }

    // Where the probe looks for the plug-in's file when it is given none:
    // beside the running program, then in the release's host folder beside
    // the program's (host/ and tools/).
    static std::vector<std::string> Places();
    // The first of the places that holds the file, or the first place.
    static std::string BesideProgram();
    static bool Exists(const std::string& path);
    // The file's version as its version resource gives it ("1.8.0.0"), read
    // without loading the file; nothing where it has none, and off Windows.
    static std::optional<std::string> Version(const std::string& path);
    // What --version says of a plug-in without a version resource.
    static const char* const kNoVersion;
    // The places looked in and found empty, for people: "none found at A
    // and B; --plugin PATH names another".
    static std::string NoneFound(const std::vector<std::string>& places);

    // The running program's folder, with its separator at the end: where the
    // release keeps the tools beside the probe.
    static std::string ProgramFolder();

private:
    // Unloads and throws where the library has no entry.
    void RequireEntry(const std::string& path);
    void Unload();

    // The name the compiler gives Tama::InitTamaDll.
    static const char* const kEntry;

    void* handle_ = nullptr;
    void (*entry_)() = nullptr;
};
