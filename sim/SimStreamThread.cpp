/*
 * Runs a thread that waits for each frame's time, makes the frame and passes it downstream. Start
 * hands the run to Deliver, which waits, asks the window whether the frame may go and calls Offer;
 * Offer fills a buffer, sends it and counts the outcome. The stop flag, the next frame and the
 * counts are shared with other threads under lock_, which is let go before the allocator, the peer
 * or the event sink is called. Stop must have ended an earlier run before Start, since assigning
 * to a joinable std::thread ends the program.
 */
#include "SimStreamThread.h"

#include "ReferenceTime.h"

#include <chrono>

void SimStreamThread::Start(Run run)
{
    {
        const MutexHeld held(lock_);
        // Stop leaves the flag set; if it were not cleared, the new thread would return at its
        // first look.
        stopping_ = false;
    }
    thread_ = std::thread([this, run = std::move(run)] { Deliver(run); });
}

void SimStreamThread::Stop(IMemAllocator* allocator, IPin* peer)
{
    if (!thread_.joinable()) {
        return;
    }
    {
        const MutexHeld held(lock_);
        // Set before the decommit and the flush make calls fail, so that Offer finds the flag up
        // and counts no drop for them.
        stopping_ = true;
    }
    wake_.notify_all();
    if (allocator) {
        allocator->Decommit();
    }
    // The graph may stop this filter before the renderer.
    if (peer) {
        peer->BeginFlush();
    }
    thread_.join();
    // The flush ends only after the join, when this thread can send no more frames into a pin that
    // accepts them again.
    if (peer) {
        peer->EndFlush();
    }
}

std::uint64_t SimStreamThread::Next() const
{
    const MutexHeld held(lock_);
    return next_;
}

SimFrameCounts SimStreamThread::Counts() const
{
    const MutexHeld held(lock_);
    return counts_;
}

void SimStreamThread::Reset()
{
    const MutexHeld held(lock_);
    next_ = 0;
    counts_ = {};
}

void SimStreamThread::Deliver(const Run& run)
{
    // The graph's clock, or without one the machine's, in 100-nanosecond units.
    const auto now = [&] {
        REFERENCE_TIME time = 0;
        if (run.clock && SUCCEEDED(run.clock->GetTime(&time))) {
            return time;
        }
        using Ticks = std::chrono::duration<REFERENCE_TIME, ReferenceUnit>;
        return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    const SimFormat& format = run.format;
    // Without a clock, the run's stream time starts where the frames go on.
    const REFERENCE_TIME base = run.clock ? run.start : now() - format.Start(run.first);
    bool first = true;
    SimPictureControls before = run.controls ? run.controls() : SimPictureControls();
    for (std::uint64_t k = run.first; format.Stamped(k); ++k) {
        // Never before the card captured it.
        const REFERENCE_TIME due = base + format.Start(k);
        for (;;) {
            const REFERENCE_TIME time = now();
            MutexHeld held(lock_);
            if (stopping_) {
                return;
            }
            if (time >= due) {
                // Moved on before the frame is offered: one that is dropped or held back by the
                // window is not tried again, and Next names the one after it.
                next_ = k + 1;
                break;
            }
            // From 100 ns units to microseconds, rounded up: 25 units give 2 + 1 = 3. Without the
            // 1, fewer than 10 units would wait for 0 and the loop would spin.
            wake_.wait_for(held.ForWaiting(), std::chrono::microseconds((due - time) / 10 + 1));
        }
        const SimStreamWindow::Verdict verdict =
            run.window ? run.window->Admit(due, base + format.Start(k + 1)) : SimStreamWindow::Verdict{};
        if (verdict.deliver) {
            Offer(run, k, first, before);
        }
        if (verdict.event && run.events) {
            run.events->Notify(verdict.event->code, reinterpret_cast<LONG_PTR>(run.sender),
                               static_cast<LONG_PTR>(verdict.event->cookie));
        }
    }
}

// One frame into a buffer and downstream; a frame that finds no buffer or
// that the downstream pin refuses is dropped, and the stream goes on.
void SimStreamThread::Offer(const Run& run, std::uint64_t frame, bool& first, SimPictureControls& before)
{
    const SimFormat& format = run.format;
    const std::uint64_t number = format.Number(frame);
    const auto stopping = [this] {
        const MutexHeld held(lock_);
        return stopping_;
    };
    ComPtr<IMediaSample> sample;
    BYTE* data = nullptr;
    if (FAILED(run.allocator->GetBuffer(sample.Receive(), nullptr, nullptr, 0)) || !sample ||
        FAILED(sample->GetPointer(&data)) || static_cast<std::size_t>(sample->GetSize()) < format.MaxSampleSize()) {
        if (!stopping()) {
            Drop(number);
        }
        return;
    }
    const SimPictureControls now = run.controls ? run.controls() : SimPictureControls();
    const std::size_t size = format.Fill(frame, data, now, before);
    // Set only once a frame is filled, so that a frame that found no buffer leaves it at the last
    // frame made.
    before = now;
    sample->SetActualDataLength(static_cast<long>(size));
    if (run.stamped) {
        REFERENCE_TIME begins = format.Start(frame);
        REFERENCE_TIME ends = format.Start(frame + 1);
        sample->SetTime(&begins, &ends);
        auto shown = static_cast<LONGLONG>(number);
        auto after = static_cast<LONGLONG>(format.Number(frame + 1));
        sample->SetMediaTime(&shown, &after);
    } else {
        sample->SetTime(nullptr, nullptr);
    }
    sample->SetSyncPoint(format.SyncPoint(frame) ? TRUE : FALSE);
    // The mark stays up until Receive gives S_OK, so when this frame is refused the next one sent
    // carries it.
    sample->SetDiscontinuity(first ? TRUE : FALSE);
    // A frame refused while the graph stops is the stop's, not a drop.
    const HRESULT received = run.input->Receive(sample.Get());
    if (received != S_OK) {
        if (!stopping()) {
            Drop(number);
        }
        return;
    }
    first = false;
    const MutexHeld held(lock_);
    ++counts_.delivered;
    counts_.bytes += size;
}

void SimStreamThread::Drop(std::uint64_t number)
{
    const MutexHeld held(lock_);
    ++counts_.dropped;
    // The count goes on past the limit; only the list of numbers stops growing.
    if (counts_.droppedFrames.size() < kKeptDrops) {
        counts_.droppedFrames.push_back(static_cast<long>(number));
    }
}
