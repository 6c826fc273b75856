#include "SimulatedCard.h"

#include "SimIdentifiers.h"
#ifdef _WIN32
#include "SimEnumOne.h"
#endif
#include "SimTrace.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>

namespace {

constexpr const char* kMethodNames[kSimMethodCount] = {
#define TAMA_SIM_NAME(name) #name,
    TAMA_SIM_METHODS(TAMA_SIM_NAME)
#undef TAMA_SIM_NAME
};

constexpr const char* kFilter = "filter";
constexpr const char* kControl = "control";
constexpr const char* kEncoder = "encoder";

std::size_t IndexOf(SimMethod method) { return static_cast<std::size_t>(method); }

} // namespace

const char* SimMethodName(SimMethod method) { return kMethodNames[IndexOf(method)]; }

std::optional<SimMethod> SimMethodNamed(std::string_view name)
{
    for (std::size_t i = 0; i < kSimMethodCount; ++i) {
        if (SimSameName(name, kMethodNames[i])) {
            return static_cast<SimMethod>(i);
        }
    }
    return std::nullopt;
}

SimulatedCard::SimulatedCard() = default;

void SimulatedCard::SetResult(SimMethod method, HRESULT result) { results_[IndexOf(method)] = result; }

void SimulatedCard::Silence(SimMethod method, bool silent) { silent_[IndexOf(method)] = silent; }

void SimulatedCard::Withhold(SimInterface which, bool withheld)
{
    (which == SimInterface::Control ? withholdControl_ : withholdEncoder_) = withheld;
}

void SimulatedCard::ScribbleOnRefusal(bool scribble) { scribble_ = scribble; }

std::vector<std::string> SimulatedCard::Calls() const
{
    std::vector<std::string> lines;
    lines.reserve(calls_.size());
    for (const SimCall& call : calls_) {
        lines.push_back(call.Line());
    }
    return lines;
}

void SimulatedCard::Record(SimCall call) { calls_.push_back(std::move(call)); }

template <class... Args>
HRESULT SimulatedCard::Answer(const char* via, SimMethod method, const Args&... args)
{
    return Respond(via, method, results_[IndexOf(method)], args...);
}

template <class... Args>
HRESULT SimulatedCard::Respond(const char* via, SimMethod method, HRESULT result, const Args&... args)
{
    if (recording_) {
        Record(SimTrace::Call(via, SimMethodName(method), result, args...));
    }
    return result;
}

// A slot the driver has but no caller of this card should reach.
HRESULT SimulatedCard::Unused(const char* via, const char* slot)
{
    if (recording_) {
        Record(SimTrace::Call(via, slot, E_NOTIMPL));
    }
    return E_NOTIMPL;
}

template <class T>
HRESULT SimulatedCard::Get(const char* via, SimMethod method, T* out, const T& value)
{
    const HRESULT result = Answer(via, method);
    if (!out) {
        return E_POINTER;
    }
    if (!Silent(method)) {
        *out = value;
    }
    return result;
}

HRESULT SimulatedCard::SetParam(SimMethod method, int index, int value)
{
    const HRESULT result = Answer(kControl, method, value);
    if (SUCCEEDED(result)) {
        params[index] = value;
    }
    return result;
}

