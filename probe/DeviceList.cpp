/*
 * Builds the one list of devices that both the listings and the choice of a device work from. The
 * system's devices come first and the filters of the host's lookup after them, and a device's
 * place in that order is the number shown as "@N". Choosing builds the list anew, takes the first
 * match by place, path or name, and refuses a device whose filter could not be made. A name that
 * matches nothing is answered with the names there are and, by edit distance, the closest. The
 * rest turns a device into text, JSON or notes.
 */
#include "DeviceList.h"

#include <algorithm>

#include "CardIdentifiers.h"
#include "KCVsCaptureDevices.h"
#include "ProbeError.h"
#include "ProbeOptions.h"
#include "ProbeReport.h"
#include "SimClasses.h"
#include "SimSettings.h"
#include "TextEncoding.h"
#include "WineSession.h"

// Needs the filter set first, since the flags are what that filter answers. Card(), Line() and
// Json() read the flags later, so a device listed without this call shows as no Tamaro card.
void ListedDevice::AskInterfaces()
{
    for (const auto& [iid, offered] :
         {std::make_pair(kCardControlIid, &control), std::make_pair(kCardEncoderIid, &encoder)}) {
        *offered = OffersInterface(filter.Get(), iid);
    }
}

std::string ListedDevice::Card() const
{
    // The control interface decides first: a filter that offers only the encoder interface is
    // still "no Tamaro card". With both it is the Davuvuri, with control alone the Tamaro.
    if (!control) {
        return "no Tamaro card";
    }
    const KCTamaCardKind& card = encoder ? kDavuvuriCard : kTamaroCard;
    return std::to_string(card.typeCode) + ' ' + card.name;
}

std::string ListedDevice::Line(std::size_t index) const
{
    std::string line =
        "@" + std::to_string(index) + " name=" + TextEncoding::Quoted(name) + " path=" + TextEncoding::Quoted(path);
    // Without a filter there was nothing to ask for interfaces, so the reason takes the place of
    // the flags and the card.
    if (!filter) {
        return line + " problem=" + TextEncoding::Quoted(problem);
    }
    return line + " control=" + (control ? "yes" : "no") + " encoder=" + (encoder ? "yes" : "no") + " card=\"" +
           Card() + "\"";
}

nlohmann::ordered_json ListedDevice::Json(std::size_t index) const
{
    nlohmann::ordered_json json = {{"index", index}, {"name", name}, {"path", path}};
    if (!filter) {
        json["problem"] = problem;
    } else {
        json["control"] = control;
        json["encoder"] = encoder;
        json["card"] = Card();
    }
    return json;
}

std::vector<ListedDevice> ListDevices()
{
    std::vector<ListedDevice> devices = SystemDevices();
    // These have no moniker, so their path is made from the name, and the same text given as the
    // device path finds them again. Their name is also the host's name for them, with no
    // narrowing.
    for (const std::string& name : KCVsCaptureDevices::Registered()) {
        ListedDevice device;
        device.name = name;
        device.hostName = name;
        device.path = InProcessPath(name);
        device.simulated = true;
        device.filter = KCVsCaptureDevices::Find(name);
        device.AskInterfaces();
        devices.push_back(std::move(device));
    }
    return devices;
}

// Without an index the listing is only a default one, so it is not shown.
std::string ChosenDevice::Line() const { return index ? listed.Line(*index) : std::string(); }

nlohmann::ordered_json ChosenDevice::Json() const
{
    return index ? listed.Json(*index) : nlohmann::ordered_json{{"name", name}};
}

