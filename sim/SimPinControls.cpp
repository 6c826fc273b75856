// The capture-device interfaces of the simulated card's output pins, as
// programs ask a capture pin: IAMStreamConfig for its formats and the one a
// program chooses, IKsPropertySet for its category, IAMDroppedFrames for what
// it delivered, and IAMStreamControl for the window it delivers in.
#include "SimOutputPin.h"

#include "MediaType.h"
#include "SimMediaType.h"

#include <algorithm>
#include <cstring>

// One of the formats GetStreamCaps offers, at a rate in its range, which
// the card then delivers until the driver's next ApplyFormat.
HRESULT SimOutputPin::SetFormat(AM_MEDIA_TYPE* type)
{
    if (!type) {
        return E_POINTER;
    }
    const Held held(state_lock_);
    // Matched against all the card's choices, not Offers, which shrinks to the chosen format on
    // the capture pin and would keep a program from choosing a different one later.
    const std::optional<SimFormat> named = Named(*type, card_.Choices());
    if (!named) {
        return VFW_E_INVALIDMEDIATYPE;
    }
    // A peer that refuses the new type keeps the old connection.
    const HRESULT chosen = card_.Choose(*named);
    // Only the refusal is translated, into the code programs expect for a bad type; other
    // failures, such as a graph that is not stopped, pass through unchanged.
    return chosen == VFW_E_TYPE_NOT_ACCEPTED ? VFW_E_INVALIDMEDIATYPE : chosen;
}

HRESULT SimOutputPin::GetFormat(AM_MEDIA_TYPE** type)
{
    if (!type) {
        return E_POINTER;
    }
    // A connected pin reports what its connection carries, an unconnected one the card's current
    // format. The caller owns the type and its block.
    const Held held(state_lock_);
    *type = NewMediaTypeOf(peer_ ? connected_ : card_.Format());
    return *type ? S_OK : E_OUTOFMEMORY;
}

HRESULT SimOutputPin::GetNumberOfCapabilities(int* count, int* size)
{
    if (!count || !size) {
        return E_POINTER;
    }
    *count = static_cast<int>(card_.Choices().size());
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

// The caller's caps buffer must hold a whole VIDEO_STREAM_CONFIG_CAPS, the size
// GetNumberOfCapabilities reports, as no length is passed here.
HRESULT SimOutputPin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps)
{
    if (!type || !caps) {
        return E_POINTER;
    }
    const std::vector<SimFormat> choices = card_.Choices();
    // With 6 choices, indexes 0 to 5 are valid; 6 or -1 gives S_FALSE, a success code, and writes
    // neither output.
    if (index < 0 || static_cast<std::size_t>(index) >= choices.size()) {
        return S_FALSE;
    }
    const SimFormat& format = choices[static_cast<std::size_t>(index)];
    *type = NewMediaTypeOf(format);
    if (!*type) {
        return E_OUTOFMEMORY;
    }
    const VIDEO_STREAM_CONFIG_CAPS offered = CapsOf(format);
    std::memcpy(caps, &offered, sizeof offered);
    return S_OK;
}

// The category is fixed by the pin's kind, so there is nothing to set.
HRESULT SimOutputPin::Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) { return E_PROP_ID_UNSUPPORTED; }

HRESULT SimOutputPin::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size, DWORD* returned)
{
    if (set != AMPROPSETID_Pin) {
        return E_PROP_SET_UNSUPPORTED;
    }
    if (id != AMPROPERTY_PIN_CATEGORY) {
        return E_PROP_ID_UNSUPPORTED;
    }
    if (!data && !returned) {
        return E_POINTER;
    }
    // Written before the buffer is checked, so a caller can pass null data to ask for the size,
    // and one whose buffer was too small still learns what it needs.
    if (returned) {
        *returned = sizeof(GUID);
    }
    if (!data) {
        return S_OK;
    }
    if (size < sizeof(GUID)) {
        return E_UNEXPECTED;
    }
    std::memcpy(data, kind_ == SimPinKind::Capture ? &PIN_CATEGORY_CAPTURE : &PIN_CATEGORY_PREVIEW, sizeof(GUID));
    return S_OK;
}

HRESULT SimOutputPin::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (set != AMPROPSETID_Pin) {
        return E_PROP_SET_UNSUPPORTED;
    }
    if (id != AMPROPERTY_PIN_CATEGORY) {
        return E_PROP_ID_UNSUPPORTED;
    }
    // The pointer is optional; without it the return code alone says whether the property exists.
    if (support) {
        *support = KSPROPERTY_SUPPORT_GET;
    }
    return S_OK;
}

HRESULT SimOutputPin::GetNumDropped(long* dropped)
{
    if (!dropped) {
        return E_POINTER;
    }
    *dropped = stream_.Counts().dropped;
    return S_OK;
}

HRESULT SimOutputPin::GetNumNotDropped(long* delivered)
{
    if (!delivered) {
        return E_POINTER;
    }
    *delivered = stream_.Counts().delivered;
    return S_OK;
}

HRESULT SimOutputPin::GetDroppedInfo(long size, long* frames, long* copied)
{
    if (size <= 0) {
        return E_INVALIDARG;
    }
    if (!frames || !copied) {
        return E_POINTER;
    }
    // One copy serves for both the length and the elements, so the two agree even if the stream
    // drops another frame meanwhile.
    const SimFrameCounts counts = stream_.Counts();
    // With 3 drops recorded, an array of 10 receives 3 and an array of 2 the first 2; copied tells
    // how many entries were filled.
    const std::size_t given = std::min(static_cast<std::size_t>(size), counts.droppedFrames.size());
    std::copy_n(counts.droppedFrames.begin(), given, frames);
    *copied = static_cast<long>(given);
    return S_OK;
}

HRESULT SimOutputPin::GetAverageFrameSize(long* size)
{
    if (!size) {
        return E_POINTER;
    }
    const SimFrameCounts counts = stream_.Counts();
    *size = counts.delivered > 0 ? static_cast<long>(counts.bytes / static_cast<std::uint64_t>(counts.delivered)) : 0;
    return S_OK;
}

HRESULT SimOutputPin::StartAt(const REFERENCE_TIME* start, DWORD cookie)
{
    // StartStream hands the capture pin's stream the address of this same window_, so a program
    // can set the times before or during a run.
    window_.StartAt(start, cookie);
    return S_OK;
}

HRESULT SimOutputPin::StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie)
{
    window_.StopAt(stop, sendExtra, cookie);
    return S_OK;
}

HRESULT SimOutputPin::GetInfo(AM_STREAM_INFO* info)
{
    if (!info) {
        return E_POINTER;
    }
    *info = window_.Info();
    return S_OK;
}
