// A pin's streaming thread: frame k goes downstream when the clock reaches
// its start, from the first frame the run may deliver, and what became of
// each is counted, as IAMDroppedFrames reports it.
#pragma once

#include "ComPtr.h"
#include "SimFormat.h"
#include "SimStreamWindow.h"
#include "ThreadSafety.h"

#include <dshow.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// What a stream delivered since the graph last left Stop.
struct SimFrameCounts {
    long delivered = 0;
    long dropped = 0;
    std::vector<long> droppedFrames; // the first dropped frames' numbers, kKeptDrops at most
    std::uint64_t bytes = 0;         // of the frames delivered
};

class SimStreamThread {
public:
    static constexpr std::size_t kKeptDrops = 1000;

    // How a run delivers. The pin holds the peer's input, the allocator and
    // the event sink for as long as the thread runs, which takes no
    // references of its own but the clock's.
    struct Run {
        SimFormat format;
        REFERENCE_TIME start = 0; // the graph's, that stream time counts from
        ComPtr<IReferenceClock> clock;
        std::uint64_t first = 0;
        IPin* sender = nullptr; // the pin, which events name
        IMemInputPin* input = nullptr;
        IMemAllocator* allocator = nullptr;
        // A capture pin's samples carry their capture times; a preview
        // pin's none, as DirectShow has preview pins.
        bool stamped = true;
        SimStreamWindow* window = nullptr; // the pin's stream control
        IMediaEventSink* events = nullptr;
        // The picture's controls, read as each frame is made, so that a
        // change shows from the next frame on and never in part of one.
        std::function<SimPictureControls()> controls;
    };

    SimStreamThread() = default;
    ~SimStreamThread() { Stop(nullptr, nullptr); }
    SimStreamThread(const SimStreamThread&) = delete;
    SimStreamThread& operator=(const SimStreamThread&) = delete;

    void Start(Run run);
    // Ends the thread: the allocator decommitted lets one waiting for a
    // buffer go, the peer flushed one held in a paused renderer's Receive.
    void Stop(IMemAllocator* allocator, IPin* peer);
    bool Running() const { return thread_.joinable(); }

    // The first frame a run may deliver next.
    std::uint64_t Next() const;
    SimFrameCounts Counts() const;
    // A new stream: counts and frames from the start.
    void Reset();

private:
    void Deliver(const Run& run);
    // The frame made under the controls now, a P-VOP from the one before
    // as `before` made it; before is then the controls now.
    void Offer(const Run& run, std::uint64_t frame, bool& first, SimPictureControls& before);
    void Drop(std::uint64_t number);

    // Between the pin's thread, which starts, stops and reads the counts, and
    // the streaming thread, which waits on wake_ for a frame's time; a leaf
    // lock, nothing else taken while it is held. The thread itself is the
    // pin's thread's alone, under the card's lock.
    mutable Mutex lock_;
    std::condition_variable wake_;
    bool stopping_ TAMA_GUARDED_BY(lock_) = false;
    std::uint64_t next_ TAMA_GUARDED_BY(lock_) = 0;
    SimFrameCounts counts_ TAMA_GUARDED_BY(lock_);
    std::thread thread_;
};
