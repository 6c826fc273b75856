// What arrived at a sample grabber, as a capture program sees it: each
// sample's times, flags, size and, when asked, its bytes, with the time of
// its arrival on a clock where one is given.
#pragma once

#include "ComObject.h"
#include "ComPtr.h"

#include <dshow.h>
#include <qedit.h>

#include <mutex>
#include <vector>

// MinGW's qedit.h leaves out the two classes its strmiids library defines.
extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;

struct GrabbedFrames final : ComObject<ISampleGrabberCB> {
    struct Frame {
        bool timed;
        REFERENCE_TIME start;
        REFERENCE_TIME stop;
        LONGLONG number; // media time, -1 where none
        bool sync;
        bool discontinuity;
        long size;
        std::vector<unsigned char> bytes;
        REFERENCE_TIME arrival; // on the clock, -1 without one
    };

    explicit GrabbedFrames(bool keepBytes = false, IReferenceClock* arrivalClock = nullptr)
        : keep(keepBytes), clock(ComPtr<IReferenceClock>::Share(arrivalClock))
    {
    }

    HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override
    {
        Frame frame{};
        frame.arrival = -1;
        if (clock) {
            clock->GetTime(&frame.arrival);
        }
        frame.timed = sample->GetTime(&frame.start, &frame.stop) != VFW_E_SAMPLE_TIME_NOT_SET;
        LONGLONG after = -1;
        if (FAILED(sample->GetMediaTime(&frame.number, &after))) {
            frame.number = -1;
        }
        frame.sync = sample->IsSyncPoint() == S_OK;
        frame.discontinuity = sample->IsDiscontinuity() == S_OK;
        frame.size = sample->GetActualDataLength();
        BYTE* data = nullptr;
        if (keep && SUCCEEDED(sample->GetPointer(&data)) && data) {
            frame.bytes.assign(data, data + frame.size);
        }
        const std::lock_guard<std::mutex> held(lock);
        frames.push_back(std::move(frame));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, long) override { return E_NOTIMPL; }

    std::vector<Frame> Frames()
    {
        const std::lock_guard<std::mutex> held(lock);
        return frames;
    }

    const bool keep;
    const ComPtr<IReferenceClock> clock;
    std::mutex lock;
    std::vector<Frame> frames;
};
