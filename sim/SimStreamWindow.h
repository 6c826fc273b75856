// When a capture pin delivers, as a program sets it through IAMStreamControl:
// a start and a stop in the graph's reference time, each with the cookie its
// event carries. Streams flow until told otherwise. A frame captured over
// [begin, end) of reference time is delivered while it overlaps the window:
// it ends after the start and begins before the stop; a start and stop at one
// time take the frame that ends there or holds it, as if the start came an
// instant earlier. A stop before the start passes frames outside the gap.
#pragma once

#include "ThreadSafety.h"

#include <dshow.h>

#include <optional>

class SimStreamWindow {
public:
    struct Event {
        long code; // EC_STREAM_CONTROL_STARTED or EC_STREAM_CONTROL_STOPPED
        DWORD cookie;
    };
    struct Verdict {
        bool deliver = true;
        // What the pin sends the graph once it has dealt with the frame.
        std::optional<Event> event;
    };

    // IAMStreamControl's, as documented: null now, MAXLONGLONG cancels.
    void StartAt(const REFERENCE_TIME* at, DWORD cookie);
    void StopAt(const REFERENCE_TIME* at, BOOL sendExtra, DWORD cookie);
    AM_STREAM_INFO Info() const;

    // The fate of the next frame.
    Verdict Admit(REFERENCE_TIME begin, REFERENCE_TIME end);

private:
    // The program's thread sets the window while the streaming thread reads
    // it; a leaf lock, nothing else taken while it is held.
    mutable Mutex lock_;
    // Unset: no time defined. Set to the least time: started or stopped now.
    std::optional<REFERENCE_TIME> start_ TAMA_GUARDED_BY(lock_);
    std::optional<REFERENCE_TIME> stop_ TAMA_GUARDED_BY(lock_);
    DWORD startCookie_ TAMA_GUARDED_BY(lock_) = 0;
    DWORD stopCookie_ TAMA_GUARDED_BY(lock_) = 0;
    bool startEvent_ TAMA_GUARDED_BY(lock_) = false; // an event is owed when the start takes effect
    bool stopEvent_ TAMA_GUARDED_BY(lock_) = false;
    bool sendExtra_ TAMA_GUARDED_BY(lock_) = false;
    bool discarding_ TAMA_GUARDED_BY(lock_) = false;
};
