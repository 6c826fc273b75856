/*
 * Answers the probe's questions that need no recording, each as text lines or as one JSON document
 * with an exitStatus of 0. ListAll goes through all listed devices, while ListFormats and
 * ShowProperties work on a single one that DeviceOf picks or simulates and sets up. Formats and
 * controls arrive as lists with a problem text beside them, which AddFormats and AddControls turn
 * into JSON and the two Write functions into lines. The functions that touch devices create a
 * HostCom first, so that it is destroyed last, after the filters they hold; PrintVersion creates
 * none.
 */
#include "Listings.h"

#include "DeviceControls.h"
#include "DeviceFormats.h"
#include "DeviceList.h"
#include "DevicePages.h"
#include "HostGraph.h"
#include "PluginLibrary.h"
#include "ProbeReport.h"
#include "SimulatedDevice.h"
#include "TamaBuild.h"
#include "TextEncoding.h"

#include <algorithm>
#include <optional>

namespace {

// What the device was asked, as an object's KEY, each item as jsonOf makes
// it; or, where it could not be asked, null and why in KEYProblem.
template <class Items, class JsonOf>
void AddAsked(const std::string& key, const std::string& problem, const Items& items, JsonOf jsonOf,
              nlohmann::ordered_json& object)
{
    // A problem takes the place of the list: "formats" becomes null and "formatsProblem" says why.
    // A reader can so tell a device that could not be asked from one that answered with nothing,
    // which gives an empty array.
    if (!problem.empty()) {
        object[key] = nullptr;
        object[key + "Problem"] = problem;
        return;
    }
    // The reference points into object, whose members move when it grows, so nothing may be added
    // to object while the loop fills the list.
    nlohmann::ordered_json& list = object[key] = nlohmann::ordered_json::array();
    for (const auto& item : items) {
        list.push_back(jsonOf(item));
    }
}

void AddFormats(const PinFormats& found, nlohmann::ordered_json& object)
{
    AddAsked(
        "formats", found.problem, found.formats,
        [](const VideoFormatRange& range) {
            return nlohmann::ordered_json{{"subtype", SubtypeName(range.subtype)},
                                          {"minWidth", range.minWidth},
                                          {"minHeight", range.minHeight},
                                          {"maxWidth", range.maxWidth},
                                          {"maxHeight", range.maxHeight},
                                          {"minRate", range.minRate},
                                          {"maxRate", range.maxRate},
                                          {"rate", range.rate}};
        },
        object);
}

void AddControls(const DeviceControls& found, nlohmann::ordered_json& object)
{
    AddAsked(
        "controls", found.problem, found.controls,
        [](const DeviceControl& control) {
            return nlohmann::ordered_json{{"name", control.name},         {"min", control.least},
                                          {"max", control.most},          {"step", control.step},
                                          {"default", control.byDefault}, {"value", control.value}};
        },
        object);
}

// The controls as lines, each with the prefix, or why there are none.
void Write(const DeviceControls& found, const std::string& prefix, std::ostream& out)
{
    if (!found.problem.empty()) {
        out << prefix << "(no controls: " << found.problem << ")\n";
    } else if (found.controls.empty()) {
        out << prefix << "(no controls: its IAMVideoProcAmp has none)\n";
    }
    for (const DeviceControl& control : found.controls) {
        // With the prefix "  control " a line reads "  control Hue: -10 to 10 in steps of 1,
        // default 0, now 3".
        out << prefix << control.name << ": " << control.least << " to " << control.most << " in steps of "
            << control.step << ", default " << control.byDefault << ", now " << control.value << '\n';
    }
}

// The formats as lines, each with the prefix.
void Write(const PinFormats& found, const std::string& prefix, std::ostream& out)
{
    // The problem line does not end the output: formats found in spite of it still follow, where
    // the JSON form gives the problem alone.
    if (!found.problem.empty()) {
        out << prefix << '(' << found.problem << ")\n";
    }
    for (const VideoFormatRange& range : found.formats) {
        out << prefix << range.Text() << '\n';
    }
}

} // namespace

