/*
 * A DirectShow output pin that delivers a simulated card's video. The card supplies the current
 * format and the choices; Connect settles that format and an allocator with the receiver, and
 * connected_ keeps the pin's own copy. Pause commits the allocator, Run starts a thread in Deliver
 * that fills and sends samples as they fall due, and Stop joins it. The recursive lock passed in
 * covers connecting, disconnecting and format queries, while lock_ covers what the streaming
 * thread shares with the rest: stopping_ and next_.
 */
#include "SimCapturePin.h"

#include "CardIdentifiers.h"
#include "MediaType.h"
#include "SimEnumOne.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cwchar>

namespace {

constexpr const wchar_t* kPinName = L"Capture";
constexpr long kBuffers = 4;

// Reads the block as it stands, so its format type, length and pointer have to be checked first,
// as SameSize does.
VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& type) { return reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat); }

const GUID& Subtype(const SimFormat& format) { return format.mpeg4 ? kCardMp4s : kCardRgb32; }

// Whether a type's format block, when it has one, gives the format's size.
bool SameSize(const AM_MEDIA_TYPE& type, const SimFormat& format)
{
    // The checks come before the header is read. Only the size of the height counts, so -480
    // matches a format of 480 rows.
    return type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER) && type.pbFormat &&
           VideoInfo(type)->bmiHeader.biWidth == format.width &&
           std::abs(VideoInfo(type)->bmiHeader.biHeight) == format.height;
}

// Whether a type, as far as it is given, is the format's: what Connect takes,
// where GUID_NULL leaves a part open.
bool Matches(const AM_MEDIA_TYPE& type, const SimFormat& format)
{
    if ((type.majortype != GUID_NULL && type.majortype != MEDIATYPE_Video) ||
        (type.subtype != GUID_NULL && type.subtype != Subtype(format))) {
        return false;
    }
    // An open format type ends the check without a look at the block; one other than
    // FORMAT_VideoInfo fails in SameSize.
    return type.formattype == GUID_NULL || SameSize(type, format);
}

// Whether a whole type is the format's: major type, subtype, format type and
// a format block of its size, at its rate where the type gives one.
bool Is(const AM_MEDIA_TYPE& type, const SimFormat& format)
{
    if (type.majortype != MEDIATYPE_Video || type.subtype != Subtype(format) || !SameSize(type, format)) {
        return false;
    }
    const REFERENCE_TIME interval = VideoInfo(type)->AvgTimePerFrame;
    // Frame intervals are in 100-nanosecond units, so 25 fps gives 400000. One unit of slack
    // allows for a type that cut the fraction off: 23.976 fps gives 417083.75, rounded here to
    // 417084, and 417083 still matches. An interval of 0 gives no rate and passes.
    return interval == 0 || !format.Streams() || std::llabs(interval - std::llround(1e7 / format.rate)) <= 1;
}

} // namespace

SimCapturePin::SimCapturePin(IBaseFilter& filter, SimFormatSource& card, std::recursive_mutex& lock)
    : filter_(filter), card_(card), state_lock_(lock)
{
}

// The thread uses the pin's members, and destroying a std::thread that is still joinable would end
// the process.
SimCapturePin::~SimCapturePin() { StopDelivering(); }

