#pragma once

#include "ComPtr.h"
#include "DriverCall.h"

#include <strmif.h>

#include <functional>
#include <memory>
#include <vector>

struct RecorderLog;

// The one recorder of driver calls, for every card, simulated or real. It
// makes stand-ins for a card's capture filter: a caller given a stand-in in
// place of the filter reaches the card through it, and every call on the
// card's two interfaces is recorded here once, in the order the calls were
// made, with its arguments, the value its out-argument held as it returned
// and the driver's result. Of the filter's own calls only the questions for
// the card's interfaces are recorded; the rest are a filter graph's business
// and go to the card unrecorded.
//
// A stand-in is one COM object with the filter's, the control's and the
// encoder's faces and one identity. It holds on the card exactly the
// references its callers hold on it, face for face, so the card's own count
// still says what its callers hold; it deletes itself with its last
// reference. A refused QueryInterface leaves null, and interfaces other than
// the filter's own and the card's two are refused, since handing out the
// card's own breaks that identity; unless the recorder passes everything, as
// a tracing device must, so that a program sees the real device.
//
// Any thread may use the recorder and its stand-ins at any time.
class Recorder {
public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // A new stand-in for the card's filter, with the one reference the
    // caller gets.
    ComPtr<IBaseFilter> StandIn(IBaseFilter* card);

    // The calls recorded since the last Take or Clear, in order.
    std::vector<DriverCall> Calls() const;
    std::vector<DriverCall> Take();
    void Clear();

    // From now on the observer is told of each call as it is recorded, in
    // order, on the caller's thread and under the recorder's lock.
    void Observe(std::function<void(const DriverCall&)> observer);
    // From now on its stand-ins hand out the card's own answer for any
    // interface but the filter's and the card's two, unrecorded.
    void PassEverything();

    // The references that callers hold on the stand-ins it made.
    ULONG Outstanding() const;
    // The stand-ins it made that have not yet deleted themselves.
    ULONG Alive() const;

private:
    std::shared_ptr<RecorderLog> log_;
};
