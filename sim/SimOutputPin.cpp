/*
 * Offers the card's formats to a downstream input pin, connects with the first one it takes,
 * agrees an allocator with it and answers the graph's questions about the result. Connect walks
 * Offers, ConnectWith tries one format at a time, and DecideAllocator settles the buffers before
 * the connection is recorded. The recorded peer decides whether the pin counts as connected; the
 * format kept beside it means something only while a peer is there. Connecting and disconnecting
 * need the stopped state, and connection state is read and changed under the card's lock.
 */
#include "SimOutputPin.h"

#include "MediaType.h"
#include "SimEnum.h"
#include "SimMediaType.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

// A floor under the input's own request only; a program's suggestion may go below it.
constexpr long kBuffers = 4;

} // namespace

SimOutputPin::SimOutputPin(SimPinKind kind, IBaseFilter& filter, SimFormatSource& card, RecursiveMutex& lock)
    : kind_(kind), filter_(filter), card_(card), stateLock_(lock)
{
}

// The stream is stopped here, while the allocator and peer it is given are still held; the
// members' own destruction releases them afterwards.
SimOutputPin::~SimOutputPin() { stream_.Stop(allocator_.Get(), peer_.Get()); }

const wchar_t* SimOutputPin::Name() const { return kind_ == SimPinKind::Capture ? L"Capture" : L"Preview"; }

bool SimOutputPin::Connected() const
{
    const Held held(stateLock_);
    return static_cast<bool>(peer_);
}

// Drop leaves the last format in place, so the peer is tested first; without that a disconnected
// pin would report its old format.
std::optional<SimFormat> SimOutputPin::Carrying() const
{
    const Held held(stateLock_);
    return peer_ ? std::optional<SimFormat>(connected_) : std::nullopt;
}

