// The Davuvuri card's encoder interface, offered by the same driver on the same
// capture filter. Slots as the driver lays them out; placeholders hold the ones
// the plug-in never calls.
#pragma once

#include <objbase.h>

#include "InterfaceId.h"

// {A41D0CDA-FE6D-46B7-BBF9-3FF677CDABB7}
inline constexpr IID IID_ICaptureCardEncoder = {
    0xA41D0CDA, 0xFE6D, 0x46B7, {0xBB, 0xF9, 0x3F, 0xF6, 0x77, 0xCD, 0xAB, 0xB7}};

struct ICaptureCardEncoder : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Unused3() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused4() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused5() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused6() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused7() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused8() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetQuality(DWORD quality) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused10() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetEncoding(DWORD encoding) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused12() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused13() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetGopSize(DWORD frames) = 0;

protected:
    ~ICaptureCardEncoder() = default;
};
TAMA_INTERFACE_ID(ICaptureCardEncoder, IID_ICaptureCardEncoder);
