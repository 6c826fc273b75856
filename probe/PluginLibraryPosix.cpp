/*
 * Loads the plug-in through dlopen and dlsym, and finds the program's folder through
 * /proc/self/exe.
 */
#include "PluginLibrary.h"

#include "ProbeError.h"
#include "TextEncoding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

PluginLibrary::PluginLibrary(const std::string& path)
{
    // RTLD_NOW resolves the library's functions at once, so a missing one fails here with a reason
    // and not at a later call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // The system's reason, which begins with the path once more.
        std::string reason = dlerror();
        if (reason.rfind(path + ": ", 0) == 0) {
            reason.erase(0, path.size() + 2);
        }
        throw ProbeError("cannot load the plug-in " + TextEncoding::QuotedPath(path) + ": " + reason);
    }
    entry_ = reinterpret_cast<void (*)()>(dlsym(handle_, kEntry));
    RequireEntry(path);
}

const char* const PluginLibrary::kNoVersion = "no version resource (Windows builds carry one)";

void PluginLibrary::Unload() { dlclose(handle_); }

// Only Windows libraries carry a version resource.
std::optional<std::string> PluginLibrary::Version(const std::string&) { return std::nullopt; }

std::string PluginLibrary::ProgramFolder()
{
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // readlink ends its result with no null, so the length bounds the text; a failure gives an
    // empty program.
    const std::string program = length > 0 ? std::string(path.data(), static_cast<std::size_t>(length)) : "";
    // Without a slash, npos + 1 wraps to 0 and the folder is empty.
    return program.substr(0, program.find_last_of('/') + 1);
}

bool PluginLibrary::Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