// The caller owns the format block and has to free it. When memory runs out, pbFormat is null and
// cbFormat 0, so the type can still be freed but is not fit to offer.
AM_MEDIA_TYPE SimCapturePin::MediaType(const SimFormat& format)
{
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Video;
    type.subtype = Subtype(format);
    type.bFixedSizeSamples = format.mpeg4 ? FALSE : TRUE;
    type.bTemporalCompression = format.mpeg4 ? TRUE : FALSE;
    // 0 stands for samples of varying size, as compressed frames are.
    type.lSampleSize = format.mpeg4 ? 0 : static_cast<ULONG>(format.MaxSampleSize());
    type.formattype = FORMAT_VideoInfo;
    type.cbFormat = sizeof(VIDEOINFOHEADER);
    auto* info = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    if (!info) {
        type.cbFormat = 0;
        return type;
    }
    std::memset(info, 0, sizeof *info);
    info->AvgTimePerFrame = format.Streams() ? std::llround(1e7 / format.rate) : 0;
    BITMAPINFOHEADER& bitmap = info->bmiHeader;
    bitmap.biSize = sizeof bitmap;
    bitmap.biWidth = format.width;
    bitmap.biHeight = format.height; // bottom-up
    bitmap.biPlanes = 1;
    bitmap.biBitCount = format.mpeg4 ? 24 : 32;
    // DirectShow's FOURCC subtypes carry the code in the GUID's first field, so it serves as the
    // compression too.
    bitmap.biCompression = format.mpeg4 ? type.subtype.Data1 : BI_RGB;
    bitmap.biSizeImage = static_cast<DWORD>(format.MaxSampleSize());
    // Bits per second: a frame of 1351680 bytes at 25 fps gives 270336000. The cap at 4e9 keeps
    // the value inside a DWORD, since converting a larger double would be undefined.
    info->dwBitRate =
        format.Streams()
            ? static_cast<DWORD>(std::fmin(8.0 * static_cast<double>(format.SampleSize(1)) * format.rate, 4e9))
            : 0;
    type.pbFormat = reinterpret_cast<BYTE*>(info);
    return type;
}

