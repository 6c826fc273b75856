#pragma once

#include "ComPtr.h"

#include <nlohmann/json.hpp>
#include <strmif.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct ProbeOptions;

// A video capture device as a host could find it.
struct ListedDevice {
    std::string name;           // the friendly name, in UTF-8
    std::string hostName;       // as the host narrows it to look it up: what a source's identifying string must be
    bool hostNameWhole = true;  // and the narrowing keeps every character
    std::string path;           // the moniker's display name; "in-process:NAME" for a registered filter
    ComPtr<IBaseFilter> filter; // null when it could not be made
    std::string problem;        // why not
    bool control = false;       // its filter offers ICaptureCardControl
    bool encoder = false;       // and ICaptureCardEncoder
    bool simulated = false;     // a simulated card, in-process or registered from TamaroSimCard.dll
    // A registered simulated card's settings that it does not take up, each
    // with why ("Rate: ..."): notes for whoever uses or lists it.
    std::vector<std::string> refusedSettings;

    // Which card interfaces the filter offers; the references go back at once.
    void AskInterfaces();

    // The card it fits: "3 Tamaro", "4 Tamaro Davuvuri" or "no Tamaro card".
    std::string Card() const;
    // One line: "@N name=\"...\" path=\"...\" control=yes encoder=no card=\"3 Tamaro\"".
    std::string Line(std::size_t index) const;
    // The same as a JSON object: index, name, path, then control, encoder and
    // card, or problem.
    nlohmann::ordered_json Json(std::size_t index) const;
};

// The system's video capture devices in the system device enumerator's order
// (Windows), then the filters registered in the host's lookup.
std::vector<ListedDevice> ListDevices();

// Each system's part (DeviceListWin32.cpp, DeviceListPosix.cpp): its own
// video capture devices, which natively are none; what to say when a name
// finds nothing because no device is there, to follow "no capture device is
// named X".
std::vector<ListedDevice> SystemDevices();
std::string NoDevicesThere();

// The device a run drives, as --device or --device-path name it.
struct ChosenDevice {
    std::string name;                 // the device's name, in UTF-8
    std::string hostName;             // the identifying string the source is built for
    ComPtr<IBaseFilter> picked;       // picked by place or path: the filter the host is to find
    std::optional<std::size_t> index; // its place among ListDevices(), where it is listed
    ListedDevice listed;

    // "@1 name=... card=..." when listed, else nothing.
    std::string Line() const;
    // Its listing, or just the name the host will look up.
    nlohmann::ordered_json Json() const;
};

// The first listed device of the name, which the host takes, or the one
// picked by place or path; it must exist and work, or ProbeError says why,
// with the names there are and the closest.
ChosenDevice ChooseDevice(const ProbeOptions& options);

// A name as the host narrows it to look it up: in the ANSI code page on
// Windows.
std::string HostName(const std::string& name);

// The card of a source type code (3 or 4): "Tamaro", "Tamaro Davuvuri".
const char* CardName(int typeCode);
// The probe's in-process simulated card of a kind, as the listings name it,
// and the path they give a filter of the host's lookup.
std::string SimulatedName(int typeCode);
std::string InProcessPath(const std::string& name);
// The kind of in-process simulated card the name is, if it is one's.
std::optional<int> SimulatedKind(const std::string& name);

// Notes on what a listed device does not take up of its settings, and on a
// name the host cannot look up as it is.
std::vector<std::string> SettingNotes(const ListedDevice& device);
std::vector<std::string> NameNotes(const ListedDevice& device);
