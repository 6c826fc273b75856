/*
 * Takes settings from text into SimSettings and then puts them on a card. A reader throws
 * InputError before it stores the value it refuses, so that field stays as it was; ReadParams
 * stores as it goes and may already have taken the first numbers. Results and the silent, ignored
 * and withheld lists add up from call to call, while for the other settings the last one read
 * holds. Nothing reaches a card until ApplyTo, which changes no setting and so can serve several
 * cards.
 */
#include "SimSettings.h"

#include "CallText.h"
#include "InputReaders.h"
#include "SimulatedCard.h"
#include "TextEncoding.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

// The setters whose values a card keeps, and so can ignore.
constexpr DriverMethod kIgnorable[] = {DriverMethod::SetRate,      DriverMethod::SetParam1,  DriverMethod::SetParam2,
                                       DriverMethod::SetParam3,    DriverMethod::SetSubtype, DriverMethod::SetStandard,
                                       DriverMethod::SetFrameSize, DriverMethod::SetQuality, DriverMethod::SetGopSize};

std::string Shown(const std::string& text) { return TextEncoding::Quoted(text, TextEncoding::kShownBytes); }

DriverMethod Method(const std::string& name)
{
    const auto method = DriverMethodNamed(name);
    if (!method) {
        throw InputError("no driver method " + Shown(name) + "; one of " + DriverMethodNames());
    }
    return *method;
}

} // namespace

void SimSettings::ReadStatus(const std::string& text) { status = InputReaders::ReadResult(text); }

void SimSettings::ReadRate(const std::string& text)
{
    const double value = InputReaders::ReadReal(text);
    // Written as a negation so that a NaN, for which no such comparison holds, is refused too.
    if (!(value > 0 && value <= kHighestRate)) {
        throw InputError(Shown(text) + " is not a rate a card runs at: above 0, up to " + CallText::Text(kHighestRate) +
                         " frames a second");
    }
    rate = value;
}

void SimSettings::ReadParams(const std::string& text)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::size_t comma = text.find(',', start);
        // A comma must follow the first two numbers and none the third. "1,2" fails at the second
        // number, which has no comma after it, and "1,2,3,4" at the third, which has one.
        if ((i + 1 < params.size()) == (comma == std::string::npos)) {
            throw InputError(Shown(text) + " is not three numbers A,B,C");
        }
        // At the third number comma is npos, and the huge length this gives takes the rest of the
        // text.
        ReadParam(i, text.substr(start, comma - start));
        start = comma + 1;
    }
}

void SimSettings::ReadParam(std::size_t index, const std::string& text)
{
    params.at(index) = InputReaders::ReadInt32(text);
}

void SimSettings::ReadFailure(const std::string& text)
{
    const std::size_t equals = text.find('=');
    // Without an equals sign, equals is npos and the whole text is the method's name.
    const DriverMethod method = Method(text.substr(0, equals));
    results.emplace_back(method,
                         equals == std::string::npos ? E_FAIL : InputReaders::ReadResult(text.substr(equals + 1)));
}

void SimSettings::ReadSilent(const std::string& text)
{
    // IUnknown's cannot be silenced: a card that says S_OK must hand out what
    // it was asked for, and counts are not out-values.
    for (const DriverMethod unknown : {DriverMethod::QueryInterface, DriverMethod::AddRef, DriverMethod::Release}) {
        if (InputReaders::SameName(text, Info(unknown).name)) {
            throw InputError(text + " cannot be silenced; one of " + DriverOutMethodNames());
        }
    }
    const DriverMethod method = Method(text);
    if (!Info(method).writesOut) {
        throw InputError(text + " writes no value; one of " + DriverOutMethodNames());
    }
    silent.push_back(method);
}

void SimSettings::ReadIgnored(const std::string& text)
{
    const DriverMethod method = Method(text);
    if (std::find(std::begin(kIgnorable), std::end(kIgnorable), method) == std::end(kIgnorable)) {
        std::string names;
        for (const DriverMethod each : kIgnorable) {
            names += (names.empty() ? "" : ", ") + std::string(Info(each).name);
        }
        throw InputError(text + " keeps nothing to ignore; one of " + names);
    }
    ignored.push_back(method);
}

void SimSettings::ReadControl(SimControl control, const std::string& text)
{
    const SimControlInfo& info = InfoOf(control);
    // Read over the whole span of long long, so that a number merely too large for the control is
    // refused below, where the message gives the control's range.
    const long long value =
        InputReaders::ReadInteger(text, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max());
    if (value < info.least || value > info.most) {
        throw InputError(Shown(text) + " is outside " + info.name + "'s range, " + std::to_string(info.least) + " to " +
                         std::to_string(info.most));
    }
    controls[static_cast<std::size_t>(control)] = static_cast<long>(value);
}

// Goes by way of text so that a number from the registry meets the same range check, and the same
// InputError, as one typed.
void SimSettings::TakeControl(SimControl control, long value) { ReadControl(control, std::to_string(value)); }

void SimSettings::ReadWithout(const std::string& text)
{
    if (InputReaders::SameName(text, "control")) {
        withheld.push_back(DriverInterface::Control);
    } else if (InputReaders::SameName(text, "encoder")) {
        withheld.push_back(DriverInterface::Encoder);
    } else {
        throw InputError("no interface " + Shown(text) + "; control or encoder");
    }
}

void SimSettings::ApplyTo(SimulatedCard& card) const
{
    card.FollowStandard(!rate);
    if (rate) {
        card.SetRate(*rate);
    }
    // A parameter that was not set is passed over. One set to 0 is still sent, as the test is on
    // the optional and not on its number.
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (params[i]) {
            card.SetParam(i, *params[i]);
        }
    }
    if (status) {
        card.SetResult(DriverMethod::GetStatus, *status);
    }
    // Results go in the order they were read, after the status above: of two for one method, the
    // later reaches the card last.
    for (const auto& [method, result] : results) {
        card.SetResult(method, result);
    }
    for (DriverMethod method : silent) {
        card.Silence(method);
    }
    for (DriverMethod method : ignored) {
        card.Ignore(method);
    }
    for (DriverInterface which : withheld) {
        card.Withhold(which);
    }
    for (const SimControlInfo& info : kSimControls) {
        if (const std::optional<long>& value = controls[static_cast<std::size_t>(info.control)]) {
            card.SetControl(info.control, *value);
        }
    }
}