HRESULT SimOutputPin::QueryInterface(REFIID riid, void** object)
{
    if (!object) {
        return E_POINTER;
    }
    // Each interface is a separate base with its own address, so each needs its own cast. IUnknown
    // goes through IPin every time, because COM identifies an object by that one pointer.
    if (riid == IID_IUnknown || riid == IID_IPin) {
        *object = static_cast<IPin*>(this);
    } else if (riid == IID_IKsPropertySet) {
        *object = static_cast<IKsPropertySet*>(this);
    } else if (riid == IID_IAMStreamConfig) {
        *object = static_cast<IAMStreamConfig*>(this);
    } else if (riid == IID_IAMStreamControl) {
        *object = static_cast<IAMStreamControl*>(this);
    } else if (riid == IID_IAMBufferNegotiation) {
        *object = static_cast<IAMBufferNegotiation*>(this);
    } else if (riid == IID_ISpecifyPropertyPages && kind_ == SimPinKind::Capture) {
        *object = static_cast<ISpecifyPropertyPages*>(this);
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

std::optional<SimFormat> SimOutputPin::Chosen() const
{
    return kind_ == SimPinKind::Capture ? card_.Chosen() : chosen_;
}

// Returns a copy, so Connect can go on walking its list even after it tells the card which format
// it carries.
std::vector<SimFormat> SimOutputPin::Offers() const
{
    if (const std::optional<SimFormat> own = Chosen()) {
        return {*own};
    }
    std::vector<SimFormat> choices = card_.Choices();
    // A preview is a picture: MPEG-4 only where the card has nothing else.
    if (kind_ == SimPinKind::Preview && !choices.front().Mpeg4()) {
        choices.erase(std::remove_if(choices.begin(), choices.end(), [](const SimFormat& f) { return f.Mpeg4(); }),
                      choices.end());
    }
    // Only a preview pin can find a format here: on the capture pin the same choice has already
    // returned above.
    const std::optional<SimFormat> captured = card_.Chosen();
    if (!captured) {
        return choices;
    }
    std::vector<SimFormat> offers;
    for (SimFormat choice : choices) {
        if (choice.width == captured->width && choice.height == captured->height) {
            // The capture choice's step replaces the listed one, so sizes alone are compared. With
            // 720x480 captured, a 720x480 choice stays and takes that step, and a 352x240 one is
            // left out.
            choice.step = captured->step;
            offers.push_back(choice);
        }
    }
    return offers;
}

HRESULT SimOutputPin::Connect(IPin* receiver, const AM_MEDIA_TYPE* type)
{
    if (!receiver) {
        return E_POINTER;
    }
    const Held held(stateLock_);
    if (peer_) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (state_ != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    // Tells two failures apart: the requested type matched none of the offers, or some matched and
    // the receiver refused them all.
    bool offered = false;
    for (const SimFormat& candidate : Offers()) {
        const std::optional<SimFormat> format = Offered(type, candidate);
        if (!format) {
            continue;
        }
        offered = true;
        const HRESULT connected = ConnectWith(receiver, *format);
        // Only a refused type moves on to the next offer; a failure over transport or allocator
        // ends the search with its own code.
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
    ScopedMediaType type(MediaTypeOf(format));
    if (!type->pbFormat) {
        return E_OUTOFMEMORY;
    }
    // The receiver may call back into this pin on the same thread, which the recursive lock
    // allows. The peer is not recorded yet, so such a call still finds the pin unconnected.
    const HRESULT received = receiver->ReceiveConnection(this, type.Get());
    if (FAILED(received)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    auto input = ComPtr<IMemInputPin>::Query(receiver);
    ComPtr<IMemAllocator> allocator;
    HRESULT result = input ? DecideAllocator(input.Get(), format, allocator) : VFW_E_NO_TRANSPORT;
    if (SUCCEEDED(result)) {
        result = input->NotifyAllocator(allocator.Get(), FALSE);
    }
    if (FAILED(result)) {
        // The receiver has already accepted, so it must be told to let go; this pin has recorded
        // nothing and needs no undoing.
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
// buffers for the format's largest sample: as a program suggested, else as
// the input asks, with a few buffers at least.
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
    // The result may be ignored: an input that states no requirements leaves the zeros, which the
    // floors below fill in.
    input->GetAllocatorRequirements(&wanted);
    const auto largest = static_cast<long>(format.MaxSampleSize());
    wanted.cBuffers = std::max(wanted.cBuffers, kBuffers);
    wanted.cbAlign = std::max(wanted.cbAlign, 1L);
    wanted.cbPrefix = std::max(wanted.cbPrefix, 0L);
    // A negative member of a suggestion, or a count, size or alignment of
    // 0, leaves the choice to the pin.
    if (suggested_) {
        // Runs after the floors, so a suggestion overrides them: an input asking for 2 buffers
        // gets 4, but a suggested 1 gives 1, and a suggested -1 keeps the 4.
        const auto take = [](long& member, long given, long least) {
            if (given >= least) {
                member = given;
            }
        };
        take(wanted.cBuffers, suggested_->cBuffers, 1);
        take(wanted.cbBuffer, suggested_->cbBuffer, 1);
        take(wanted.cbAlign, suggested_->cbAlign, 1);
        take(wanted.cbPrefix, suggested_->cbPrefix, 0);
    }
    // Comes last so that neither the input nor a suggestion can leave a buffer too small: with a
    // largest sample of 691200 bytes, a suggested 1000 becomes 691200.
    wanted.cbBuffer = std::max(wanted.cbBuffer, largest);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT set = allocator->SetProperties(&wanted, &actual);
    if (FAILED(set)) {
        return set;
    }
    // An allocator may succeed and still settle on less than was asked, so its actual size is
    // checked.
    return actual.cbBuffer < largest ? VFW_E_SIZENOTSET : S_OK;
}

HRESULT SimOutputPin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

// Releases this end only and does not call the peer. A program's suggestion survives for the next
// connection.
void SimOutputPin::Drop()
{
    allocator_.Reset();
    input_.Reset();
    peer_.Reset();
}

HRESULT SimOutputPin::Disconnect()
{
    const Held held(stateLock_);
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
    const Held held(stateLock_);
    *pin = ComPtr<IPin>(peer_).Detach();
    return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT SimOutputPin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    if (!type) {
        return E_POINTER;
    }
    // Cleared before the connection is checked, so that a caller can free the type even after a
    // failure.
    std::memset(type, 0, sizeof *type);
    const Held held(stateLock_);
    if (!peer_) {
        return VFW_E_NOT_CONNECTED;
    }
    *type = MediaTypeOf(connected_);
    // The format block now belongs to the caller, who frees it.
    return type->pbFormat ? S_OK : E_OUTOFMEMORY;
}

HRESULT SimOutputPin::QueryPinInfo(PIN_INFO* info)
{
    if (!info) {
        return E_POINTER;
    }
    info->pFilter = &filter_;
    // The caller receives a counted reference to the filter and must release it.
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
    // The terminator is counted: "Capture" is 7 characters, so 8 are copied. The caller frees the
    // block with CoTaskMemFree.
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
    const Held held(stateLock_);
    // S_FALSE is a success code too, so a caller must compare with S_OK rather than use SUCCEEDED.
    return Named(*type, Offers()) ? S_OK : S_FALSE;
}

HRESULT SimOutputPin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (!types) {
        return E_POINTER;
    }
    std::vector<SimFormat> offers;
    {
        const Held held(stateLock_);
        offers = Offers();
    }
    // Read before the list is moved into the enumerator, which keeps that snapshot and is
    // unaffected by later format changes.
    const auto count = static_cast<ULONG>(offers.size());
    *types = new SimEnum<IEnumMediaTypes, AM_MEDIA_TYPE*>(
        count, [offers = std::move(offers)](ULONG i) { return NewMediaTypeOf(offers[i]); });
    return S_OK;
}

HRESULT SimOutputPin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
HRESULT SimOutputPin::EndOfStream() { return E_UNEXPECTED; }
HRESULT SimOutputPin::BeginFlush() { return E_UNEXPECTED; }
HRESULT SimOutputPin::EndFlush() { return E_UNEXPECTED; }
HRESULT SimOutputPin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }
