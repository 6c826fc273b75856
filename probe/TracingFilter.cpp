/*
 * Stands between a plug-in and a capture filter, passes calls on and records those made on the
 * card's interfaces. Tracing is one COM object with three faces, each holding a reference to the
 * Forwarded base, which keeps the device's interfaces and the caller's record. A card slot runs on
 * the driver first; its result then goes into a SimCall, which is appended, and the caller gets
 * that same result. Query, AddRefVia and ReleaseVia serve the three faces together, so they share
 * one identity and one count. A card interface is fetched from the device when it is asked for,
 * before its face is handed out.
 */
#include "TracingFilter.h"

#include "ICaptureCardControl.h"
#include "ICaptureCardEncoder.h"
#include "SimIdentifiers.h"
#include "SimTrace.h"

#ifdef _WIN32
#include <dshow.h>
#endif

namespace {

// Query, AddRefVia and ReleaseVia compare these by address, not by text, so pass the constants
// themselves.
constexpr const char* kFilter = "filter";
constexpr const char* kControl = "control";
constexpr const char* kEncoder = "encoder";

// What the three faces forward to: the device's filter and, once asked for,
// its card interfaces; and where the calls go.
struct Forwarded {
    Forwarded(IBaseFilter* device, std::vector<SimCall>& record)
        : filter(ComPtr<IBaseFilter>::Share(device)), record(record)
    {
    }

    // The result is read back from the stored call, because the argument has been moved from by
    // then.
    HRESULT Traced(SimCall call)
    {
        record.push_back(std::move(call));
        return record.back().result;
    }
    // With the value the out-argument holds as the call returns: what the
    // plug-in got back, written by the driver or left as it was.
    template <class T>
    HRESULT TracedOut(SimCall call, const T* out)
    {
        // A null pointer leaves the value unset, and the recorded line then shows none.
        if (out) {
            call.out = SimTrace::Text(*out);
        }
        return Traced(std::move(call));
    }

    ComPtr<IBaseFilter> filter;
    ComPtr<ICaptureCardControl> control;
    ComPtr<ICaptureCardEncoder> encoder;
    // Not owned. It has to last until the final reference goes, since even a last Release through
    // a card face is recorded.
    std::vector<SimCall>& record;
};

struct FilterPart final : IBaseFilter {
    explicit FilterPart(Forwarded& owner) : owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
#ifdef _WIN32
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD timeout, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* info) override;
#endif
    Forwarded& owner;
};

