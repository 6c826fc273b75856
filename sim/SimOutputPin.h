// An output pin of the simulated card's filter, as a live capture source has
// them: the capture pin, and the preview pin that analog capture cards add.
// Each offers every format the card can deliver under its standard and
// output (SimFormatSettings::Choices) as its media types, connects to a
// downstream input pin with the first the pin takes, agrees an allocator
// with it, and while the filter runs delivers the frames on a streaming
// thread of its own (SimStreamThread), counting the frames it dropped
// (IAMDroppedFrames). The capture pin's samples carry the times the card
// captured them at; it lets a program choose the card's format
// (IAMStreamConfig) and when it delivers (IAMStreamControl). The preview
// pin's samples carry no times, as DirectShow documents for preview pins.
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

#include <dshow.h>

#include <mutex>
#include <optional>
#include <vector>

enum class SimPinKind { Capture, Preview };

class SimOutputPin final : public IPin,
                           public IAMStreamConfig,
                           public IKsPropertySet,
                           public IAMDroppedFrames,
                           public IAMStreamControl {
public:
    // filter: the owner, whose references the pin's are; card: what it
    // delivers and may deliver; lock: the card's, which the pin's state is
    // kept under.
    SimOutputPin(SimPinKind kind, IBaseFilter& filter, SimFormatSource& card, std::recursive_mutex& lock);
    ~SimOutputPin();
    SimOutputPin(const SimOutputPin&) = delete;
    SimOutputPin& operator=(const SimOutputPin&) = delete;

    // The filter's state changes, under the card's lock: each is S_OK, as a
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

    // Whether the card may take up the format: S_OK when nothing is
    // connected or the connection now carries it (the preview pin keeps its
    // uncompressed subtype), else the failure ApplyFormat returns.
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

    // IAMStreamConfig, the capture pin's.
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** type) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

    // IKsPropertySet: the pin's category, PIN_CATEGORY_CAPTURE or _PREVIEW.
    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data,
                                  DWORD size) override;
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD size,
                                  DWORD* returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    // IAMDroppedFrames: since the graph last left Stop.
    HRESULT STDMETHODCALLTYPE GetNumDropped(long* dropped) override;
    HRESULT STDMETHODCALLTYPE GetNumNotDropped(long* delivered) override;
    HRESULT STDMETHODCALLTYPE GetDroppedInfo(long size, long* frames, long* copied) override;
    HRESULT STDMETHODCALLTYPE GetAverageFrameSize(long* size) override;

    // IAMStreamControl, the capture pin's (SimStreamWindow.h).
    HRESULT STDMETHODCALLTYPE StartAt(const REFERENCE_TIME* start, DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE GetInfo(AM_STREAM_INFO* info) override;

private:
    using Held = std::lock_guard<std::recursive_mutex>;

    // The types the pin offers: every choice the card has; once a program
    // chose one, that one alone on the capture pin and its size in every
    // layout on the preview pin, as DirectShow has a pin after SetFormat.
    std::vector<SimFormat> Offers() const;
    // What it offers in the order it connects with them: the current format
    // first, then those of its size, at its rate, then the rest.
    std::vector<SimFormat> Candidates() const;
    HRESULT ConnectWith(IPin* receiver, const SimFormat& format);
    HRESULT DecideAllocator(IMemInputPin* input, const SimFormat& format, ComPtr<IMemAllocator>& allocator);
    void Drop();

    // Where Run starts the stream from: the graph's start time, its clock
    // and its event sink, all borrowed.
    struct StreamStart {
        REFERENCE_TIME start;
        IReferenceClock* clock;
        IMediaEventSink* events;
    };
    // The one transition, and its hooks (SimPinStates.cpp).
    HRESULT Transition(FILTER_STATE to, const StreamStart* start);
    // The allocator ready to send; newStream: its frames counted from the first.
    HRESULT Commit(bool newStream);
    void StartStream(const StreamStart& from);
    void StopStream();
    void Decommit();

    const SimPinKind kind_;
    IBaseFilter& filter_;
    SimFormatSource& card_;
    std::recursive_mutex& state_lock_;
    FILTER_STATE state_ = State_Stopped;

    // The connection: the peer, its input, the allocator agreed, the format.
    ComPtr<IPin> peer_;
    ComPtr<IMemInputPin> input_;
    ComPtr<IMemAllocator> allocator_;
    SimFormat connected_;

    SimStreamWindow window_;
    SimStreamThread stream_;
};
