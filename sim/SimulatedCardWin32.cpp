// The card's side that a filter graph and capture programs see on Windows:
// its pins carrying the card's format, the interfaces a capture device
// offers beside the driver's, and the filter's state, clock, pins and graph.
#include "SimulatedCard.h"

#include "SimEnum.h"

#include <algorithm>
#include <cwchar>

// A program's choice goes to the capture pin, which a connection may refuse.
HRESULT SimulatedCard::PinsCarryChoice(const SimFormat& format)
{
    const HRESULT changed = capture_.Change(format);
    if (SUCCEEDED(changed)) {
        dirty_ = dirty_ || format != Format();
    }
    return changed;
}

// Connected pins carry the new format, or the card keeps the old.
HRESULT SimulatedCard::PinsCarry(const SimFormat& format)
{
    const SimFormat before = Format();
    HRESULT changed = capture_.Change(format);
    if (SUCCEEDED(changed)) {
        changed = preview_.Change(format);
        if (FAILED(changed)) {
            capture_.Change(before);
        }
    }
    return changed;
}

namespace {

// The face, where the identifier is its interface's.
template <class Face>
IUnknown* IfAsked(Face& face, REFIID riid)
{
    return riid == InterfaceId<typename Face::Asked>() ? static_cast<IUnknown*>(&face) : nullptr;
}

} // namespace

// The faces a capture device offers a filter graph beside the driver's, one
// row each (where their methods are: the members' list in SimulatedCard.h).
IUnknown* SimulatedCard::GraphFace(REFIID riid)
{
    for (IUnknown* face : {
             IfAsked(misc_, riid),
             IfAsked(videoControl_, riid),
             IfAsked(decoder_, riid),
             IfAsked(persist_, riid),
             IfAsked(videoProcAmp_, riid),
             IfAsked(pages_, riid),
             IfAsked(droppedFrames_, riid),
         }) {
        if (face) {
            return face;
        }
    }
    return nullptr;
}

SimOutputPin* SimulatedCard::PinOf(const IPin* pin)
{
    for (SimOutputPin* own : Pins()) {
        if (pin == own) {
            return own;
        }
    }
    return nullptr;
}

HRESULT SimulatedCard::FilterPart::GetClassID(CLSID* id)
{
    if (!id) {
        return E_POINTER;
    }
    const Held held(card.lock_);
    *id = card.classId_;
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
    const auto events = ComPtr<IMediaEventSink>::Query(graph);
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
    *pins = new SimEnum<IEnumPins, IPin*>(static_cast<ULONG>(all.size()),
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