HRESULT SimulatedCard::Query(const char* via, REFIID riid, void** object)
{
    HRESULT result = results_[IndexOf(SimMethod::QueryInterface)];
    IUnknown* found = nullptr;
    if (SUCCEEDED(result)) {
        if (riid == IID_IUnknown || riid == IID_IBaseFilter
#ifdef _WIN32
            || riid == IID_IPersist || riid == IID_IMediaFilter
#endif
        ) {
            found = &filter_;
        } else if (riid == kSimControlIid && !withholdControl_) {
            found = &control_;
        } else if (riid == kSimEncoderIid && !withholdEncoder_) {
            found = &encoder_;
        } else {
            result = E_NOINTERFACE;
        }
    }
    // What a graph asks of the filter is its business, as its other calls are.
    if (recording_ && (via != kFilter || riid == kSimControlIid || riid == kSimEncoderIid)) {
        Record(SimTrace::Call(via, "QueryInterface", result, riid));
    }
    if (!object) {
        return E_POINTER;
    }
    if (Silent(SimMethod::QueryInterface)) {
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

ULONG SimulatedCard::AddRefVia(const char* via)
{
    if (recording_ && via != kFilter) {
        Record(SimTrace::Call(via, "AddRef", S_OK));
    }
    return ++references_;
}

ULONG SimulatedCard::ReleaseVia(const char* via)
{
    if (recording_ && via != kFilter) {
        Record(SimTrace::Call(via, "Release", S_OK));
    }
    const ULONG left = --references_;
    if (left == 0 && deleteWithLastReference_) {
        if (gone_) {
            gone_();
        }
        delete this;
    }
    return left;
}

// The filter's own AddRef and Release are the graph's and the host's business;
// only those on the card interfaces are recorded.
HRESULT SimulatedCard::FilterPart::QueryInterface(REFIID riid, void** object)
{
    return card.Query(kFilter, riid, object);
}
ULONG SimulatedCard::FilterPart::AddRef() { return card.AddRefVia(kFilter); }
ULONG SimulatedCard::FilterPart::Release() { return card.ReleaseVia(kFilter); }

HRESULT SimulatedCard::ControlPart::QueryInterface(REFIID riid, void** object)
{
    return card.Query(kControl, riid, object);
}
ULONG SimulatedCard::ControlPart::AddRef() { return card.AddRefVia(kControl); }
ULONG SimulatedCard::ControlPart::Release() { return card.ReleaseVia(kControl); }

HRESULT SimulatedCard::ControlPart::SetRate(double framesPerSecond)
{
    const HRESULT result = card.Answer(kControl, SimMethod::SetRate, framesPerSecond);
    if (SUCCEEDED(result)) {
        card.rate = framesPerSecond;
    }
    return result;
}

HRESULT SimulatedCard::ControlPart::GetRate(double* framesPerSecond)
{
    return card.Get(kControl, SimMethod::GetRate, framesPerSecond, card.rate);
}

HRESULT SimulatedCard::ControlPart::SetFrameSize(int mode, int width, int height)
{
    const HRESULT result = card.Answer(kControl, SimMethod::SetFrameSize, mode, width, height);
    if (SUCCEEDED(result)) {
        card.settings_.mode = mode;
        card.settings_.width = width;
        card.settings_.height = height;
    }
    return result;
}

HRESULT SimulatedCard::ControlPart::SetParam1(int value) { return card.SetParam(SimMethod::SetParam1, 0, value); }
HRESULT SimulatedCard::ControlPart::SetParam2(int value) { return card.SetParam(SimMethod::SetParam2, 1, value); }
HRESULT SimulatedCard::ControlPart::SetParam3(int value) { return card.SetParam(SimMethod::SetParam3, 2, value); }

HRESULT SimulatedCard::ControlPart::GetParam1(int* value)
{
    return card.Get(kControl, SimMethod::GetParam1, value, card.params[0]);
}
HRESULT SimulatedCard::ControlPart::GetParam2(int* value)
{
    return card.Get(kControl, SimMethod::GetParam2, value, card.params[1]);
}
HRESULT SimulatedCard::ControlPart::GetParam3(int* value)
{
    return card.Get(kControl, SimMethod::GetParam3, value, card.params[2]);
}

HRESULT SimulatedCard::ControlPart::SetStandard(int index, int reserved)
{
    const HRESULT result = card.Answer(kControl, SimMethod::SetStandard, index, reserved);
    if (SUCCEEDED(result)) {
        card.settings_.standardIndex = index;
        if (card.followsStandard) {
            card.rate = SimFormatSettings::StandardRate(index);
        }
    }
    return result;
}

HRESULT SimulatedCard::ControlPart::SetFullSizeRatio(int numerator, int denominator)
{
    return card.Answer(kControl, SimMethod::SetFullSizeRatio, numerator, denominator);
}

HRESULT SimulatedCard::ControlPart::ApplyFormat(int first, int second)
{
    HRESULT result = card.results_[IndexOf(SimMethod::ApplyFormat)];
    if (SUCCEEDED(result)) {
        [[maybe_unused]] const std::optional<SimFormat> before = card.applied_;
        card.applied_ = card.settings_.Format(card.rate);
#ifdef _WIN32
        // A connected pin carries the new format, or the card keeps the old.
        const HRESULT changed = card.pin_.Change(*card.applied_);
        if (FAILED(changed)) {
            card.applied_ = before;
            result = changed;
        }
#endif
    }
    return card.Respond(kControl, SimMethod::ApplyFormat, result, first, second);
}

HRESULT SimulatedCard::ControlPart::SetSubtype(GUID subtype)
{
    const HRESULT result = card.Answer(kControl, SimMethod::SetSubtype, subtype);
    if (SUCCEEDED(result)) {
        card.settings_.mpeg4 = subtype == kSimMp4s;
    }
    return result;
}

HRESULT SimulatedCard::ControlPart::GetStatus() { return card.Answer(kControl, SimMethod::GetStatus); }

HRESULT SimulatedCard::EncoderPart::QueryInterface(REFIID riid, void** object)
{
    return card.Query(kEncoder, riid, object);
}
ULONG SimulatedCard::EncoderPart::AddRef() { return card.AddRefVia(kEncoder); }
ULONG SimulatedCard::EncoderPart::Release() { return card.ReleaseVia(kEncoder); }

HRESULT SimulatedCard::EncoderPart::SetQuality(DWORD quality)
{
    const HRESULT result = card.Answer(kEncoder, SimMethod::SetQuality, quality);
    if (SUCCEEDED(result)) {
        card.settings_.quality = quality;
    }
    return result;
}
HRESULT SimulatedCard::EncoderPart::SetEncoding(DWORD encoding)
{
    return card.Answer(kEncoder, SimMethod::SetEncoding, encoding);
}
HRESULT SimulatedCard::EncoderPart::SetGopSize(DWORD frames)
{
    const HRESULT result = card.Answer(kEncoder, SimMethod::SetGopSize, frames);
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

HRESULT SimulatedCard::FilterPart::Stop() { return card.pin_.Stop(); }

HRESULT SimulatedCard::FilterPart::Pause() { return card.pin_.Pause(); }

HRESULT SimulatedCard::FilterPart::Run(REFERENCE_TIME start) { return card.pin_.Run(start, clock.Get()); }

HRESULT SimulatedCard::FilterPart::GetState(DWORD, FILTER_STATE* current)
{
    if (!current) {
        return E_POINTER;
    }
    *current = card.pin_.State();
    // A live source has nothing to cue while paused.
    return *current == State_Paused ? VFW_S_CANT_CUE : S_OK;
}

HRESULT SimulatedCard::FilterPart::SetSyncSource(IReferenceClock* reference)
{
    clock = ComPtr<IReferenceClock>::Share(reference);
    return S_OK;
}

HRESULT SimulatedCard::FilterPart::GetSyncSource(IReferenceClock** reference)
{
    if (!reference) {
        return E_POINTER;
    }
    *reference = ComPtr<IReferenceClock>(clock).Detach();
    return S_OK;
}

HRESULT SimulatedCard::FilterPart::EnumPins(IEnumPins** pins)
{
    if (!pins) {
        return E_POINTER;
    }
    IPin* pin = &card.pin_;
    *pins = new SimEnumOne<IEnumPins, IPin*>(IID_IEnumPins, [pin] { return ComPtr<IPin>::Share(pin).Detach(); });
    return S_OK;
}

HRESULT SimulatedCard::FilterPart::FindPin(LPCWSTR id, IPin** pin)
{
    if (!id || !pin) {
        return E_POINTER;
    }
    *pin = nullptr;
    LPWSTR own = nullptr;
    card.pin_.QueryId(&own);
    const bool found = own && std::wcscmp(id, own) == 0;
    CoTaskMemFree(own);
    if (!found) {
        return VFW_E_NOT_FOUND;
    }
    *pin = ComPtr<IPin>::Share(&card.pin_).Detach();
    return S_OK;
}

HRESULT SimulatedCard::FilterPart::QueryFilterInfo(FILTER_INFO* info)
{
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
    graph = joined;
    name = joinedName ? joinedName : L"";
    return S_OK;
}

HRESULT SimulatedCard::FilterPart::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }
#endif

#define SIM_UNUSED(Part, via, slot)                                                                                    \
    HRESULT SimulatedCard::Part::slot() { return card.Unused(via, #slot); }

SIM_UNUSED(ControlPart, kControl, Unused3)
SIM_UNUSED(ControlPart, kControl, Unused7)
SIM_UNUSED(ControlPart, kControl, Unused8)
SIM_UNUSED(ControlPart, kControl, Unused9)
SIM_UNUSED(ControlPart, kControl, Unused12)
SIM_UNUSED(ControlPart, kControl, Unused15)
SIM_UNUSED(ControlPart, kControl, Unused18)
SIM_UNUSED(ControlPart, kControl, Unused20)
SIM_UNUSED(ControlPart, kControl, Unused21)
SIM_UNUSED(ControlPart, kControl, Unused22)
SIM_UNUSED(ControlPart, kControl, Unused23)
SIM_UNUSED(ControlPart, kControl, Unused24)
SIM_UNUSED(ControlPart, kControl, Unused25)
SIM_UNUSED(ControlPart, kControl, Unused26)
SIM_UNUSED(ControlPart, kControl, Unused28)
SIM_UNUSED(ControlPart, kControl, Unused29)
SIM_UNUSED(ControlPart, kControl, Unused31)
SIM_UNUSED(ControlPart, kControl, Unused32)
SIM_UNUSED(ControlPart, kControl, Unused34)
SIM_UNUSED(ControlPart, kControl, Unused35)
SIM_UNUSED(ControlPart, kControl, Unused36)
SIM_UNUSED(EncoderPart, kEncoder, Unused3)
SIM_UNUSED(EncoderPart, kEncoder, Unused4)
SIM_UNUSED(EncoderPart, kEncoder, Unused5)
SIM_UNUSED(EncoderPart, kEncoder, Unused6)
SIM_UNUSED(EncoderPart, kEncoder, Unused7)
SIM_UNUSED(EncoderPart, kEncoder, Unused8)
SIM_UNUSED(EncoderPart, kEncoder, Unused10)
SIM_UNUSED(EncoderPart, kEncoder, Unused12)
SIM_UNUSED(EncoderPart, kEncoder, Unused13)
