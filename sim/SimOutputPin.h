// An output pin of the simulated card's filter, as a live capture source has
// them: the capture pin, and the preview pin that analog capture cards add.
// Each offers every format the card can deliver under its standard and
// output (SimFormatSettings::Choices) as its media types, connects to a
// downstream input pin with the first the pin takes, agrees an allocator
// with it (as a program suggested, IAMBufferNegotiation), and while the
// filter runs delivers the frames on a streaming thread of its own
// (SimStreamThread), counting what became of them, which the filter reports
// for the capture pin (IAMDroppedFrames). Each lets a program choose its
// format (IAMStreamConfig) and when it delivers (IAMStreamControl). The
// capture pin's choice is the card's format; the preview pin's is its own,
// and until a program makes one it follows the capture pin's choice in size
// and rate. The capture pin's samples carry the times the card captured them
// at; the preview pin's carry none, as DirectShow documents for preview pins.
//
// A type is taken as Windows' capture filters take one: by its major type,
// subtype, format type, size and frame interval. The fields the subtype and
// size fix (the bit count, compression and image size, the sample size and
// its flags) may be stale or wrong; the pin gives its own clean type back.
//
// A pin is part of the card: its references are the filter's, and its state
// is kept under the card's lock. A format change, the driver's at ApplyFormat
// or a program's, reaches it through Change: refused while the graph is not
// stopped, and with a connection made again with the new type when the
// downstream pin accepts it.
//
// SimOutputPin.cpp holds the pin and its connection, SimPinStates.cpp its
// part in the filter's state changes, and SimPinControls.cpp the
// capture-device interfaces programs ask it for.
#pragma once

#include "ComPtr.h"
#include "SimFormat.h"
#include "SimStreamThread.h"
#include "SimStreamWindow.h"
#include "ThreadSafety.h"

#include <dshow.h>

#include <optional>
#include <vector>

enum class SimPinKind { Capture, Preview };

class SimOutputPin final : public IPin,
                           public IAMStreamConfig,
                           public IKsPropertySet,
                           public IAMStreamControl,
                           public IAMBufferNegotiation,
                           public ISpecifyPropertyPages {
public:
    // filter: the owner, whose references the pin's are; card: what it
    // delivers and may deliver; lock: the card's, which the pin's state is
    // kept under.
    SimOutputPin(SimPinKind kind, IBaseFilter& filter, SimFormatSource& card, RecursiveMutex& lock);
    ~SimOutputPin();
    SimOutputPin(const SimOutputPin&) = delete;
    SimOutputPin& operator=(const SimOutputPin&) = delete;

    // The filter's state changes, each under the card's lock, which the card
    // calling them holds already: each is S_OK, as a
    // live source's are, unless the allocator cannot be committed. Leaving
    // Stopped commits the allocator and starts a new stream; Run starts the
    // streaming thread, Pause and Stop end it, and Stop decommits.
    HRESULT Pause();
    HRESULT Run(REFERENCE_TIME start, IReferenceClock* clock, IMediaEventSink* events);
    HRESULT Stop();
    bool Connected() const;
    // The format its connection carries, if it has one.
    std::optional<SimFormat> Carrying() const;
    const wchar_t* Name() const;
    // What its stream delivered and dropped since the graph last left Stop.
    SimFrameCounts Counts() const { return stream_.Counts(); }

    // Whether the card may take up the format: S_OK when nothing is
    // connected or the connection now carries it (the preview pin keeps its
    // uncompressed subtype), else the failure ApplyFormat returns. The
    // driver's format ends a program's choice on the preview pin.
    HRESULT Change(const SimFormat& format);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IPin
    HRESULT STDMETHODCALLTYPE Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE Disconnect() override;
    HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
    HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
    HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
    HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
    HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IAMStreamConfig: on the capture pin the card's format, on the preview
    // pin its own.
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** type) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

    // ISpecifyPropertyPages, on the capture pin alone: its format's page.
    HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

    // IKsPropertySet: the pin's category, PIN_CATEGORY_CAPTURE or _PREVIEW.
    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data,
                                  DWORD size) override;
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD size,
                                  DWORD* returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    // IAMStreamControl (SimStreamWindow.h).
    HRESULT STDMETHODCALLTYPE StartAt(const REFERENCE_TIME* start, DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE GetInfo(AM_STREAM_INFO* info) override;

    // IAMBufferNegotiation: a suggestion before connecting, which the
    // allocator's negotiation honours; a negative member leaves its choice
    // to the pin, and a buffer smaller than a sample is refused.
    HRESULT STDMETHODCALLTYPE SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) override;
    HRESULT STDMETHODCALLTYPE GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) override;

