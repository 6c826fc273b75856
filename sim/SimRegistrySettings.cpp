// A registered card's settings, read from the registry by the one reader of
// the simulated card's settings.
#include "SimSettings.h"

#include "InputReaders.h"
#include "RegistryKey.h"
#include "ResultNames.h"
#include "TextEncoding.h"

#include <windows.h>

#include <cwctype>
#include <functional>
#include <iterator>

namespace {

// One setting: its value's name, and how its text or its DWORD is taken up.
struct Setting {
    const char* name;
    void (*read)(SimSettings&, const std::string& text);
    void (*take)(SimSettings&, DWORD value); // null: text only
    bool words;                              // the text is a list of words
};

template <std::size_t index>
void ReadParam(SimSettings& settings, const std::string& text)
{
    settings.ReadParam(index, text);
}
// The DWORD's bits are taken as a signed number: 0xFFFFFFFF gives -1. No range is checked here,
// unlike for the picture's controls.
template <std::size_t index>
void TakeParam(SimSettings& settings, DWORD value)
{
    settings.params[index] = static_cast<int>(value);
}

// A picture control's setting, by the control's own name.
template <SimControl control>
constexpr Setting ControlSetting()
{
    // The lambdas capture nothing, which lets them turn into Setting's function pointers; control
    // reaches them as a template argument instead.
    return {kSimControls[static_cast<std::size_t>(control)].name,
            [](SimSettings& s, const std::string& t) { s.ReadControl(control, t); },
            [](SimSettings& s, DWORD v) { s.TakeControl(control, static_cast<LONG>(v)); }, false};
}

// A name must stand here once, since SettingNamed stops at the first match. A row's words may be
// true only with a reader that appends, as it is then called once for each word.
const Setting kSettings[] = {
    {"Status", [](SimSettings& s, const std::string& t) { s.ReadStatus(t); },
     [](SimSettings& s, DWORD v) { s.status = static_cast<HRESULT>(v); }, false},
    {"Rate", [](SimSettings& s, const std::string& t) { s.ReadRate(t); }, nullptr, false},
    {"Param1", ReadParam<0>, TakeParam<0>, false},
    {"Param2", ReadParam<1>, TakeParam<1>, false},
    {"Param3", ReadParam<2>, TakeParam<2>, false},
    {"Fail", [](SimSettings& s, const std::string& t) { s.ReadFailure(t); }, nullptr, true},
    {"Silent", [](SimSettings& s, const std::string& t) { s.ReadSilent(t); }, nullptr, true},
    {"Ignore", [](SimSettings& s, const std::string& t) { s.ReadIgnored(t); }, nullptr, true},
    {"Without", [](SimSettings& s, const std::string& t) { s.ReadWithout(t); }, nullptr, true},
    ControlSetting<SimControl::Brightness>(),
    ControlSetting<SimControl::Contrast>(),
    ControlSetting<SimControl::Hue>(),
    ControlSetting<SimControl::Saturation>(),
    ControlSetting<SimControl::Sharpness>(),
};

std::string SettingNames()
{
    std::string names;
    for (const Setting& setting : kSettings) {
        names += (names.empty() ? "" : ", ") + std::string(setting.name);
    }
    return names;
}

const Setting* SettingNamed(const std::wstring& name)
{
    for (const Setting& setting : kSettings) {
        if (InputReaders::SameName(TextEncoding::Utf8(name), setting.name)) {
            return &setting;
        }
    }
    return nullptr;
}

// The words of a list, split at white space.
std::vector<std::wstring> Words(const std::wstring& text)
{
    std::vector<std::wstring> words;
    std::wstring word;
    // The space added at the end closes the last word, which would otherwise be lost. Runs of
    // white space give no empty words: " a  b" gives "a" and "b", and blank text gives none.
    for (const wchar_t c : text + L' ') {
        if (std::iswspace(c)) {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// A value's text up to its first null, whatever length it has.
std::wstring Text(const std::vector<BYTE>& bytes)
{
    // The division drops an odd last byte: 5 bytes make 2 characters, and the copy below takes 4
    // bytes.
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(text.size() * sizeof(wchar_t)),
              reinterpret_cast<BYTE*>(text.data()));
    // A registry string need not end in a null. Without one, find gives npos and substr keeps the
    // whole text.
    return text.substr(0, text.find(L'\0'));
}

// Reads one registry value into the settings, or says why not; of a list,
// each word it cannot read, and then none of it.
void ReadValue(SimSettings& settings, const Setting& setting, DWORD type, const std::vector<BYTE>& bytes,
               const std::function<void(const std::string&)>& refuse)
{
    // A DWORD for a setting with no take, or one that is not 4 bytes long, goes on to the type
    // check below and is refused there.
    if (type == REG_DWORD && setting.take && bytes.size() == sizeof(DWORD)) {
        DWORD value = 0;
        std::copy(bytes.begin(), bytes.end(), reinterpret_cast<BYTE*>(&value));
        setting.take(settings, value);
        return;
    }
    const char* name = ResultNames::RegistryTypeName(type);
    const std::string sized = std::string(ResultNames::Article(bytes.size())) + ' ' + std::to_string(bytes.size()) +
                              "-byte " + (name ? name : "value of type " + std::to_string(type));
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        throw InputError(sized + ", where " + (setting.take ? "a 4-byte REG_DWORD or " : "") + "a REG_SZ goes");
    }
    // A REG_EXPAND_SZ is taken as it is stored: variables named in it are not expanded.
    const std::wstring text = Text(bytes);
    // UTF-16 comes in 2-byte units: a value of one odd byte holds none.
    if (text.empty() && bytes.size() % sizeof(wchar_t) != 0) {
        throw InputError(sized + ", which holds no whole UTF-16 character");
    }
    if (!setting.words) {
        setting.read(settings, TextEncoding::Utf8(text));
        return;
    }
    // A list with a word it cannot read is left out whole, each such word said.
    SimSettings read = settings;
    bool whole = true;
    for (const std::wstring& word : Words(text)) {
        try {
            setting.read(read, TextEncoding::Utf8(word));
        } catch (const InputError& e) {
            // Said here and not thrown on, so that the words after it are still tried and each bad
            // one gets its own line.
            refuse(e.what());
            whole = false;
        }
    }
    // Of two words, one readable and one not, the copy holds the first, but settings stays as it
    // was before the list.
    if (whole) {
        settings = read;
    }
}

} // namespace

SimSettings SimSettings::FromRegistry(const std::wstring& deviceName, std::vector<std::string>& problems)
{
    SimSettings settings;
    RegistryKey key;
    // A card whose key is missing or cannot be opened gets the default settings, and nothing is
    // added to problems.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kRegistryKey) + deviceName).c_str(), 0, KEY_QUERY_VALUE,
                      key.Receive()) != ERROR_SUCCESS) {
        return settings;
    }
    DWORD longestName = 0;
    DWORD largest = 0;
    RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName, &largest,
                     nullptr, nullptr);
    for (DWORD index = 0;; ++index) {
        // RegQueryInfoKeyW gives the longest name in characters without its terminating null,
        // while RegEnumValueW needs room for that null. The buffers and their lengths are set anew
        // on each pass, since the call overwrites the lengths with what it found.
        std::wstring name(longestName + 1, L'\0');
        DWORD nameLength = longestName + 1;
        DWORD type = REG_NONE;
        std::vector<BYTE> bytes(largest);
        DWORD size = largest;
        const LONG found =
            RegEnumValueW(key.Get(), index, name.data(), &nameLength, nullptr, &type, bytes.data(), &size);
        if (found != ERROR_SUCCESS) {
            break;
        }
        // Both are cut to what this value has. ReadValue goes by the size of bytes, so room left
        // over from the largest value would make a DWORD look too long.
        name.resize(nameLength);
        bytes.resize(size);
        const Setting* setting = SettingNamed(name);
        const auto refuse = [&](const std::string& why) {
            problems.push_back(TextEncoding::Utf8(name.empty() ? L"(Default)" : name) + ": " + why);
        };
        try {
            if (!setting) {
                // Thrown so that the catch below reports it as it does a bad value; the loop then
                // goes on to the next one.
                throw InputError("not a setting of the simulated card; " + SettingNames());
            }
            ReadValue(settings, *setting, type, bytes, refuse);
        } catch (const InputError& e) {
            refuse(e.what());
        }
    }
    return settings;
}

void SimSettings::KeepControl(const std::wstring& deviceName, const SimControlInfo& control, long value)
{
    RegistryKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(kRegistryKey) + deviceName).c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, key.Receive(), nullptr) == ERROR_SUCCESS) {
        // A value of -5 is stored as 0xFFFFFFFB, and the cast back to LONG when FromRegistry takes
        // it gives -5 again.
        const auto stored = static_cast<DWORD>(static_cast<LONG>(value));
        RegSetValueExW(key.Get(), TextEncoding::Wide(control.name).c_str(), 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&stored), sizeof stored);
    }
}
