#include "SimOutputPin.h"

#include "MediaType.h"
#include "SimEnum.h"
#include "SimMediaType.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

constexpr long kBuffers = 4;

bool SameLayout(const SimFormat& a, const SimFormat& b)
{
    return a.width == b.width && a.height == b.height && a.subtype == b.subtype;
}

} // namespace

SimOutputPin::SimOutputPin(SimPinKind kind, IBaseFilter& filter, SimFormatSource& card, std::recursive_mutex& lock)
    : kind_(kind), filter_(filter), card_(card), state_lock_(lock)
{
}

SimOutputPin::~SimOutputPin() { stream_.Stop(allocator_.Get(), peer_.Get()); }

const wchar_t* SimOutputPin::Name() const { return kind_ == SimPinKind::Capture ? L"Capture" : L"Preview"; }

bool SimOutputPin::Connected() const
{
    const Held held(state_lock_);
    return static_cast<bool>(peer_);
}

std::optional<SimFormat> SimOutputPin::Carrying() const
{
    const Held held(state_lock_);
    return peer_ ? std::optional<SimFormat>(connected_) : std::nullopt;
}

HRESULT SimOutputPin::QueryInterface(REFIID riid, void** object)
{
    if (!object) {
        return E_POINTER;
    }
    const bool capture = kind_ == SimPinKind::Capture;
    if (riid == IID_IUnknown || riid == IID_IPin) {
        *object = static_cast<IPin*>(this);
    } else if (riid == IID_IKsPropertySet) {
        *object = static_cast<IKsPropertySet*>(this);
    } else if (riid == IID_IAMDroppedFrames) {
        *object = static_cast<IAMDroppedFrames*>(this);
    } else if (capture && riid == IID_IAMStreamConfig) {
        *object = static_cast<IAMStreamConfig*>(this);
    } else if (capture && riid == IID_IAMStreamControl) {
        *object = static_cast<IAMStreamControl*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// The pin lives as long as its filter; a reference to it is one to the filter.
ULONG SimOutputPin::AddRef() { return filter_.AddRef(); }
ULONG SimOutputPin::Release() { return filter_.Release(); }

std::vector<SimFormat> SimOutputPin::Offers() const
{
    std::vector<SimFormat> choices = card_.Choices();
    const std::optional<SimFormat> chosen = card_.Chosen();
    if (!chosen) {
        return choices;
    }
    if (kind_ == SimPinKind::Capture) {
        return {*chosen};
    }
    std::vector<SimFormat> offers;
    for (const SimFormat& choice : choices) {
        if (choice.width == chosen->width && choice.height == chosen->height) {
            offers.push_back(choice);
        }
    }
    return offers;
}

std::vector<SimFormat> SimOutputPin::Candidates() const
{
    const SimFormat current = card_.Format();
    std::vector<SimFormat> candidates;
    std::vector<SimFormat> rest;
    for (SimFormat offer : Offers()) {
        if (offer.width != current.width || offer.height != current.height) {
            rest.push_back(offer);
            continue;
        }
        offer.interval = current.interval;
        if (SameLayout(offer, current)) {
            candidates.insert(candidates.begin(), offer);
        } else {
            candidates.push_back(offer);
        }
    }
    candidates.insert(candidates.end(), rest.begin(), rest.end());
    return candidates;
}

HRESULT SimOutputPin::Connect(IPin* receiver, const AM_MEDIA_TYPE* type)
{
    if (!receiver) {
        return E_POINTER;
    }
    const Held held(state_lock_);
    if (peer_) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (state_ != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    bool offered = false;
    for (const SimFormat& candidate : Candidates()) {
        const std::optional<SimFormat> format = Offered(type, candidate);
        if (!format) {
            continue;
        }
        offered = true;
        const HRESULT connected = ConnectWith(receiver, *format);
        if (connected == VFW_E_TYPE_NOT_ACCEPTED) {
            continue;
        }
        // What the capture pin carries is what the card delivers.
        if (SUCCEEDED(connected) && kind_ == SimPinKind::Capture) {
            card_.Carry(*format);
        }
        return connected;
    }
    return offered ? VFW_E_NO_ACCEPTABLE_TYPES : VFW_E_TYPE_NOT_ACCEPTED;
}

// VFW_E_TYPE_NOT_ACCEPTED where the receiver refuses the type.
HRESULT SimOutputPin::ConnectWith(IPin* receiver, const SimFormat& format)
{
    AM_MEDIA_TYPE type = MediaTypeOf(format);
    if (!type.pbFormat) {
        return E_OUTOFMEMORY;
    }
    const HRESULT received = receiver->ReceiveConnection(this, &type);
    FreeMediaType(type);
    if (FAILED(received)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    auto input = ComPtr<IMemInputPin>::Query(receiver, IID_IMemInputPin);
    ComPtr<IMemAllocator> allocator;
    HRESULT result = input ? DecideAllocator(input.Get(), format, allocator) : VFW_E_NO_TRANSPORT;
    if (SUCCEEDED(result)) {
        result = input->NotifyAllocator(allocator.Get(), FALSE);
    }
    if (FAILED(result)) {
        receiver->Disconnect();
        return result;
    }
    peer_ = ComPtr<IPin>::Share(receiver);
    input_ = std::move(input);
    allocator_ = std::move(allocator);
    connected_ = format;
    return S_OK;
}

// The input's own allocator if it has one, else a memory allocator, with
// buffers for the format's largest sample.
HRESULT SimOutputPin::DecideAllocator(IMemInputPin* input, const SimFormat& format, ComPtr<IMemAllocator>& allocator)
{
    if (FAILED(input->GetAllocator(allocator.Receive())) || !allocator) {
        allocator.Reset();
        const HRESULT made = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                              allocator.ReceiveVoid());
        if (FAILED(made)) {
            return made;
        }
    }
    ALLOCATOR_PROPERTIES wanted{};
    input->GetAllocatorRequirements(&wanted);
    const auto largest = static_cast<long>(format.MaxSampleSize());
    wanted.cBuffers = std::max(wanted.cBuffers, kBuffers);
    wanted.cbBuffer = std::max(wanted.cbBuffer, largest);
    wanted.cbAlign = std::max(wanted.cbAlign, 1L);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT set = allocator->SetProperties(&wanted, &actual);
    if (FAILED(set)) {
        return set;
    }
    return actual.cbBuffer < largest ? VFW_E_SIZENOTSET : S_OK;
}

HRESULT SimOutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

void SimOutputPin::Drop()
{
    allocator_.Reset();
    input_.Reset();
    peer_.Reset();
}

HRESULT SimOutputPin::Disconnect()
{
    const Held held(state_lock_);
    if (state_ != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    if (!peer_) {
        return S_FALSE;
    }
    Drop();
    return S_OK;
}

HRESULT SimOutputPin::ConnectedTo(IPin** pin)
{
    if (!pin) {
        return E_POINTER;
    }
    const Held held(state_lock_);
    *pin = ComPtr<IPin>(peer_).Detach();
    return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT SimOutputPin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    if (!type) {
        return E_POINTER;
    }
    std::memset(type, 0, sizeof *type);
    const Held held(state_lock_);
    if (!peer_) {
        return VFW_E_NOT_CONNECTED;
    }
    *type = MediaTypeOf(connected_);
    return type->pbFormat ? S_OK : E_OUTOFMEMORY;
}

HRESULT SimOutputPin::QueryPinInfo(PIN_INFO* info)
{
    if (!info) {
        return E_POINTER;
    }
    info->pFilter = &filter_;
    filter_.AddRef();
    info->dir = PINDIR_OUTPUT;
    std::wcsncpy(info->achName, Name(), MAX_PIN_NAME);
    return S_OK;
}

HRESULT SimOutputPin::QueryDirection(PIN_DIRECTION* direction)
{
    if (!direction) {
        return E_POINTER;
    }
    *direction = PINDIR_OUTPUT;
    return S_OK;
}

HRESULT SimOutputPin::QueryId(LPWSTR* id)
{
    if (!id) {
        return E_POINTER;
    }
    const std::size_t bytes = (std::wcslen(Name()) + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*id, Name(), bytes);
    return S_OK;
}

// Exactly the types the pin offers, at a rate it can deliver.
HRESULT SimOutputPin::QueryAccept(const AM_MEDIA_TYPE* type)
{
    if (!type) {
        return E_POINTER;
    }
    return Named(*type, Offers()) ? S_OK : S_FALSE;
}

HRESULT SimOutputPin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (!types) {
        return E_POINTER;
    }
    std::vector<SimFormat> offers = Offers();
    const auto count = static_cast<ULONG>(offers.size());
    *types = new SimEnum<IEnumMediaTypes, AM_MEDIA_TYPE*>(
        IID_IEnumMediaTypes, count, [offers = std::move(offers)](ULONG i) { return NewMediaTypeOf(offers[i]); });
    return S_OK;
}

HRESULT SimOutputPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
HRESULT SimOutputPin::EndOfStream() { return E_UNEXPECTED; }
HRESULT SimOutputPin::BeginFlush() { return E_UNEXPECTED; }
HRESULT SimOutputPin::EndFlush() { return E_UNEXPECTED; }
HRESULT SimOutputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

// One of the formats GetStreamCaps offers, at a rate in its range, which
// the card then delivers until the driver's next ApplyFormat.
HRESULT SimOutputPin::SetFormat(AM_MEDIA_TYPE* type)
{
    if (!type) {
        return E_POINTER;
    }
    const Held held(state_lock_);
    const std::optional<SimFormat> named = Named(*type, card_.Choices());
    if (!named) {
        return VFW_E_INVALIDMEDIATYPE;
    }
    // A peer that refuses the new type keeps the old connection.
    const HRESULT chosen = card_.Choose(*named);
    return chosen == VFW_E_TYPE_NOT_ACCEPTED ? VFW_E_INVALIDMEDIATYPE : chosen;
}

HRESULT SimOutputPin::GetFormat(AM_MEDIA_TYPE** type)
{
    if (!type) {
        return E_POINTER;
    }
    const Held held(state_lock_);
    *type = NewMediaTypeOf(peer_ ? connected_ : card_.Format());
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT SimOutputPin::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size) {
        return E_POINTER;
    }
    *count = static_cast<int>(card_.Choices().size());
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT SimOutputPin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps)
{
    if (!type || !caps) {
        return E_POINTER;
    }
    const std::vector<SimFormat> choices = card_.Choices();
    if (index < 0 || static_cast<std::size_t>(index) >= choices.size()) {
        return S_FALSE;
    }
    const SimFormat& format = choices[static_cast<std::size_t>(index)];
    *type = NewMediaTypeOf(format);
    if (!*type) {
        return E_OUTOFMEMORY;
    }
    const VIDEO_STREAM_CONFIG_CAPS offered = CapsOf(format);
    std::memcpy(caps, &offered, sizeof offered);
    return S_OK;
}

HRESULT SimOutputPin::Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) { return E_PROP_ID_UNSUPPORTED; }

HRESULT SimOutputPin::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size, DWORD* returned)
{
    if (set != AMPROPSETID_Pin) {
        return E_PROP_SET_UNSUPPORTED;
    }
    if (id != AMPROPERTY_PIN_CATEGORY) {
        return E_PROP_ID_UNSUPPORTED;
    }
    if (!data && !returned) {
        return E_POINTER;
    }
    if (returned) {
        *returned = sizeof(GUID);
    }
    if (!data) {
        return S_OK;
    }
    if (size < sizeof(GUID)) {
        return E_UNEXPECTED;
    }
    std::memcpy(data, kind_ == SimPinKind::Capture ? &PIN_CATEGORY_CAPTURE : &PIN_CATEGORY_PREVIEW, sizeof(GUID));
    return S_OK;
}

