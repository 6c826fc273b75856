/*
 * Holds what loading a plug-in shares between the systems: the check that the entry was found, and
 * the search for the file in the places built from ProgramFolder.
 */
#include "PluginLibrary.h"

#include "ProbeError.h"
#include "TamaBuild.h"
#include "TextEncoding.h"

const char* const PluginLibrary::kEntry = "_ZN4Tama11InitTamaDllEv";

void PluginLibrary::RequireEntry(const std::string& path)
{
    // A constructor that throws gets no destructor call, so the library is unloaded here before
    // the throw.
    if (!entry_) {
        Unload();
        throw ProbeError(TextEncoding::QuotedPath(path) + " is not a Tamaro plug-in: it has no Tama::InitTamaDll (" +
                         kEntry + ")");
    }
}

PluginLibrary::~PluginLibrary() { Unload(); }

std::string PluginLibrary::NoneFound(const std::vector<std::string>& places)
{
    std::string looked;
    for (std::size_t i = 0; i < places.size(); ++i) {
        looked += (i == 0 ? "" : i + 1 == places.size() ? " and " : ", ") + TextEncoding::Printable(places[i]);
    }
    return "none found at " + looked + "; --plugin PATH names another";
}

std::vector<std::string> PluginLibrary::Places()
{
    // Beside the probe, as in the build; else in the host's folder of the
    // release, beside the tools' folder.
    const std::string folder = ProgramFolder();
    // The search starts before the closing separator, so it finds the one ahead of the last
    // folder: "/opt/r/tools/" is cut to "/opt/r/", which makes "/opt/r/host/" and the file name.
    const std::size_t parent = folder.find_last_of("\\/", folder.size() >= 2 ? folder.size() - 2 : 0);
    const std::string released = folder.substr(0, parent == std::string::npos ? 0 : parent + 1) + "host" +
                                 (folder.empty() ? '/' : folder.back()) + TAMA_PLUGIN_FILE_NAME;
    return {folder + TAMA_PLUGIN_FILE_NAME, released};
}

std::string PluginLibrary::BesideProgram()
{
    const std::vector<std::string> places = Places();
    for (const std::string& place : places) {
        if (Exists(place)) {
            return place;
        }
    }
    return places.front();
}
