// The simulated card's capture pin: the one output pin of its filter, as a
// live capture source's is. It offers the card's current format (SimFormat.h)
// as its media type, connects to a downstream input pin and agrees an
// allocator with it, offers through IAMStreamConfig every format the card can
// deliver under its standard and output and lets a program choose one, and
// while the filter runs delivers the frames on a streaming thread of its own,
// stamped with stream times.
//
// The pin is part of the card: its references are the filter's, and its
// state is kept under the card's lock. A format change, the driver's at
// ApplyFormat or a program's through SetFormat, reaches it through Change:
// refused while the graph is not stopped, and with a connection made again
// with the new type when the downstream pin accepts it.
#pragma once

#include "ComPtr.h"
#include "SimFormat.h"

#include <dshow.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class SimCapturePin final : public IPin, public IAMStreamConfig, public IKsPropertySet {
public:
    // filter: the owner, whose references the pin's are; card: what it
    // delivers and may deliver; lock: the card's, which the pin's state is
    // kept under.
    SimCapturePin(IBaseFilter& filter, SimFormatSource& card, std::recursive_mutex& lock);
    ~SimCapturePin();
    SimCapturePin(const SimCapturePin&) = delete;
    SimCapturePin& operator=(const SimCapturePin&) = delete;

    // The filter's state changes, under the card's lock. Each is S_OK, as a
    // live source's are; it is GetState that says a paused one cannot cue.
    HRESULT Pause();
    HRESULT Run(REFERENCE_TIME start, IReferenceClock* clock);
    HRESULT Stop();
    FILTER_STATE State() const { return state_; }

    // Whether the card may take up the format: S_OK when nothing is connected
    // or the connection now carries it, else the failure ApplyFormat returns.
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

    // IAMStreamConfig
    HRESULT STDMETHODCALLTYPE SetFormat(AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetFormat(AM_MEDIA_TYPE** type) override;
    HRESULT STDMETHODCALLTYPE GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT STDMETHODCALLTYPE GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

    // IKsPropertySet: the pin's category, PIN_CATEGORY_CAPTURE.
    HRESULT STDMETHODCALLTYPE Set(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data,
                                  DWORD size) override;
    HRESULT STDMETHODCALLTYPE Get(REFGUID set, DWORD id, void* instance, DWORD instanceSize, void* data, DWORD size,
                                  DWORD* returned) override;
    HRESULT STDMETHODCALLTYPE QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

    // The media type of a format, its block from CoTaskMemAlloc
    // (FreeMediaType, MediaType.h, frees it).
    static AM_MEDIA_TYPE MediaType(const SimFormat& format);

private:
    using Held = std::lock_guard<std::recursive_mutex>;

    HRESULT ConnectWith(IPin* receiver, const SimFormat& format);
    void Drop();
    void Deliver(SimFormat format, REFERENCE_TIME start, ComPtr<IReferenceClock> clock, std::uint64_t first);
    void StopDelivering();

    IBaseFilter& filter_;
    SimFormatSource& card_;
    std::recursive_mutex& state_lock_;
    FILTER_STATE state_ = State_Stopped;
    // The first frame a run may deliver: none before the last one delivered
    // since the graph stopped, so that time never goes back.
    std::uint64_t next_ = 0;

    // The connection: the peer, its input, the allocator agreed, the format.
    ComPtr<IPin> peer_;
    ComPtr<IMemInputPin> input_;
    ComPtr<IMemAllocator> allocator_;
    SimFormat connected_;

    std::mutex lock_; // the streaming thread's, for stopping it
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread streaming_;
};