namespace {

// How many characters, in any case, one name must change to be the other.
std::size_t Distance(const std::string& a, const std::string& b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] must be saved before it is overwritten, as it is the diagonal of the
            // next column. At the minimum, row[j] is still the previous row's and row[j - 1]
            // already this row's.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// What a name that finds nothing is told of the devices there are: their
// names, and the closest of them.
std::string DevicesThere(const std::string& name, const std::vector<ListedDevice>& devices)
{
    if (devices.empty()) {
        return NoDevicesThere();
    }
    std::string message;
    std::string names;
    const ListedDevice* closest = nullptr;
    std::size_t nearest = 0;
    for (const ListedDevice& device : devices) {
        names += (names.empty() ? "" : ", ") + TextEncoding::Quoted(device.name);
        const std::size_t distance = Distance(name, device.name);
        // Strictly less, so of two equally close names the one listed first stays.
        if (!closest || distance < nearest) {
            closest = &device;
            nearest = distance;
        }
    }
    message += "; the devices are " + names;
    // A suggestion is made only within two changes or a third of the closest name's length,
    // whichever is more: a name of 12 bytes allows 4, one of 5 bytes still 2. The pointer is set
    // here because an empty list has already returned.
    if (nearest <= std::max<std::size_t>(2, closest->name.size() / 3)) {
        message += "; the closest is " + TextEncoding::Quoted(closest->name);
    }
    return message;
}

// Why a name finds nothing: the devices there are, and, where the command
// line lost a name in another script on its way, why.
std::string NoneNamed(const std::string& name, const std::vector<ListedDevice>& devices)
{
    const std::string why = WineSession::WhyNamesAreLost();
    return "no capture device is named " + TextEncoding::Quoted(name, TextEncoding::kShownBytes) +
           DevicesThere(name, devices) + (why.empty() ? "" : "; " + why);
}

} // namespace

const char* CardName(int typeCode) { return KCTamaCardOf(typeCode)->name; }

std::string SimulatedName(int typeCode) { return KCTamaCardOf(typeCode)->simulated; }

std::string InProcessPath(const std::string& name) { return "in-process:" + name; }

// The match is exact, case included.
std::optional<int> SimulatedKind(const std::string& name)
{
    for (const KCTamaCardKind& card : kTamaCards) {
        if (name == card.simulated) {
            return card.typeCode;
        }
    }
    return std::nullopt;
}

ChosenDevice ChooseDevice(const ProbeOptions& options)
{
    const std::vector<ListedDevice> devices = ListDevices();
    // A place goes before a path, and a path before a name. With neither place nor path the
    // options must hold a name, which the message at the end reads.
    const auto wanted = [&](std::size_t i) {
        if (options.deviceIndex) {
            return i == *options.deviceIndex;
        }
        return options.devicePath ? devices[i].path == *options.devicePath : devices[i].name == options.device;
    };
    ChosenDevice chosen;
    // Setting the index ends the loop, so the first of several devices with one name is taken. The
    // copy keeps its own reference to the filter after the list is gone.
    for (std::size_t i = 0; i < devices.size() && !chosen.index; ++i) {
        if (wanted(i)) {
            chosen.index = i;
            chosen.listed = devices[i];
        }
    }
    if (!chosen.index) {
        if (options.devicePath) {
            throw ProbeError("no capture device has the path " + TextEncoding::QuotedPath(*options.devicePath) +
                             "; --list-devices lists the paths");
        }
        if (options.deviceIndex) {
            throw ProbeError("no capture device @" + std::to_string(*options.deviceIndex) + "; --list-devices lists " +
                             std::to_string(devices.size()));
        }
        throw ProbeError(NoneNamed(*options.device, devices));
    }
    // Checked after the choice: a match that does not work is reported with its own problem, and
    // no later device of the same name is tried in its place.
    if (!chosen.listed.filter) {
        throw ProbeError(TextEncoding::Quoted(chosen.listed.name) + " at " + TextEncoding::Quoted(chosen.listed.path) +
                         " cannot be used: " + chosen.listed.problem);
    }
    chosen.name = chosen.listed.name;
    chosen.hostName = chosen.listed.hostName;
    // A device picked by place or path is handed to the host under its name:
    // the host, which knows only names, may find another of the same name.
    if (options.deviceIndex || options.devicePath) {
        chosen.picked = chosen.listed.filter;
    }
    return chosen;
}

std::vector<std::string> SettingNotes(const ListedDevice& device)
{
    std::vector<std::string> notes;
    for (const std::string& refused : device.refusedSettings) {
        notes.push_back(TextEncoding::Quoted(device.name) + " does not take up its setting " + refused);
    }
    return notes;
}

// Empty when the narrowed name keeps every character, as then the host looks up the very name that
// was listed.
std::vector<std::string> NameNotes(const ListedDevice& device)
{
    if (device.hostNameWhole) {
        return {};
    }
    return {TextEncoding::Quoted(device.name) +
            " has no form in the ANSI code page, in which the host looks a name up: "
            "it looks for " +
            TextEncoding::Quoted(device.hostName) + ", which another device's name may be too"};
}