void ListAll(const ProbeOptions& options, std::ostream& out, std::ostream& err)
{
    const HostCom com;
    // Made before the devices are listed and, by the order of declaration, destroyed after them.
    const SimulatedSystem system(options.sim);
    const std::vector<ListedDevice> devices = ListDevices();
    std::vector<std::string> notes;
    // The notes are gathered before any output, since the JSON document carries them too; err gets
    // them in both formats.
    for (const ListedDevice& device : devices) {
        for (const auto& said : {SettingNotes(device), NameNotes(device)}) {
            notes.insert(notes.end(), said.begin(), said.end());
        }
    }
    if (options.format == ProbeOptions::Format::Json) {
        nlohmann::ordered_json listed = nlohmann::ordered_json::array();
        for (std::size_t i = 0; i < devices.size(); ++i) {
            listed.push_back(devices[i].Json(i));
            if (options.listFormats) {
                // listed.back() is the object pushed just above, so the formats and controls join
                // that device's own entry.
                AddFormats(DeviceFormats(devices[i]), listed.back());
                AddControls(ControlsOf(devices[i]), listed.back());
            }
        }
        out << ProbeReport::Dump(nlohmann::ordered_json{{"devices", listed}, {"notes", notes}, {"exitStatus", 0}})
            << '\n';
    } else {
        out << "# Video capture devices\n";
        for (std::size_t i = 0; i < devices.size(); ++i) {
            out << devices[i].Line(i) << '\n';
            if (options.listFormats) {
                Write(DeviceFormats(devices[i]), "  ", out);
                Write(ControlsOf(devices[i]), "  control ", out);
            }
        }
        if (devices.empty()) {
            out << "# None is registered; regsvr32 TamaroSimCard.dll registers two simulated cards\n";
        }
    }
    // Flushed before the notes are written, so that the listing comes first where out and err lead
    // to the same terminal.
    out.flush();
    for (const std::string& note : notes) {
        err << "note: " << TextEncoding::OneLine(note) << '\n';
    }
}

namespace {

// The device named, or the in-process simulated card of the kind, which
// simulated then holds; with the --control settings made.
ListedDevice DeviceOf(const ProbeOptions& options, std::optional<SimulatedDevice>& simulated)
{
    // The caller owns simulated because the returned device shares the filter of the card in it.
    // Callers declare simulated before the device, so the device's hold on the filter goes first
    // and the card after it.
    ListedDevice device;
    // One of the three ways to name a device is enough to leave the choice to ChooseDevice; the
    // card kind in typeCode counts only when none is given.
    if (options.device || options.deviceIndex || options.devicePath) {
        device = ChooseDevice(options).listed;
    } else {
        simulated.emplace(options.typeCode, options.sim);
        device.name = simulated->name;
        device.path = InProcessPath(device.name);
        device.filter = ComPtr<IBaseFilter>::Share(simulated->card.Filter());
    }
    // Made last, for a named and a simulated device alike, and before the caller reads anything,
    // so the controls it reads are those after the settings.
    for (const auto& [name, value] : options.controls) {
        SetControl(device.filter.Get(), name, value);
    }
    return device;
}

} // namespace

void ListFormats(const ProbeOptions& options, std::ostream& out)
{
    const HostCom com;
    std::optional<SimulatedDevice> simulated;
    const ListedDevice device = DeviceOf(options, simulated);
    const PinFormats found = DeviceFormats(device);
    const DeviceControls controls = ControlsOf(device);
    if (options.format == ProbeOptions::Format::Json) {
        // A braced list of pairs that each begin with a string becomes an object, so this gives
        // {"device": {"name": ..., "path": ...}}, to which the rest is added.
        nlohmann::ordered_json document = {{"device", {{"name", device.name}, {"path", device.path}}}};
        AddFormats(found, document);
        AddControls(controls, document);
        document["exitStatus"] = 0;
        out << ProbeReport::Dump(document) << '\n';
        return;
    }
    out << "# Formats of the capture pin of " << TextEncoding::Quoted(device.name)
        << ", as the card is found, before any record\n";
    Write(found, "", out);
    out << "# Controls of " << TextEncoding::Quoted(device.name) << ", through IAMVideoProcAmp\n";
    Write(controls, "", out);
}