// Each slot forwarded to the driver's own and recorded with its result.
#define TAMA_TRACED(via, real, name, ...)                                                                              \
    owner.Traced(SimTrace::Call(via, #name, owner.real->name(__VA_ARGS__), __VA_ARGS__))
// The driver's call is an argument of TracedOut, so it has finished before the body reads the
// value. The expansion repeats the argument, as the macro above does, so pass plain parameters and
// nothing with a side effect.
#define TAMA_TRACED_GET(via, real, name, out) owner.TracedOut(SimTrace::Call(via, #name, owner.real->name(out)), out)
// Defines the whole override, for slots that take nothing; the other two macros are only the
// expression a body returns. The recorded name comes from the slot's own, so the two cannot drift
// apart.
#define TAMA_TRACED_NONE(via, real, name)                                                                              \
    HRESULT STDMETHODCALLTYPE name() override { return owner.Traced(SimTrace::Call(via, #name, owner.real->name())); }

// Uses the control member without a null check: Find fills it before this face is handed out, and
// it stays filled until the object goes. The vtable order comes from the interface, not from the
// order of the overrides here.
struct ControlPart final : ICaptureCardControl {
    explicit ControlPart(Forwarded& owner) : owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    TAMA_TRACED_NONE(kControl, control, Unused3)
    HRESULT STDMETHODCALLTYPE SetRate(double rate) override { return TAMA_TRACED(kControl, control, SetRate, rate); }
    // The pointer is not recorded as an argument, so the parentheses stay empty and the value
    // follows them.
    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override
    {
        return TAMA_TRACED_GET(kControl, control, GetRate, rate);
    }
    HRESULT STDMETHODCALLTYPE SetFrameSize(int mode, int width, int height) override
    {
        return TAMA_TRACED(kControl, control, SetFrameSize, mode, width, height);
    }
    TAMA_TRACED_NONE(kControl, control, Unused7)
    TAMA_TRACED_NONE(kControl, control, Unused8)
    TAMA_TRACED_NONE(kControl, control, Unused9)
    HRESULT STDMETHODCALLTYPE SetParam2(int value) override { return TAMA_TRACED(kControl, control, SetParam2, value); }
    HRESULT STDMETHODCALLTYPE GetParam2(int* value) override
    {
        return TAMA_TRACED_GET(kControl, control, GetParam2, value);
    }
    TAMA_TRACED_NONE(kControl, control, Unused12)
    HRESULT STDMETHODCALLTYPE SetParam1(int value) override { return TAMA_TRACED(kControl, control, SetParam1, value); }
    HRESULT STDMETHODCALLTYPE GetParam1(int* value) override
    {
        return TAMA_TRACED_GET(kControl, control, GetParam1, value);
    }
    TAMA_TRACED_NONE(kControl, control, Unused15)
    HRESULT STDMETHODCALLTYPE SetParam3(int value) override { return TAMA_TRACED(kControl, control, SetParam3, value); }
    HRESULT STDMETHODCALLTYPE GetParam3(int* value) override
    {
        return TAMA_TRACED_GET(kControl, control, GetParam3, value);
    }
    TAMA_TRACED_NONE(kControl, control, Unused18)
    HRESULT STDMETHODCALLTYPE SetStandard(int index, int reserved) override
    {
        return TAMA_TRACED(kControl, control, SetStandard, index, reserved);
    }
    TAMA_TRACED_NONE(kControl, control, Unused20)
    TAMA_TRACED_NONE(kControl, control, Unused21)
    TAMA_TRACED_NONE(kControl, control, Unused22)
    TAMA_TRACED_NONE(kControl, control, Unused23)
    TAMA_TRACED_NONE(kControl, control, Unused24)
    TAMA_TRACED_NONE(kControl, control, Unused25)
    TAMA_TRACED_NONE(kControl, control, Unused26)
    HRESULT STDMETHODCALLTYPE SetFullSizeRatio(int numerator, int denominator) override
    {
        return TAMA_TRACED(kControl, control, SetFullSizeRatio, numerator, denominator);
    }
    TAMA_TRACED_NONE(kControl, control, Unused28)
    TAMA_TRACED_NONE(kControl, control, Unused29)
    HRESULT STDMETHODCALLTYPE ApplyFormat(int first, int second) override
    {
        return TAMA_TRACED(kControl, control, ApplyFormat, first, second);
    }
    TAMA_TRACED_NONE(kControl, control, Unused31)
    TAMA_TRACED_NONE(kControl, control, Unused32)
    HRESULT STDMETHODCALLTYPE SetSubtype(GUID subtype) override
    {
        // The GUID goes on by value, as the slot is declared; a reference would change what the
        // driver finds on the call.
        return TAMA_TRACED(kControl, control, SetSubtype, subtype);
    }
    TAMA_TRACED_NONE(kControl, control, Unused34)
    TAMA_TRACED_NONE(kControl, control, Unused35)
    TAMA_TRACED_NONE(kControl, control, Unused36)
    TAMA_TRACED_NONE(kControl, control, GetStatus)
    Forwarded& owner;
};

// Works as ControlPart does, with the encoder member, which Find fills in the same way before
// handing out this face.
struct EncoderPart final : ICaptureCardEncoder {
    explicit EncoderPart(Forwarded& owner) : owner(owner) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    TAMA_TRACED_NONE(kEncoder, encoder, Unused3)
    TAMA_TRACED_NONE(kEncoder, encoder, Unused4)
    TAMA_TRACED_NONE(kEncoder, encoder, Unused5)
    TAMA_TRACED_NONE(kEncoder, encoder, Unused6)
    TAMA_TRACED_NONE(kEncoder, encoder, Unused7)
    TAMA_TRACED_NONE(kEncoder, encoder, Unused8)
    HRESULT STDMETHODCALLTYPE SetQuality(DWORD quality) override
    {
        return TAMA_TRACED(kEncoder, encoder, SetQuality, quality);
    }
    TAMA_TRACED_NONE(kEncoder, encoder, Unused10)
    HRESULT STDMETHODCALLTYPE SetEncoding(DWORD encoding) override
    {
        return TAMA_TRACED(kEncoder, encoder, SetEncoding, encoding);
    }
    TAMA_TRACED_NONE(kEncoder, encoder, Unused12)
    TAMA_TRACED_NONE(kEncoder, encoder, Unused13)
    HRESULT STDMETHODCALLTYPE SetGopSize(DWORD frames) override
    {
        return TAMA_TRACED(kEncoder, encoder, SetGopSize, frames);
    }
    Forwarded& owner;
};

#undef TAMA_TRACED_NONE
#undef TAMA_TRACED_GET
#undef TAMA_TRACED

// The stand-in: its three faces, one count, and one reference to each of the
// device's interfaces it has been asked for, held until it goes.
class Tracing : public Forwarded {
public:
    using Forwarded::Forwarded;

    // Answers for all three faces. Find does the work first, so that the recorded result is the
    // one the caller gets.
    HRESULT Query(const char* via, REFIID riid, void** object)
    {
        const HRESULT result = Find(riid, object);
        // What a graph asks of the filter is its business, as its other calls are.
        if (via != kFilter || riid == kSimControlIid || riid == kSimEncoderIid) {
            // On the filter face only a request for a card interface gets here; on the card faces
            // each request does, IID_IUnknown included. Refusals are recorded too.
            Traced(SimTrace::Call(via, "QueryInterface", result, riid));
        }
        // The count follows the pointer, not the result: if the driver reports success with a
        // null, the caller has nothing to release.
        if (object && *object) {
            ++references;
        }
        return result;
    }

    // The face for the identifier; the card's are the driver's answer,
    // wrapped, to the identifier as the plug-in gave it.
    HRESULT Find(REFIID riid, void** object)
    {
        if (!object) {
            return E_POINTER;
        }
        *object = nullptr;
        // IUnknown leads to the filter face whichever face was asked. COM compares objects by that
        // pointer, so it has to be the same each time.
        if (riid == IID_IUnknown || riid == IID_IBaseFilter
#ifdef _WIN32
            || riid == IID_IPersist || riid == IID_IMediaFilter
#endif
        ) {
            *object = static_cast<IBaseFilter*>(&filterPart);
            return S_OK;
        }
        const bool isControl = riid == kSimControlIid;
        if (!isControl && riid != kSimEncoderIid) {
            return E_NOINTERFACE;
        }
        // The driver's own answer stands: its result, and a null it hands out.
        void* found = nullptr;
        // A successful answer carries a reference, which the Adopt below takes over. The driver is
        // asked each time, even when its interface is already held, so a later refusal reaches the
        // plug-in as well.
        const HRESULT result = filter->QueryInterface(riid, &found);
        if (FAILED(result) || !found) {
            return result;
        }
        if (isControl) {
            // A repeated request replaces the pointer held before, so one driver reference remains
            // however often the plug-in asks.
            control = ComPtr<ICaptureCardControl>::Adopt(static_cast<ICaptureCardControl*>(found));
            *object = static_cast<ICaptureCardControl*>(&controlPart);
        } else {
            encoder = ComPtr<ICaptureCardEncoder>::Adopt(static_cast<ICaptureCardEncoder*>(found));
            *object = static_cast<ICaptureCardEncoder*>(&encoderPart);
        }
        // Not flattened to S_OK: another success code from the driver passes through as it came.
        return result;
    }

    // The driver does not see these calls; its interface keeps the one reference held here. A
    // count is no HRESULT, so the record carries S_OK.
    ULONG AddRefVia(const char* via)
    {
        if (via != kFilter) {
            Traced(SimTrace::Call(via, "AddRef", S_OK));
        }
        return ++references;
    }

    ULONG ReleaseVia(const char* via)
    {
        if (via != kFilter) {
            // Recorded before the count drops, because after the delete the reference to the
            // record is gone with the object.
            Traced(SimTrace::Call(via, "Release", S_OK));
        }
        // Kept in a local, since the member may no longer be read once the object is deleted.
        const ULONG left = --references;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // The Forwarded base is built before these members, so each face may bind to it here. Each
    // face has an address of its own, which is the COM pointer handed out.
    FilterPart filterPart{*this};
    ControlPart controlPart{*this};
    EncoderPart encoderPart{*this};
    ULONG references = 0;
};

// The owner is the base of a Tracing in each case, as only Tracing builds the faces, so the
// downcast holds. These bodies stand after the class because the cast and the calls need its full
// definition.
HRESULT FilterPart::QueryInterface(REFIID riid, void** object)
{
    return static_cast<Tracing&>(owner).Query(kFilter, riid, object);
}
ULONG FilterPart::AddRef() { return static_cast<Tracing&>(owner).AddRefVia(kFilter); }
ULONG FilterPart::Release() { return static_cast<Tracing&>(owner).ReleaseVia(kFilter); }
HRESULT ControlPart::QueryInterface(REFIID riid, void** object)
{
    return static_cast<Tracing&>(owner).Query(kControl, riid, object);
}
ULONG ControlPart::AddRef() { return static_cast<Tracing&>(owner).AddRefVia(kControl); }
ULONG ControlPart::Release() { return static_cast<Tracing&>(owner).ReleaseVia(kControl); }
HRESULT EncoderPart::QueryInterface(REFIID riid, void** object)
{
    return static_cast<Tracing&>(owner).Query(kEncoder, riid, object);
}
ULONG EncoderPart::AddRef() { return static_cast<Tracing&>(owner).AddRefVia(kEncoder); }
ULONG EncoderPart::Release() { return static_cast<Tracing&>(owner).ReleaseVia(kEncoder); }

#ifdef _WIN32
// What the graph asks of a filter goes to the device's, unrecorded.
HRESULT FilterPart::GetClassID(CLSID* id) { return owner.filter->GetClassID(id); }
HRESULT FilterPart::Stop() { return owner.filter->Stop(); }
HRESULT FilterPart::Pause() { return owner.filter->Pause(); }
HRESULT FilterPart::Run(REFERENCE_TIME start) { return owner.filter->Run(start); }
HRESULT FilterPart::GetState(DWORD timeout, FILTER_STATE* state) { return owner.filter->GetState(timeout, state); }
HRESULT FilterPart::SetSyncSource(IReferenceClock* clock) { return owner.filter->SetSyncSource(clock); }
HRESULT FilterPart::GetSyncSource(IReferenceClock** clock) { return owner.filter->GetSyncSource(clock); }
// The pins handed out are the device's own, not wrapped, so calls on them go unrecorded.
HRESULT FilterPart::EnumPins(IEnumPins** pins) { return owner.filter->EnumPins(pins); }
HRESULT FilterPart::FindPin(LPCWSTR id, IPin** pin) { return owner.filter->FindPin(id, pin); }
HRESULT FilterPart::QueryFilterInfo(FILTER_INFO* info) { return owner.filter->QueryFilterInfo(info); }
// The device's filter is the one that learns the graph and the name, and QueryFilterInfo reads
// them back from it.
HRESULT FilterPart::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name)
{
    return owner.filter->JoinFilterGraph(graph, name);
}
HRESULT FilterPart::QueryVendorInfo(LPWSTR* info) { return owner.filter->QueryVendorInfo(info); }
#endif

} // namespace

ComPtr<IBaseFilter> TracingFilter::Wrap(IBaseFilter* device, std::vector<SimCall>& record)
{
    // No owner keeps this pointer: the object deletes itself in ReleaseVia when its count reaches
    // 0.
    auto* tracing = new Tracing(device, record);
    // The count starts at 0, and Share raises it to 1, the caller's reference.
    return ComPtr<IBaseFilter>::Share(&tracing->filterPart);
}

ULONG TracingFilter::References(IBaseFilter* standIn)
{
    // What the stand-in's own count says, without recording anything: the
    // filter's AddRef and Release are not card calls.
    standIn->AddRef();
    // With one reference held, AddRef makes 2 and this returns 1. The caller must hold a
    // reference, or this Release would delete the object.
    return standIn->Release();
}
