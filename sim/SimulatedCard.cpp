/*
 * Holds the driver's settings in memory and answers its calls with results preset per method.
 * Settings pass through three stages: the setters fill settings_ and rate_, ApplyFormat turns
 * those into a format that the pins must accept, and only then does applied_ change, which Format
 * reports. A program's choice skips the first stage and goes straight to the pins through Choose.
 * Query hands out the faces, which share one reference count and, for the state behind them, one
 * recursive lock; the picture controls have their own.
 */
#include "SimulatedCard.h"

#include "CardIdentifiers.h"
#include "FilterInterfaces.h"
#include "SimSettings.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>

namespace {

std::size_t IndexOf(DriverMethod method) { return static_cast<std::size_t>(method); }

} // namespace

SimulatedCard::SimulatedCard() = default;

void SimulatedCard::SetResult(DriverMethod method, HRESULT result)
{
    const Held held(lock_);
    results_[IndexOf(method)] = result;
}

void SimulatedCard::Silence(DriverMethod method, bool silent)
{
    const Held held(lock_);
    silent_[IndexOf(method)] = silent;
}

void SimulatedCard::Ignore(DriverMethod method, bool ignored)
{
    const Held held(lock_);
    ignored_[IndexOf(method)] = ignored;
}

void SimulatedCard::Withhold(DriverInterface which, bool withheld)
{
    const Held held(lock_);
    (which == DriverInterface::Control ? withholdControl_ : withholdEncoder_) = withheld;
}

void SimulatedCard::ScribbleOnRefusal(bool scribble)
{
    const Held held(lock_);
    scribble_ = scribble;
}

SimFormat SimulatedCard::Format() const
{
    const Held held(lock_);
    // Until a format is applied this uses startRate_, not rate_. On a fresh card, a driver's
    // SetRate(25) makes GetRate report 25 while this still gives 29.97, until ApplyFormat.
    return applied_ ? *applied_ : SimFormatSettings{}.Format(startRate_);
}

std::vector<SimFormat> SimulatedCard::Choices() const
{
    const Held held(lock_);
    // Format() takes lock_ a second time here, which works because the lock is recursive. The
    // choices come from taken_, so setter calls not yet applied don't alter the list.
    return taken_.Choices(Format().rate, !withholdEncoder_);
}

SimPictureControls SimulatedCard::PictureControls() const
{
    const MutexHeld held(controlsLock_);
    return controls_;
}

bool SimulatedCard::SetControl(SimControl control, long value)
{
    {
        const MutexHeld held(controlsLock_);
        if (!controls_.Set(control, value)) {
            return false;
        }
    }
    // Called after controlsLock_ is released, since that is a leaf lock and the keeper is a
    // callback free to take locks of its own.
    if (keeper_) {
        keeper_(InfoOf(control), value);
    }
    return true;
}

std::optional<SimFormat> SimulatedCard::Chosen() const
{
    const Held held(lock_);
    return chosen_;
}

HRESULT SimulatedCard::Choose(const SimFormat& format)
{
    const Held held(lock_);
    // The pins are asked while applied_ still holds the old format: on Windows, PinsCarryChoice
    // compares the new one with Format() to decide whether the card becomes dirty. Assigning
    // applied_ first would make the two always equal.
    const HRESULT carried = PinsCarryChoice(format);
    if (FAILED(carried)) {
        return carried;
    }
    applied_ = format;
    chosen_ = format;
    return S_OK;
}

// Records a format without asking the pins, and leaves chosen_ as it was.
void SimulatedCard::Carry(const SimFormat& format)
{
    const Held held(lock_);
    applied_ = format;
}

HRESULT SimulatedCard::TakeUp(const SimFormat& format)
{
    // Must come before applied_ changes, because PinsCarry reads Format() as the format to put
    // back on the capture pin if the preview pin refuses.
    const HRESULT carried = PinsCarry(format);
    if (FAILED(carried)) {
        return carried;
    }
    applied_ = format;
    chosen_.reset();
    return S_OK;
}