HRESULT SimOutputPin::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (set != AMPROPSETID_Pin) {
        return E_PROP_SET_UNSUPPORTED;
    }
    if (id != AMPROPERTY_PIN_CATEGORY) {
        return E_PROP_ID_UNSUPPORTED;
    }
    if (support) {
        *support = KSPROPERTY_SUPPORT_GET;
    }
    return S_OK;
}

HRESULT SimOutputPin::GetNumDropped(long* dropped)
{
    if (!dropped) {
        return E_POINTER;
    }
    *dropped = stream_.Counts().dropped;
    return S_OK;
}

HRESULT SimOutputPin::GetNumNotDropped(long* delivered)
{
    if (!delivered) {
        return E_POINTER;
    }
    *delivered = stream_.Counts().delivered;
    return S_OK;
}

HRESULT SimOutputPin::GetDroppedInfo(long size, long* frames, long* copied)
{
    if (size <= 0) {
        return E_INVALIDARG;
    }
    if (!frames || !copied) {
        return E_POINTER;
    }
    const SimFrameCounts counts = stream_.Counts();
    const std::size_t given = std::min(static_cast<std::size_t>(size), counts.droppedFrames.size());
    std::copy_n(counts.droppedFrames.begin(), given, frames);
    *copied = static_cast<long>(given);
    return S_OK;
}

