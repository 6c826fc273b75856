// The capture-device interfaces of the simulated card's output pins, as
// programs ask a capture card's pins: IAMStreamConfig for its formats and the
// one a program chooses, IKsPropertySet for its category, IAMStreamControl
// for the window it delivers in, and IAMBufferNegotiation for the buffers it
// delivers in.
#include "SimOutputPin.h"
#include "SimPropertyPages.h"

#include "MediaType.h"
#include "SimMediaType.h"

#include <algorithm>
#include <cstring>

// One of the formats GetStreamCaps offers, at a rate in its range: on the
// capture pin the card then delivers it, on the preview pin the pin does,
// until the driver's next ApplyFormat. A connection is made again with it.
HRESULT SimOutputPin::SetFormat(AM_MEDIA_TYPE* type)
{
    if (!type) {
        return E_POINTER;
    }
    const Held held(stateLock_);
    const std::optional<SimFormat> named = Named(*type, card_.Choices());
    if (!named) {
        return VFW_E_INVALIDMEDIATYPE;
    }
    // A peer that refuses the new type keeps the old connection.
    const HRESULT chosen = kind_ == SimPinKind::Capture ? card_.Choose(*named) : Reconnect(*named);
    if (SUCCEEDED(chosen) && kind_ == SimPinKind::Preview) {
        chosen_ = named;
    }
    return chosen == VFW_E_TYPE_NOT_ACCEPTED ? VFW_E_INVALIDMEDIATYPE : chosen;
}

// The connection's type; unconnected, what a program chose, or else the
// first the pin offers.
HRESULT SimOutputPin::GetFormat(AM_MEDIA_TYPE** type)
{
    if (!type) {
        return E_POINTER;
    }
    const Held held(stateLock_);
    *type = NewMediaTypeOf(peer_ ? connected_ : Offers().front());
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

// The index is checked first, as Windows' capture filters check it.
HRESULT SimOutputPin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps)
{
    if (index < 0) {
        return E_INVALIDARG;
    }
    const std::vector<SimFormat> choices = card_.Choices();
    if (static_cast<std::size_t>(index) >= choices.size()) {
        return S_FALSE;
    }
    if (!type || !caps) {
        return E_POINTER;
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

HRESULT SimOutputPin::SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties)
{
    if (!properties) {
        return E_POINTER;
    }
    const Held held(stateLock_);
    if (peer_) {
        return VFW_E_ALREADY_CONNECTED;
    }
    const bool powerOfTwo = properties->cbAlign <= 0 || (properties->cbAlign & (properties->cbAlign - 1)) == 0;
    const auto largest = static_cast<long>(Offers().front().MaxSampleSize());
    if (!powerOfTwo || (properties->cbBuffer > 0 && properties->cbBuffer < largest)) {
        return E_INVALIDARG;
    }
    suggested_ = *properties;
    return S_OK;
}

HRESULT SimOutputPin::GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties)
{
    if (!properties) {
        return E_POINTER;
    }
    const Held held(stateLock_);
    if (!allocator_) {
        return VFW_E_NOT_CONNECTED;
    }
    return allocator_->GetProperties(properties);
}

HRESULT SimOutputPin::GetPages(CAUUID* pages) { return ListPages(kSimPinPages, pages); }