HRESULT SimCapturePin::QueryInterface(REFIID riid, void** object)
{
    if (!object) {
        return E_POINTER;
    }
    // The pin has IUnknown through several bases; going by way of IPin gives the same pointer each
    // time, which COM identity needs.
    if (riid == IID_IUnknown || riid == IID_IPin) {
        *object = static_cast<IPin*>(this);
    } else if (riid == IID_IAMStreamConfig) {
        *object = static_cast<IAMStreamConfig*>(this);
    } else if (riid == IID_IKsPropertySet) {
        *object = static_cast<IKsPropertySet*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// The pin lives as long as its filter; a reference to it is one to the filter.
ULONG SimCapturePin::AddRef() { return filter_.AddRef(); }
ULONG SimCapturePin::Release() { return filter_.Release(); }

HRESULT SimCapturePin::Connect(IPin* receiver, const AM_MEDIA_TYPE* type)
{
    if (!receiver) {
        return E_POINTER;
    }
    // The lock is recursive, so the receiver may call back into this pin on the same thread while
    // it is being connected.
    const Held held(state_lock_);
    if (peer_) {
        return VFW_E_ALREADY_CONNECTED;
    }
    if (state_ != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    // One copy serves both the check and the connection, so a change on the card in between cannot
    // split them.
    const SimFormat format = card_.Format();
    if (type && !Matches(*type, format)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return ConnectWith(receiver, format);
}

// Offers the type, settles the allocator and only then stores anything, so a failure leaves this
// pin unconnected. Connect and Change both come through here, after they have made sure that no
// peer is set.
HRESULT SimCapturePin::ConnectWith(IPin* receiver, const SimFormat& format)
{
    AM_MEDIA_TYPE type = MediaType(format);
    if (!type.pbFormat) {
        return E_OUTOFMEMORY;
    }
    HRESULT result = receiver->ReceiveConnection(this, &type);
    // The receiver copies what it wants to keep, so the block is freed whatever it answered.
    FreeMediaType(type);
    if (FAILED(result)) {
        return VFW_E_NO_ACCEPTABLE_TYPES;
    }
    // The allocator: the input's own if it has one, else a memory allocator,
    // with buffers for the format's largest sample.
    auto input = ComPtr<IMemInputPin>::Query(receiver, IID_IMemInputPin);
    ComPtr<IMemAllocator> allocator;
    if (!input) {
        // Samples are pushed through IMemInputPin; a receiver without it cannot be fed.
        result = VFW_E_NO_TRANSPORT;
    } else if (FAILED(input->GetAllocator(allocator.Receive())) || !allocator) {
        allocator.Reset();
        result = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                  reinterpret_cast<void**>(allocator.Receive()));
    }
    if (SUCCEEDED(result)) {
        ALLOCATOR_PROPERTIES wanted{};
        // The result is ignored: an input with no wishes leaves the zeros, and the minimums below
        // take their place.
        input->GetAllocatorRequirements(&wanted);
        wanted.cBuffers = std::max(wanted.cBuffers, kBuffers);
        // The larger figure wins: an input that wants 2000000 bytes for samples of 1351680 is
        // asked for with 2000000.
        wanted.cbBuffer = std::max(wanted.cbBuffer, static_cast<long>(format.MaxSampleSize()));
        wanted.cbAlign = std::max(wanted.cbAlign, 1L);
        ALLOCATOR_PROPERTIES actual{};
        result = allocator->SetProperties(&wanted, &actual);
        // An allocator may succeed with smaller buffers than it was asked for, and those could not
        // hold the largest sample.
        if (SUCCEEDED(result) && actual.cbBuffer < static_cast<long>(format.MaxSampleSize())) {
            result = VFW_E_SIZENOTSET;
        }
    }
    if (SUCCEEDED(result)) {
        // FALSE tells the input that the samples are not read-only.
        result = input->NotifyAllocator(allocator.Get(), FALSE);
    }
    if (FAILED(result)) {
        // The receiver accepted the connection above and has to be told that it is off.
        receiver->Disconnect();
        return result;
    }
    // A set peer_ is what marks the pin as connected, so it is set only after each step has
    // passed.
    peer_ = ComPtr<IPin>::Share(receiver);
    input_ = std::move(input);
    allocator_ = std::move(allocator);
    connected_ = format;
    return S_OK;
}

HRESULT SimCapturePin::ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) { return E_UNEXPECTED; }

// Leaves connected_ as it is, because Change goes back to it when the new type fails.
void SimCapturePin::Drop()
{
    allocator_.Reset();
    input_.Reset();
    peer_.Reset();
}

// Undoes this end only; the graph disconnects each of the two pins itself. S_FALSE says there was
// nothing to undo.
HRESULT SimCapturePin::Disconnect()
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

HRESULT SimCapturePin::ConnectedTo(IPin** pin)
{
    if (!pin) {
        return E_POINTER;
    }
    // The temporary copy adds the reference that the caller has to release, and Detach gives it
    // away. Without a peer the caller gets null.
    const Held held(state_lock_);
    *pin = ComPtr<IPin>(peer_).Detach();
    return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT SimCapturePin::ConnectionMediaType(AM_MEDIA_TYPE* type)
{
    if (!type) {
        return E_POINTER;
    }
    // Cleared before the connection is checked, so a caller that gets an error holds no stale
    // pointer to free.
    std::memset(type, 0, sizeof *type);
    const Held held(state_lock_);
    if (!peer_) {
        return VFW_E_NOT_CONNECTED;
    }
    *type = MediaType(connected_);
    return type->pbFormat ? S_OK : E_OUTOFMEMORY;
}

HRESULT SimCapturePin::QueryPinInfo(PIN_INFO* info)
{
    if (!info) {
        return E_POINTER;
    }
    info->pFilter = &filter_;
    // The caller receives a counted pointer and has to release it.
    filter_.AddRef();
    info->dir = PINDIR_OUTPUT;
    std::wcsncpy(info->achName, kPinName, MAX_PIN_NAME);
    return S_OK;
}

HRESULT SimCapturePin::QueryDirection(PIN_DIRECTION* direction)
{
    if (!direction) {
        return E_POINTER;
    }
    *direction = PINDIR_OUTPUT;
    return S_OK;
}

HRESULT SimCapturePin::QueryId(LPWSTR* id)
{
    if (!id) {
        return E_POINTER;
    }
    // Seven letters and the terminator, 16 bytes where wchar_t has two. The caller frees them with
    // CoTaskMemFree.
    const std::size_t bytes = (std::wcslen(kPinName) + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*id) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*id, kPinName, bytes);
    return S_OK;
}

// Only a whole type that the pin delivers, as a connected peer asks it to
// take one.
HRESULT SimCapturePin::QueryAccept(const AM_MEDIA_TYPE* type)
{
    if (!type) {
        return E_POINTER;
    }
    return Is(*type, card_.Format()) ? S_OK : S_FALSE;
}

HRESULT SimCapturePin::EnumMediaTypes(IEnumMediaTypes** types)
{
    if (!types) {
        return E_POINTER;
    }
    // Copied into the enumerator, which goes on offering this format even if the card's changes
    // meanwhile.
    const SimFormat format = card_.Format();
    *types = new SimEnumOne<IEnumMediaTypes, AM_MEDIA_TYPE*>(IID_IEnumMediaTypes, [format] {
        auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
        if (type) {
            *type = MediaType(format);
        }
        return type;
    });
    return S_OK;
}

HRESULT SimCapturePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
// Stream calls travel from output to input, so an output pin has no use for them.
HRESULT SimCapturePin::EndOfStream() { return E_UNEXPECTED; }
HRESULT SimCapturePin::BeginFlush() { return E_UNEXPECTED; }
HRESULT SimCapturePin::EndFlush() { return E_UNEXPECTED; }
HRESULT SimCapturePin::NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

// One of the formats GetStreamCaps offers, which the card then delivers until
// the driver's next ApplyFormat.
HRESULT SimCapturePin::SetFormat(AM_MEDIA_TYPE* type)
{
    if (!type) {
        return E_POINTER;
    }
    const Held held(state_lock_);
    // Compared with Is, not Matches: parts left open with GUID_NULL are refused here.
    for (const SimFormat& choice : card_.Choices()) {
        if (Is(*type, choice)) {
            return card_.Choose(choice);
        }
    }
    return VFW_E_INVALIDMEDIATYPE;
}

// While connected, this is the format agreed with the peer, even if the card's own now differs.
// The caller frees the type and its block.
HRESULT SimCapturePin::GetFormat(AM_MEDIA_TYPE** type)
{
    if (!type) {
        return E_POINTER;
    }
    auto* format = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!format) {
        return E_OUTOFMEMORY;
    }
    const Held held(state_lock_);
    *format = MediaType(peer_ ? connected_ : card_.Format());
    *type = format;
    return S_OK;
}

HRESULT SimCapturePin::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size) {
        return E_POINTER;
    }
    *count = static_cast<int>(card_.Choices().size());
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT SimCapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps)
{
    if (!type || !caps) {
        return E_POINTER;
    }
    const std::vector<SimFormat> choices = card_.Choices();
    // S_FALSE past the end lets a caller count upwards until the formats run out.
    if (index < 0 || static_cast<std::size_t>(index) >= choices.size()) {
        return S_FALSE;
    }
    const SimFormat& format = choices[static_cast<std::size_t>(index)];
    VIDEO_STREAM_CONFIG_CAPS stream{};
    stream.guid = FORMAT_VideoInfo;
    // Minimum and maximum are equal for size and interval alike, as each choice is one fixed
    // format without scaling or cropping.
    stream.InputSize = stream.MinCroppingSize = stream.MaxCroppingSize = {format.width, format.height};
    stream.MinOutputSize = stream.MaxOutputSize = {format.width, format.height};
    stream.OutputGranularityX = stream.OutputGranularityY = 1;
    const LONGLONG frame = format.Streams() ? std::llround(1e7 / format.rate) : 0;
    stream.MinFrameInterval = stream.MaxFrameInterval = frame;
    // Built in a local and copied, since the caller's byte buffer need not be aligned. It has to
    // be as large as GetNumberOfCapabilities says.
    std::memcpy(caps, &stream, sizeof stream);
    auto* offered = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!offered) {
        return E_OUTOFMEMORY;
    }
    *offered = MediaType(format);
    *type = offered;
    return S_OK;
}