HRESULT SimOutputPin::GetAverageFrameSize(long* size)
{
    if (!size) {
        return E_POINTER;
    }
    const SimFrameCounts counts = stream_.Counts();
    *size = counts.delivered > 0 ? static_cast<long>(counts.bytes / static_cast<std::uint64_t>(counts.delivered)) : 0;
    return S_OK;
}

HRESULT SimOutputPin::StartAt(const REFERENCE_TIME* start, DWORD cookie)
{
    window_.StartAt(start, cookie);
    return S_OK;
}

HRESULT SimOutputPin::StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie)
{
    window_.StopAt(stop, sendExtra, cookie);
    return S_OK;
}

HRESULT SimOutputPin::GetInfo(AM_STREAM_INFO* info)
{
    if (!info) {
        return E_POINTER;
    }
    *info = window_.Info();
    return S_OK;
}

HRESULT SimOutputPin::Change(const SimFormat& format)
{
    if (!peer_) {
        return S_OK;
    }
    SimFormat carried = format;
    // A preview keeps the uncompressed layout its downstream pin took.
    if (kind_ == SimPinKind::Preview && !format.Mpeg4() && !connected_.Mpeg4()) {
        carried.subtype = connected_.subtype;
    }
    if (carried == connected_) {
        return S_OK;
    }
    if (state_ != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    AM_MEDIA_TYPE type = MediaTypeOf(carried);
    const HRESULT accepted = type.pbFormat ? peer_->QueryAccept(&type) : E_OUTOFMEMORY;
    FreeMediaType(type);
    if (accepted != S_OK) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Connected again with the new type, as the graph's Reconnect would.
    const ComPtr<IPin> peer = peer_;
    const SimFormat before = connected_;
    Drop();
    peer->Disconnect();
    const HRESULT connected = ConnectWith(peer.Get(), carried);
    if (FAILED(connected)) {
        // The old type is what the peer took before; it takes it again.
        ConnectWith(peer.Get(), before);
    }
    return connected;
}

HRESULT SimOutputPin::Pause()
{
    if (state_ == State_Stopped) {
        stream_.Reset();
    }
    stream_.Stop(allocator_.Get(), peer_.Get());
    if (allocator_) {
        const HRESULT committed = allocator_->Commit();
        if (FAILED(committed)) {
            return committed;
        }
    }
    state_ = State_Paused;
    return S_OK;
}

HRESULT SimOutputPin::Run(REFERENCE_TIME start, IReferenceClock* clock, IMediaEventSink* events)
{
    // From running too: one streaming thread at a time.
    if (state_ != State_Paused) {
        const HRESULT paused = Pause();
        if (FAILED(paused)) {
            return paused;
        }
    }
    state_ = State_Running;
    if (!input_ || !connected_.Streams()) {
        return S_OK;
    }
    // From the stream time the graph is at: the first frame after a pause
    // follows the last one before it.
    REFERENCE_TIME now = 0;
    const std::int64_t streamTime = clock && SUCCEEDED(clock->GetTime(&now)) ? now - start : 0;
    SimStreamThread::Run run;
    run.format = connected_;
    run.start = start;
    run.clock = ComPtr<IReferenceClock>::Share(clock);
    run.first = std::max(stream_.Next(), connected_.FirstFrom(streamTime));
    run.sender = this;
    run.input = input_.Get();
    run.allocator = allocator_.Get();
    run.stamped = kind_ == SimPinKind::Capture;
    run.window = kind_ == SimPinKind::Capture ? &window_ : nullptr;
    run.events = events;
    stream_.Start(std::move(run));
    return S_OK;
}

HRESULT SimOutputPin::Stop()
{
    stream_.Stop(allocator_.Get(), peer_.Get());
    if (allocator_) {
        allocator_->Decommit();
    }
    state_ = State_Stopped;
    return S_OK;
}