HRESULT SimulatedCard::SelectStandard(int index)
{
    const HRESULT result = Answer(DriverMethod::SetStandard);
    if (SUCCEEDED(result) && !ignored_[IndexOf(DriverMethod::SetStandard)]) {
        settings_.standardIndex = index;
        if (followsStandard_) {
            // Only rate_ moves, not startRate_, so the standard's rate reaches the delivered
            // format at the next ApplyFormat.
            rate_ = SimFormatSettings::StandardRate(index);
        }
    }
    return result;
}

// A null pointer gives E_POINTER whatever result is preset. Otherwise the value is written even
// when the preset result is a failure; only Silence holds it back.
template <class T>
HRESULT SimulatedCard::Get(DriverMethod method, T* out, const T& value)
{
    if (!out) {
        return E_POINTER;
    }
    if (!Silent(method)) {
        *out = value;
    }
    return Answer(method);
}

double SimulatedCard::Rate() const
{
    const Held held(lock_);
    return rate_;
}

// Sets the starting rate as well, unlike the driver's SetRate, which changes rate_ alone.
void SimulatedCard::SetRate(double rate)
{
    const Held held(lock_);
    rate_ = rate;
    startRate_ = rate;
}

int SimulatedCard::Param(std::size_t index) const
{
    const Held held(lock_);
    // The index runs from 0 to 2; GetParam1 reads index 0.
    return params_[index];
}

void SimulatedCard::SetParam(std::size_t index, int value)
{
    const Held held(lock_);
    params_[index] = value;
}

void SimulatedCard::FollowStandard(bool follows)
{
    const Held held(lock_);
    followsStandard_ = follows;
}

bool SimulatedCard::FollowsStandard() const
{
    const Held held(lock_);
    return followsStandard_;
}

HRESULT SimulatedCard::Query(REFIID riid, void** object)
{
    const Held held(lock_);
    HRESULT result = Answer(DriverMethod::QueryInterface);
    IUnknown* found = nullptr;
    if (SUCCEEDED(result)) {
        if (IsBaseFilterInterface(riid)) {
            found = &filter_;
        } else if (riid == kCardControlIid && !withholdControl_) {
            found = &control_;
        } else if (riid == kCardEncoderIid && !withholdEncoder_) {
            found = &encoder_;
        } else if (!(found = GraphFace(riid))) {
            result = E_NOINTERFACE;
        }
    }
    if (!object) {
        return E_POINTER;
    }
    // A silenced query may return success, yet it takes no reference, as the caller received no
    // pointer to release.
    if (Silent(DriverMethod::QueryInterface)) {
        return result;
    }
    if (!found) {
        *object = scribble_ ? reinterpret_cast<void*>(std::uintptr_t{0xBAADF00D}) : nullptr;
        return result;
    }
    // Counted on the card itself, whichever face is handed out, so a Release through any face
    // balances it.
    ++references_;
    *object = found;
    return result;
}

ULONG SimulatedCard::AddRef() { return ++references_; }

ULONG SimulatedCard::Release()
{
    // The count is kept in a local because the card may be deleted before the return, after which
    // no member may be touched.
    const ULONG left = --references_;
    if (left == 0 && deleteWithLastReference_) {
        if (gone_) {
            gone_();
        }
        delete this;
    }
    return left;
}

// A rate no capture card delivers is refused, and nothing kept.
HRESULT SimulatedCard::ControlPart::SetRate(double framesPerSecond)
{
    const Held held(card.lock_);
    // Written as a negation so that NaN, which fails every comparison, is refused too. The check
    // comes before the preset result is consulted.
    if (!(framesPerSecond > 0 && framesPerSecond <= SimSettings::kHighestRate)) {
        return E_INVALIDARG;
    }
    return card.Keep(DriverMethod::SetRate, card.rate_, framesPerSecond);
}

HRESULT SimulatedCard::ControlPart::GetRate(double* framesPerSecond)
{
    const Held held(card.lock_);
    return card.Get(DriverMethod::GetRate, framesPerSecond, card.rate_);
}