HRESULT SimCapturePin::Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) { return E_PROP_ID_UNSUPPORTED; }

// A caller may ask for the size first: with null data it gets 16 bytes and S_OK.
HRESULT SimCapturePin::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size, DWORD* returned)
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
    // Written before the buffer is measured, so a caller whose buffer is too small still learns
    // the size.
    if (returned) {
        *returned = sizeof(GUID);
    }
    if (!data) {
        return S_OK;
    }
    if (size < sizeof(GUID)) {
        return E_UNEXPECTED;
    }
    // Capture graph builders look for a capture pin by this category.
    std::memcpy(data, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
    return S_OK;
}

HRESULT SimCapturePin::QuerySupported(REFGUID set, DWORD id, DWORD* support)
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

// Without a peer there is nothing to do, as the next Connect reads the card's format, and an
// unchanged format passes even while running. Otherwise the pin has to be stopped, and the peer is
// asked before the old connection is given up.
HRESULT SimCapturePin::Change(const SimFormat& format)
{
    if (!peer_ || format == connected_) {
        return S_OK;
    }
    if (state_ != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    AM_MEDIA_TYPE type = MediaType(format);
    const HRESULT accepted = peer_->QueryAccept(&type);
    FreeMediaType(type);
    // S_FALSE is a refusal as well, and SUCCEEDED would let it through.
    if (accepted != S_OK) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Connected again with the new type, as the graph's Reconnect would.
    const ComPtr<IPin> peer = peer_;
    // The local reference keeps the peer alive once Drop has let go of peer_.
    Drop();
    peer->Disconnect();
    const HRESULT connected = ConnectWith(peer.Get(), format);
    if (FAILED(connected)) {
        // The old type is what the peer took before; it takes it again.
        ConnectWith(peer.Get(), connected_);
    }
    // The failure is reported even when the old connection is back, since the new format is not in
    // force.
    return connected;
}

// Ends the thread first, because StopDelivering decommits the allocator and the Commit has to come
// after that. next_ is kept, so a later Run goes on from there.
HRESULT SimCapturePin::Pause()
{
    StopDelivering();
    if (allocator_) {
        const HRESULT committed = allocator_->Commit();
        if (FAILED(committed)) {
            return committed;
        }
    }
    state_ = State_Paused;
    return S_OK;
}

HRESULT SimCapturePin::Run(REFERENCE_TIME start, IReferenceClock* clock)
{
    // From running too: one streaming thread at a time.
    if (state_ != State_Paused) {
        // Assigning to a std::thread that is still joinable would end the process, so Pause joins
        // the old one first.
        const HRESULT paused = Pause();
        if (FAILED(paused)) {
            return paused;
        }
    }
    state_ = State_Running;
    const SimFormat format = connected_;
    // Without an input or a streaming format the pin counts as running but starts no thread.
    if (input_ && format.Streams()) {
        // From the stream time the graph is at: the first frame after a
        // pause follows the last one before it.
        REFERENCE_TIME now = 0;
        const std::int64_t streamTime = clock && SUCCEEDED(clock->GetTime(&now)) ? now - start : 0;
        // The later of the two wins. With next_ at 10 and FirstFrom giving 25, frames 10 to 24 are
        // skipped; with FirstFrom giving 8, the run starts at 10 and repeats none.
        const std::uint64_t first = std::max(next_, format.FirstFrom(streamTime));
        // Needs no lock_, as no streaming thread exists at this point.
        stopping_ = false;
        streaming_ =
            std::thread(&SimCapturePin::Deliver, this, format, start, ComPtr<IReferenceClock>::Share(clock), first);
    }
    return S_OK;
}

HRESULT SimCapturePin::Stop()
{
    StopDelivering();
    if (allocator_) {
        // StopDelivering returns early when there is no thread, so after a pause without a run the
        // allocator is still committed until here.
        allocator_->Decommit();
    }
    state_ = State_Stopped;
    // Stream time starts again at the next run.
    next_ = 0;
    return S_OK;
}

// Sets the flag, then frees the thread from each place it can wait: the timed wait, GetBuffer and
// the peer's Receive. Leaving one out could make the join wait without end.
void SimCapturePin::StopDelivering()
{
    // A thread that returned by itself is still joinable and is joined below too.
    if (!streaming_.joinable()) {
        return;
    }
    {
        // Set under lock_, so it cannot fall between Deliver's test of the flag and its wait,
        // where the wake-up would be missed.
        const std::lock_guard<std::mutex> held(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (allocator_) {
        // A thread waiting for a buffer gets none once the allocator is decommitted.
        allocator_->Decommit();
    }
    // One held in a paused renderer's Receive is let go by a flush; the
    // graph may stop this filter before the renderer.
    if (peer_) {
        peer_->BeginFlush();
    }
    // lock_ is free by now. Deliver takes it on its way out, so a join under it would never
    // return.
    streaming_.join();
    if (peer_) {
        // Only after the join, so that no late sample reaches the peer once the flush is over.
        peer_->EndFlush();
    }
}

// The streaming thread: frame n goes downstream when the clock reaches its
// start, stamped in stream time, from the first frame the run may deliver.
void SimCapturePin::Deliver(SimFormat format, REFERENCE_TIME start, ComPtr<IReferenceClock> clock, std::uint64_t first)
{
    // The graph's clock, or without one the machine's, in 100-nanosecond units.
    const auto now = [&] {
        REFERENCE_TIME time = 0;
        if (clock && SUCCEEDED(clock->GetTime(&time))) {
            return time;
        }
        using Ticks = std::chrono::duration<REFERENCE_TIME, std::ratio<1, 10000000>>;
        // The count has the type REFERENCE_TIME, like the return above, as the lambda's deduced
        // type requires.
        return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    // Without a clock, the run's stream time starts where the frames go on.
    const REFERENCE_TIME base = clock ? start : now() - format.Start(first);
    for (std::uint64_t n = first; format.Stamped(n); ++n) {
        const REFERENCE_TIME due = base + format.Start(n);
        for (;;) {
            const REFERENCE_TIME time = now();
            // Taken after the clock is read, so the graph's clock is not called under lock_.
            std::unique_lock<std::mutex> held(lock_);
            if (stopping_) {
                return;
            }
            if (time >= due) {
                // Leaving the loop releases lock_, so StopDelivering can set the flag while
                // GetBuffer or Receive blocks.
                break;
            }
            // Ten clock units make a microsecond, and the 1 keeps a short rest from becoming no
            // wait: 25 units give 3 microseconds. The loop reads the clock again afterwards, since
            // a wait may end early.
            wake_.wait_for(held, std::chrono::microseconds((due - time) / 10 + 1));
        }
        ComPtr<IMediaSample> sample;
        if (FAILED(allocator_->GetBuffer(sample.Receive(), nullptr, nullptr, 0)) || !sample) {
            return;
        }
        BYTE* data = nullptr;
        const std::size_t size = format.SampleSize(n);
        if (FAILED(sample->GetPointer(&data)) || static_cast<std::size_t>(sample->GetSize()) < size) {
            return;
        }
        format.Fill(n, data);
        sample->SetActualDataLength(static_cast<long>(size));
        REFERENCE_TIME begins = format.Start(n);
        // The next frame's start, so rounding leaves neither gap nor overlap between samples.
        REFERENCE_TIME ends = format.Start(n + 1);
        sample->SetTime(&begins, &ends);
        LONGLONG number = static_cast<LONGLONG>(n);
        LONGLONG after = number + 1;
        // Media time counts frames: frame 7 spans 7 to 8, and skipped frames show as a jump.
        sample->SetMediaTime(&number, &after);
        sample->SetSyncPoint(format.SyncPoint(n) ? TRUE : FALSE);
        // Marks the first sample of each run, which need not follow on from what came before.
        sample->SetDiscontinuity(n == first ? TRUE : FALSE);
        const HRESULT received = input_->Receive(sample.Get());
        {
            const std::lock_guard<std::mutex> held(lock_);
            // Counted even if Receive turned the frame down, so a run after a pause starts with
            // the following one.
            next_ = n + 1;
        }
        // S_FALSE, by which an input says it wants no more, ends the stream as an error does.
        if (received != S_OK) {
            return;
        }
    }
}
