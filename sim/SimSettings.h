#pragma once

#include "DriverSlots.h"
#include "SimPictureControls.h"

#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class SimulatedCard;

// How a simulated card is told to answer: what the probe's --sim-* options
// say of the in-process card and what a registered card's registry values say
// of it, read by the one reader below. Each Read takes one setting's text as
// people write it and throws InputError, naming the text, when it cannot
// take it up; the caller says which setting it was.
struct SimSettings {
    std::optional<HRESULT> status;            // what GetStatus reports
    std::optional<double> rate;               // a rate the card keeps, whatever the standard
    std::array<std::optional<int>, 3> params; // the three device parameters
    std::vector<std::pair<DriverMethod, HRESULT>> results;
    std::vector<DriverMethod> silent;
    std::vector<DriverMethod> ignored;
    std::vector<DriverInterface> withheld;
    std::array<std::optional<long>, kSimControlCount> controls; // the picture's, as last set

    // A result by name or number: "E_FAIL", "0x80004005", "1".
    void ReadStatus(const std::string& text);
    // The highest rate a card is taken to run at: above it a frame lasts
    // less than 10 000 units of 100 ns, which no capture card delivers.
    static constexpr double kHighestRate = 1000;
    // A number of frames per second, above 0 and up to kHighestRate.
    void ReadRate(const std::string& text);
    // "A,B,C": the three parameters.
    void ReadParams(const std::string& text);
    void ReadParam(std::size_t index, const std::string& text);
    // "METHOD" (E_FAIL) or "METHOD=HR".
    void ReadFailure(const std::string& text);
    // A method with an out-value, which it then leaves unwritten.
    void ReadSilent(const std::string& text);
    // A setter, which then answers as told and keeps nothing, as a card
    // that ignores what it is sent.
    void ReadIgnored(const std::string& text);
    // "control" or "encoder", which the filter then does not offer.
    void ReadWithout(const std::string& text);
    // A picture control's value: a whole number in its range.
    void ReadControl(SimControl control, const std::string& text);
    void TakeControl(SimControl control, long value);

    // Gives the card these answers, over what it had. A card given a rate
    // keeps it; else it follows its standard's.
    void ApplyTo(SimulatedCard& card) const;

#ifdef _WIN32
    // Where a user tells a registered card how to answer, a key per friendly
    // name, below HKEY_CURRENT_USER.
    static constexpr const wchar_t* kRegistryKey = L"Software\\Tamaro Simulated Card\\";

    // A registered card's settings, from its key: Status and Param1 to
    // Param3 as DWORDs or text, Rate as text, Fail, Silent and Without as
    // words separated by white space, each read as the probe's options are;
    // and the picture's controls, each by its name, as the card keeps them
    // (KeepControls), DWORDs or text.
    // What it cannot take up is left out and said in problems, one line each
    // ("Rate: \"25fps\" is not a number").
    static SimSettings FromRegistry(const std::wstring& deviceName, std::vector<std::string>& problems);
    // Keeps a picture control's new value where FromRegistry reads it, as a
    // DWORD (a negative one as its two's complement). Where the registry
    // refuses it, the value holds for the card that has it alone.
    static void KeepControl(const std::wstring& deviceName, const SimControlInfo& control, long value);
#endif
};
