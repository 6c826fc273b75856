// The simulated card's output pins in the filter's state changes: a format
// the driver applied, taken up by a connected pin while the graph is stopped;
// the allocator committed on the way to pause and decommitted at stop; the
// streaming thread run from the graph's stream time and stopped.
#include "SimOutputPin.h"

#include "MediaType.h"
#include "SimMediaType.h"

#include <algorithm>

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
    ScopedMediaType type(MediaTypeOf(carried));
    const HRESULT accepted = type->pbFormat ? peer_->QueryAccept(type.Get()) : E_OUTOFMEMORY;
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
