#include "SimulatedCard.h"

#include "CardIdentifiers.h"
#ifdef _WIN32
#include "SimEnum.h"
#endif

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
    return applied_ ? *applied_ : SimFormatSettings{}.Format(rate_);
}

std::vector<SimFormat> SimulatedCard::Choices() const
{
    const Held held(lock_);
    return taken_.Choices(Format().rate);
}

std::optional<SimFormat> SimulatedCard::Chosen() const
{
    const Held held(lock_);
    return chosen_;
}

HRESULT SimulatedCard::Choose(const SimFormat& format)
{
    const Held held(lock_);
#ifdef _WIN32
    const HRESULT changed = capture_.Change(format);
    if (FAILED(changed)) {
        return changed;
    }
    dirty_ = dirty_ || format != Format();
#endif
    applied_ = format;
    chosen_ = format;
    return S_OK;
}

void SimulatedCard::Carry(const SimFormat& format)
{
    const Held held(lock_);
    applied_ = format;
}

HRESULT SimulatedCard::TakeUp(const SimFormat& format)
{
#ifdef _WIN32
    // Connected pins carry the new format, or the card keeps the old.
    const SimFormat before = Format();
    HRESULT changed = capture_.Change(format);
    if (SUCCEEDED(changed)) {
        changed = preview_.Change(format);
        if (FAILED(changed)) {
            capture_.Change(before);
        }
    }
    if (FAILED(changed)) {
        return changed;
    }
#endif
    applied_ = format;
    chosen_.reset();
    return S_OK;
}

#ifdef _WIN32
SimOutputPin* SimulatedCard::PinOf(const IPin* pin)
{
    for (SimOutputPin* own : Pins()) {
        if (pin == own) {
            return own;
        }
    }
    return nullptr;
}
#endif

HRESULT SimulatedCard::SelectStandard(int index)
{
    const HRESULT result = Answer(DriverMethod::SetStandard);
    if (SUCCEEDED(result)) {
        settings_.standardIndex = index;
        if (followsStandard_) {
            rate_ = SimFormatSettings::StandardRate(index);
        }
    }
    return result;
}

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

void SimulatedCard::SetRate(double rate)
{
    const Held held(lock_);
    rate_ = rate;
}