private:
    using Held = MutexHeld<std::recursive_mutex>;

    // A program's choice of the pin's format, if it made one.
    std::optional<SimFormat> Chosen() const TAMA_REQUIRES(stateLock_);
    // The types the pin offers, in the order it connects with them: every
    // choice the card has, the driver's own first; once a program chose one
    // for the pin, that one alone, as DirectShow has a pin after SetFormat;
    // on a preview pin without a choice of its own after one on the capture
    // pin, that one's size and rate in every layout.
    std::vector<SimFormat> Offers() const TAMA_REQUIRES(stateLock_);
    HRESULT ConnectWith(IPin* receiver, const SimFormat& format) TAMA_REQUIRES(stateLock_);
    // The connection carries the format, connected again with it where the
    // downstream pin takes it; VFW_E_TYPE_NOT_ACCEPTED where it does not.
    HRESULT Reconnect(const SimFormat& format) TAMA_REQUIRES(stateLock_);
    HRESULT DecideAllocator(IMemInputPin* input, const SimFormat& format, ComPtr<IMemAllocator>& allocator)
        TAMA_REQUIRES(stateLock_);
    void Drop() TAMA_REQUIRES(stateLock_);

    // Where Run starts the stream from: the graph's start time, its clock
    // and its event sink, all borrowed.
    struct StreamStart {
        REFERENCE_TIME start;
        IReferenceClock* clock;
        IMediaEventSink* events;
    };
    // The one transition, and its hooks (SimPinStates.cpp).
    HRESULT Transition(FILTER_STATE to, const StreamStart* start) TAMA_REQUIRES(stateLock_);
    // The allocator ready to send; newStream: its frames counted from the first.
    HRESULT Commit(bool newStream) TAMA_REQUIRES(stateLock_);
    void StartStream(const StreamStart& from) TAMA_REQUIRES(stateLock_);
    void StopStream() TAMA_REQUIRES(stateLock_);
    void Decommit() TAMA_REQUIRES(stateLock_);

    const SimPinKind kind_;
    IBaseFilter& filter_;
    SimFormatSource& card_;
    // The card's lock, which its state changes and the pins' share: a
    // program's calls on the pin and the card's on its pins come from any
    // thread. Taken before the stream thread's and window's own.
    RecursiveMutex& stateLock_;
    FILTER_STATE state_ TAMA_GUARDED_BY(stateLock_) = State_Stopped;

    // The connection: the peer, its input, the allocator agreed, the format.
    ComPtr<IPin> peer_ TAMA_GUARDED_BY(stateLock_);
    ComPtr<IMemInputPin> input_ TAMA_GUARDED_BY(stateLock_);
    ComPtr<IMemAllocator> allocator_ TAMA_GUARDED_BY(stateLock_);
    SimFormat connected_ TAMA_GUARDED_BY(stateLock_);
    // The preview pin's own format, a program's choice until the driver's
    // next ApplyFormat; the capture pin's choice is the card's.
    std::optional<SimFormat> chosen_ TAMA_GUARDED_BY(stateLock_);
    // A program's suggestion for the allocator of the next connection.
    std::optional<ALLOCATOR_PROPERTIES> suggested_ TAMA_GUARDED_BY(stateLock_);

    SimStreamWindow window_;
    SimStreamThread stream_;
};
