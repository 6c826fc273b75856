/*
 * Decides frame by frame whether a stream flows, from a start and a stop that may each be unset,
 * immediate or timed. StartAt and StopAt record the requests, Admit judges a frame by them and
 * gives back the event that is due, and Info reports them, all under lock_. An immediate request
 * is kept as the least time there is, which no frame begins before, and the greatest time cancels
 * a request.
 */
#include "SimStreamWindow.h"

#include <limits>

namespace {

constexpr REFERENCE_TIME kNow = std::numeric_limits<REFERENCE_TIME>::min();
constexpr REFERENCE_TIME kCancel = std::numeric_limits<REFERENCE_TIME>::max();

} // namespace

void SimStreamWindow::StartAt(const REFERENCE_TIME* at, DWORD cookie)
{
    const MutexHeld held(lock_);
    if (at && *at == kCancel) {
        start_.reset();
        startEvent_ = false;
        return;
    }
    start_ = at ? *at : kNow;
    startCookie_ = cookie;
    // Only a timed start raises an event; an immediate one takes effect without.
    startEvent_ = at != nullptr;
    if (!at) {
        // Flowing from now: a stop in effect, now or passed, no longer
        // holds; one still to come does.
        if (stop_ && !stopEvent_) {
            stop_.reset();
        }
        discarding_ = false;
    }
}

void SimStreamWindow::StopAt(const REFERENCE_TIME* at, BOOL sendExtra, DWORD cookie)
{
    const MutexHeld held(lock_);
    if (at && *at == kCancel) {
        stop_.reset();
        stopEvent_ = false;
        return;
    }
    stop_ = at ? *at : kNow;
    stopCookie_ = cookie;
    stopEvent_ = at != nullptr;
    sendExtra_ = at && sendExtra;
    if (!at) {
        discarding_ = true;
    }
}

AM_STREAM_INFO SimStreamWindow::Info() const
{
    const MutexHeld held(lock_);
    AM_STREAM_INFO info{};
    // An immediate start has no time to report, so it is left out as if undefined.
    if (start_ && *start_ != kNow) {
        info.tStart = *start_;
        info.dwStartCookie = startCookie_;
        info.dwFlags |= AM_STREAM_INFO_START_DEFINED;
    }
    if (stop_ && *stop_ != kNow) {
        info.tStop = *stop_;
        info.dwStopCookie = stopCookie_;
        info.dwFlags |= AM_STREAM_INFO_STOP_DEFINED;
        if (sendExtra_) {
            info.dwFlags |= AM_STREAM_INFO_STOP_SEND_EXTRA;
        }
    }
    if (discarding_) {
        info.dwFlags |= AM_STREAM_INFO_DISCARDING;
    }
    return info;
}

SimStreamWindow::Verdict SimStreamWindow::Admit(REFERENCE_TIME begin, REFERENCE_TIME end)
{
    const MutexHeld held(lock_);
    Verdict verdict;
    const bool instant = start_ && stop_ && *start_ == *stop_;
    const bool afterStart = !start_ || end > *start_ - (instant ? 1 : 0);
    const bool beforeStop = !stop_ || begin < *stop_;
    const bool stopFirst = start_ && stop_ && *stop_ < *start_;
    // With the stop at 100 and the start at 300, the gap lies between them: a frame from 50 to 90
    // passes as before the stop, one from 310 to 350 as after the start, and one from 150 to 200
    // is held back.
    verdict.deliver = stopFirst ? beforeStop || afterStart : afterStart && beforeStop;
    if (verdict.deliver && afterStart && startEvent_) {
        verdict.event = Event{EC_STREAM_CONTROL_STARTED, startCookie_};
        startEvent_ = false;
    } else if (!beforeStop && stopEvent_) {
        // The stop takes effect: with one frame more where asked.
        verdict.deliver = verdict.deliver || sendExtra_;
        // The flags are cleared below so that this happens once: later frames still begin past the
        // stop, but bring no second event and no further extra frame.
        verdict.event = Event{EC_STREAM_CONTROL_STOPPED, stopCookie_};
        stopEvent_ = false;
        sendExtra_ = false;
    }
    discarding_ = !verdict.deliver;
    return verdict;
}