void PrintVersion(const ProbeOptions& options, std::ostream& out)
{
    // A path given with the options is the one place looked at; the usual places are then no
    // fallback.
    const std::vector<std::string> places =
        options.plugin.empty() ? PluginLibrary::Places() : std::vector<std::string>{options.plugin};
    const auto found = std::find_if(places.begin(), places.end(), PluginLibrary::Exists);
    // The version is read only from a file that was found. An empty version therefore means either
    // no file or a file that states none, and the JSON's "found" tells the two apart.
    const std::optional<std::string> version = found == places.end() ? std::nullopt : PluginLibrary::Version(*found);
    if (options.format == ProbeOptions::Format::Json) {
        nlohmann::ordered_json plugin = {{"found", found != places.end()}};
        // A default-constructed value is JSON's null; both arms are spelled out as ordered_json
        // because the conditional needs one common type.
        plugin["path"] = found == places.end() ? nlohmann::ordered_json() : nlohmann::ordered_json(*found);
        plugin["version"] = version ? nlohmann::ordered_json(*version) : nlohmann::ordered_json();
        plugin["looked"] = places;
        out << ProbeReport::Dump(nlohmann::ordered_json{{"probe", TAMA_VERSION}, {"plugin", plugin}, {"exitStatus", 0}})
            << '\n';
        return;
    }
    out << "tamaro-probe " << TAMA_VERSION << '\n';
    if (found == places.end()) {
        out << "plug-in: " << PluginLibrary::NoneFound(places) << '\n';
        return;
    }
    out << "plug-in " << TextEncoding::Printable(*found) << ": "
        << (version ? "version " + *version : std::string(PluginLibrary::kNoVersion)) << '\n';
}

void ShowProperties(const ProbeOptions& options, std::ostream& out)
{
    const HostCom com;
    std::optional<SimulatedDevice> simulated;
    const ListedDevice device = DeviceOf(options, simulated);
    // The first reading comes after DeviceOf has made the --control settings, so these do not
    // count as changes by the user.
    const std::optional<std::string> format = PinFormatText(device);
    const DeviceControls controls = ControlsOf(device);
    OpenPages(device);
    // What the user changed, as the device now answers.
    const std::optional<std::string> formatNow = PinFormatText(device);
    const DeviceControls controlsNow = ControlsOf(device);
    nlohmann::ordered_json changes = nlohmann::ordered_json::object();
    std::vector<std::string> lines;
    // Two optionals also differ when just one of them is empty, so a format that appears or
    // disappears is reported, with "none" in the text and null in the JSON for the missing side.
    if (formatNow != format) {
        changes["format"] = {{"was", format ? nlohmann::ordered_json(*format) : nlohmann::ordered_json()},
                             {"now", formatNow ? nlohmann::ordered_json(*formatNow) : nlohmann::ordered_json()}};
        lines.push_back("format: " + format.value_or("none") + " -> " + formatNow.value_or("none"));
    }
    // The two readings are matched by name, not by position, and a control that is missing from
    // either one is passed over.
    for (const DeviceControl& now : controlsNow.controls) {
        const auto was = std::find_if(controls.controls.begin(), controls.controls.end(),
                                      [&](const DeviceControl& c) { return c.name == now.name; });
        if (was != controls.controls.end() && was->value != now.value) {
            // A control Hue moved from 0 to 3 gives "Hue": {"was": 0, "now": 3} and the line "Hue:
            // 0 -> 3". Both forms are filled here, and the chosen format decides which is written.
            changes[now.name] = {{"was", was->value}, {"now", now.value}};
            lines.push_back(now.name + ": " + std::to_string(was->value) + " -> " + std::to_string(now.value));
        }
    }
    if (options.format == ProbeOptions::Format::Json) {
        out << ProbeReport::Dump(nlohmann::ordered_json{
                   {"device", {{"name", device.name}, {"path", device.path}}}, {"changed", changes}, {"exitStatus", 0}})
            << '\n';
        return;
    }
    out << "# The property pages of " << TextEncoding::Quoted(device.name) << " were closed; "
        << (lines.empty() ? "nothing changed" : "changed:") << '\n';
    for (const std::string& line : lines) {
        out << line << '\n';
    }
}
