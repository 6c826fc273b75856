// The simulated card's output pins in the filter's state changes: a format
// the driver applied, taken up by a connected pin while the graph is stopped;
// and the one transition between the states, with its hooks: commit on the
// way to Paused or Running, start the stream on entering Running, stop it on
// leaving Running, decommit on entering Stopped.
#include "SimOutputPin.h"

#include "MediaType.h"
#include "SimMediaType.h"

#include <algorithm>

HRESULT SimOutputPin::Change(const SimFormat& format)
{
    const Held held(stateLock_);
    SimFormat carried = format;
    // A preview keeps the uncompressed layout its downstream pin took.
    if (peer_ && kind_ == SimPinKind::Preview && !format.Mpeg4() && !connected_.Mpeg4()) {
        carried.subtype = connected_.subtype;
    }
    const HRESULT changed = Reconnect(carried);
    if (SUCCEEDED(changed)) {
        chosen_.reset();
    }
    return changed;
}

HRESULT SimOutputPin::Reconnect(const SimFormat& carried)
{
    if (!peer_ || carried == connected_) {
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
    const Held held(stateLock_);
    return Transition(State_Paused, nullptr);
}

HRESULT SimOutputPin::Run(REFERENCE_TIME start, IReferenceClock* clock, IMediaEventSink* events)
{
    const Held held(stateLock_);
    const StreamStart from{start, clock, events};
    return Transition(State_Running, &from);
}

HRESULT SimOutputPin::Stop()
{
    const Held held(stateLock_);
    return Transition(State_Stopped, nullptr);
}

// Every way between the states. Only a running pin has a streaming thread,
// and stopping it decommits the allocator, which frees a sender waiting for
// a buffer: on the way to Paused or Running the allocator is committed again
// unless the pin was paused, and a new stream begins when it was stopped.
HRESULT SimOutputPin::Transition(FILTER_STATE to, const StreamStart* start)
{
    const FILTER_STATE from = state_;
    if (from == State_Running) {
        StopStream();
    }
    if (to == State_Stopped) {
        Decommit();
        state_ = State_Stopped;
        return S_OK;
    }
    if (from != State_Paused) {
        const HRESULT committed = Commit(from == State_Stopped);
        if (FAILED(committed)) {
            return committed;
        }
    }
    state_ = to;
    if (to == State_Running) {
        StartStream(*start);
    }
    return S_OK;
}

HRESULT SimOutputPin::Commit(bool newStream)
{
    if (newStream) {
        stream_.Reset();
    }
    return allocator_ ? allocator_->Commit() : S_OK;
}

void SimOutputPin::StartStream(const StreamStart& from)
{
    if (!input_ || !connected_.Streams()) {
        return;
    }
    // From the stream time the graph is at: the first frame after a pause
    // follows the last one before it.
    REFERENCE_TIME now = 0;
    const std::int64_t streamTime = from.clock && SUCCEEDED(from.clock->GetTime(&now)) ? now - from.start : 0;
    SimStreamThread::Run run;
    run.format = connected_;
    run.start = from.start;
    run.clock = ComPtr<IReferenceClock>::Share(from.clock);
    run.first = std::max(stream_.Next(), connected_.FirstFrom(streamTime));
    run.sender = this;
    run.input = input_.Get();
    run.allocator = allocator_.Get();
    run.stamped = kind_ == SimPinKind::Capture;
    run.window = &window_;
    run.events = from.events;
    run.controls = [&card = card_] { return card.PictureControls(); };
    stream_.Start(std::move(run));
}

void SimOutputPin::StopStream() { stream_.Stop(allocator_.Get(), peer_.Get()); }

void SimOutputPin::Decommit()
{
    if (allocator_) {
        allocator_->Decommit();
    }
}