HRESULT SimulatedCard::ControlPart::SetFrameSize(int mode, int width, int height)
{
    const Held held(card.lock_);
    // One answer governs all three values, so they are kept together or not at all.
    const HRESULT result = card.Answer(DriverMethod::SetFrameSize);
    if (SUCCEEDED(result) && !card.ignored_[IndexOf(DriverMethod::SetFrameSize)]) {
        card.settings_.mode = mode;
        card.settings_.width = width;
        card.settings_.height = height;
    }
    return result;
}

HRESULT SimulatedCard::ControlPart::SetParam1(int value)
{
    const Held held(card.lock_);
    return card.Keep(DriverMethod::SetParam1, card.params_[0], value);
}
HRESULT SimulatedCard::ControlPart::SetParam2(int value)
{
    const Held held(card.lock_);
    return card.Keep(DriverMethod::SetParam2, card.params_[1], value);
}
HRESULT SimulatedCard::ControlPart::SetParam3(int value)
{
    const Held held(card.lock_);
    return card.Keep(DriverMethod::SetParam3, card.params_[2], value);
}

HRESULT SimulatedCard::ControlPart::GetParam1(int* value)
{
    const Held held(card.lock_);
    return card.Get(DriverMethod::GetParam1, value, card.params_[0]);
}
HRESULT SimulatedCard::ControlPart::GetParam2(int* value)
{
    const Held held(card.lock_);
    return card.Get(DriverMethod::GetParam2, value, card.params_[1]);
}
HRESULT SimulatedCard::ControlPart::GetParam3(int* value)
{
    const Held held(card.lock_);
    return card.Get(DriverMethod::GetParam3, value, card.params_[2]);
}

HRESULT SimulatedCard::ControlPart::SetStandard(int index, int)
{
    const Held held(card.lock_);
    return card.SelectStandard(index);
}

HRESULT SimulatedCard::ControlPart::SetFullSizeRatio(int, int)
{
    const Held held(card.lock_);
    return card.Answer(DriverMethod::SetFullSizeRatio);
}

HRESULT SimulatedCard::ControlPart::ApplyFormat(int, int)
{
    const Held held(card.lock_);
    HRESULT result = card.Answer(DriverMethod::ApplyFormat);
    if (SUCCEEDED(result)) {
        // The size comes from the last SetFrameSize and the rate from rate_; this call's own
        // arguments are unused. If the pins refuse, their failure replaces the preset result and
        // taken_ stays, so Choices still matches what was last taken up.
        const HRESULT taken = card.TakeUp(card.settings_.Format(card.rate_));
        if (FAILED(taken)) {
            return taken;
        }
        card.taken_ = card.settings_;
    }
    return result;
}

HRESULT SimulatedCard::ControlPart::SetSubtype(GUID subtype)
{
    const Held held(card.lock_);
    // A subtype that SubtypeOf doesn't recognise is kept as Rgb32 and not refused.
    return card.Keep(DriverMethod::SetSubtype, card.settings_.subtype, SubtypeOf(subtype).value_or(SimSubtype::Rgb32));
}

HRESULT SimulatedCard::ControlPart::GetStatus()
{
    const Held held(card.lock_);
    return card.Answer(DriverMethod::GetStatus);
}

HRESULT SimulatedCard::EncoderPart::SetQuality(DWORD quality)
{
    const Held held(card.lock_);
    return card.Keep(DriverMethod::SetQuality, card.settings_.quality, quality);
}

HRESULT SimulatedCard::EncoderPart::SetEncoding(DWORD)
{
    const Held held(card.lock_);
    // The encoding value is dropped; only the preset result comes back.
    return card.Answer(DriverMethod::SetEncoding);
}

HRESULT SimulatedCard::EncoderPart::SetGopSize(DWORD frames)
{
    const Held held(card.lock_);
    return card.Keep(DriverMethod::SetGopSize, card.settings_.gopSize, frames);
}