int SimulatedCard::Param(std::size_t index) const
{
    const Held held(lock_);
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

HRESULT SimulatedCard::StoreParam(DriverMethod method, int index, int value)
{
    const HRESULT result = Answer(method);
    if (SUCCEEDED(result)) {
        params_[index] = value;
    }
    return result;
}

HRESULT SimulatedCard::Query(REFIID riid, void** object)
{
    const Held held(lock_);
    HRESULT result = Answer(DriverMethod::QueryInterface);
    IUnknown* found = nullptr;
    if (SUCCEEDED(result)) {
        if (riid == IID_IUnknown || riid == IID_IBaseFilter
#ifdef _WIN32
            || riid == IID_IPersist || riid == IID_IMediaFilter
#endif
        ) {
            found = &filter_;
        } else if (riid == kCardControlIid && !withholdControl_) {
            found = &control_;
        } else if (riid == kCardEncoderIid && !withholdEncoder_) {
            found = &encoder_;
#ifdef _WIN32
        } else if (riid == IID_IAMFilterMiscFlags) {
            found = &misc_;
        } else if (riid == IID_IAMVideoControl) {
            found = &videoControl_;
        } else if (riid == IID_IAMAnalogVideoDecoder) {
            found = &decoder_;
        } else if (riid == IID_IPersistStream) {
            found = &persist_;
#endif
        } else {
            result = E_NOINTERFACE;
        }
    }
    if (!object) {
        return E_POINTER;
    }
    if (Silent(DriverMethod::QueryInterface)) {
        return result;
    }
    if (!found) {
        *object = scribble_ ? reinterpret_cast<void*>(std::uintptr_t{0xBAADF00D}) : nullptr;
        return result;
    }
    ++references_;
    *object = found;
    return result;
}

ULONG SimulatedCard::AddRef() { return ++references_; }

ULONG SimulatedCard::Release()
{
    const ULONG left = --references_;
    if (left == 0 && deleteWithLastReference_) {
        if (gone_) {
            gone_();
        }
        delete this;
    }
    return left;
}

HRESULT SimulatedCard::ControlPart::SetRate(double framesPerSecond)
{
    const Held held(card.lock_);
    const HRESULT result = card.Answer(DriverMethod::SetRate);
    if (SUCCEEDED(result)) {
        card.rate_ = framesPerSecond;
    }
    return result;
}

HRESULT SimulatedCard::ControlPart::GetRate(double* framesPerSecond)
{
    const Held held(card.lock_);
    return card.Get(DriverMethod::GetRate, framesPerSecond, card.rate_);
}

HRESULT SimulatedCard::ControlPart::SetFrameSize(int mode, int width, int height)
{
    const Held held(card.lock_);
    const HRESULT result = card.Answer(DriverMethod::SetFrameSize);
    if (SUCCEEDED(result)) {
        card.settings_.mode = mode;
        card.settings_.width = width;
        card.settings_.height = height;
    }
    return result;
}

HRESULT SimulatedCard::ControlPart::SetParam1(int value)
{
    const Held held(card.lock_);
    return card.StoreParam(DriverMethod::SetParam1, 0, value);
}
HRESULT SimulatedCard::ControlPart::SetParam2(int value)
{
    const Held held(card.lock_);
    return card.StoreParam(DriverMethod::SetParam2, 1, value);
}
HRESULT SimulatedCard::ControlPart::SetParam3(int value)
{
    const Held held(card.lock_);
    return card.StoreParam(DriverMethod::SetParam3, 2, value);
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
    const HRESULT result = card.Answer(DriverMethod::SetSubtype);
    if (SUCCEEDED(result)) {
        card.settings_.subtype = SubtypeOf(subtype).value_or(SimSubtype::Rgb32);
    }
    return result;
}

HRESULT SimulatedCard::ControlPart::GetStatus()
{
    const Held held(card.lock_);
    return card.Answer(DriverMethod::GetStatus);
}

HRESULT SimulatedCard::EncoderPart::SetQuality(DWORD quality)
{
    const Held held(card.lock_);
    const HRESULT result = card.Answer(DriverMethod::SetQuality);
    if (SUCCEEDED(result)) {
        card.settings_.quality = quality;
    }
    return result;
}

HRESULT SimulatedCard::EncoderPart::SetEncoding(DWORD)
{
    const Held held(card.lock_);
    return card.Answer(DriverMethod::SetEncoding);
}

HRESULT SimulatedCard::EncoderPart::SetGopSize(DWORD frames)
{
    const Held held(card.lock_);
    const HRESULT result = card.Answer(DriverMethod::SetGopSize);
    if (SUCCEEDED(result)) {
        card.settings_.gopSize = frames;
    }
    return result;
}

#ifdef _WIN32
HRESULT SimulatedCard::FilterPart::GetClassID(CLSID* id)
{
    if (!id) {
        return E_POINTER;
    }
    *id = GUID_NULL;
    return S_OK;
}

// Both pins take each state change; the first that fails decides.
HRESULT SimulatedCard::FilterPart::Stop()
{
    const Held held(card.lock_);
    const HRESULT capture = card.capture_.Stop();
    const HRESULT preview = card.preview_.Stop();
    state = State_Stopped;
    return FAILED(capture) ? capture : preview;
}

HRESULT SimulatedCard::FilterPart::Pause()
{
    const Held held(card.lock_);
    HRESULT result = card.capture_.Pause();
    if (SUCCEEDED(result)) {
        result = card.preview_.Pause();
    }
    if (SUCCEEDED(result)) {
        state = State_Paused;
    }
    return result;
}

HRESULT SimulatedCard::FilterPart::Run(REFERENCE_TIME start)
{
    const Held held(card.lock_);
    // The graph's event sink, borrowed: the graph outlives its running filters.
    const auto events = ComPtr<IMediaEventSink>::Query(graph, IID_IMediaEventSink);
    HRESULT result = card.capture_.Run(start, clock.Get(), events.Get());
    if (SUCCEEDED(result)) {
        result = card.preview_.Run(start, clock.Get(), events.Get());
    }
    if (SUCCEEDED(result)) {
        state = State_Running;
    }
    return result;
}

HRESULT SimulatedCard::FilterPart::GetState(DWORD, FILTER_STATE* current)
{
    const Held held(card.lock_);
    if (!current) {
        return E_POINTER;
    }
    *current = state;
    // A live source has nothing to cue while paused, where it has a
    // connection that would carry frames.
    const auto pins = card.Pins();
    const bool connected = std::any_of(pins.begin(), pins.end(), [](SimOutputPin* pin) { return pin->Connected(); });
    return state == State_Paused && connected ? VFW_S_CANT_CUE : S_OK;
}

HRESULT SimulatedCard::FilterPart::SetSyncSource(IReferenceClock* reference)
{
    const Held held(card.lock_);
    clock = ComPtr<IReferenceClock>::Share(reference);
    return S_OK;
}

HRESULT SimulatedCard::FilterPart::GetSyncSource(IReferenceClock** reference)
{
    const Held held(card.lock_);
    if (!reference) {
        return E_POINTER;
    }
    *reference = ComPtr<IReferenceClock>(clock).Detach();
    return S_OK;
}

HRESULT SimulatedCard::FilterPart::EnumPins(IEnumPins** pins)
{
    const Held held(card.lock_);
    if (!pins) {
        return E_POINTER;
    }
    const auto all = card.Pins();
    *pins = new SimEnum<IEnumPins, IPin*>(IID_IEnumPins, static_cast<ULONG>(all.size()),
                                          [all](ULONG i) { return ComPtr<IPin>::Share(all[i]).Detach(); });
    return S_OK;
}

HRESULT SimulatedCard::FilterPart::FindPin(LPCWSTR id, IPin** pin)
{
    const Held held(card.lock_);
    if (!id || !pin) {
        return E_POINTER;
    }
    *pin = nullptr;
    for (SimOutputPin* own : card.Pins()) {
        if (std::wcscmp(id, own->Name()) == 0) {
            *pin = ComPtr<IPin>::Share(own).Detach();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

HRESULT SimulatedCard::FilterPart::QueryFilterInfo(FILTER_INFO* info)
{
    const Held held(card.lock_);
    if (!info) {
        return E_POINTER;
    }
    const std::size_t length = std::min(name.size(), std::size_t{MAX_FILTER_NAME - 1});
    name.copy(info->achName, length);
    info->achName[length] = L'\0';
    info->pGraph = graph;
    if (graph) {
        graph->AddRef();
    }
    return S_OK;
}

HRESULT SimulatedCard::FilterPart::JoinFilterGraph(IFilterGraph* joined, LPCWSTR joinedName)
{
    const Held held(card.lock_);
    graph = joined;
    name = joinedName ? joinedName : L"";
    return S_OK;
}

HRESULT SimulatedCard::FilterPart::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }
#endif
