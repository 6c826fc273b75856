// The cards' control interface, as the Tamaro driver offers it on the capture
// filter. The driver binds by slot, so every method keeps its place in the
// table; the slots the plug-in never calls hold placeholders.
#pragma once

#include <objbase.h>

#include "InterfaceId.h"

// {EC67FA27-4176-4659-ADCF-944D0941667F}
inline constexpr IID IID_ICaptureCardControl = {
    0xEC67FA27, 0x4176, 0x4659, {0xAD, 0xCF, 0x94, 0x4D, 0x09, 0x41, 0x66, 0x7F}};

// IUnknown fills slots 0 to 2, so the numbers in the placeholder names are slot indexes: Unused3
// comes first here and GetStatus ends the table at slot 37. Adding, removing or moving a method
// shifts every later slot, and calls would then reach the wrong driver function. The parameter
// pairs do not lie in numeric order: the pair for 2 is at 10 and 11, for 1 at 13 and 14, for 3 at
// 16 and 17.
struct ICaptureCardControl : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Unused3() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRate(double framesPerSecond) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRate(double* framesPerSecond) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFrameSize(int mode, int width, int height) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused7() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused8() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused9() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParam2(int value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParam2(int* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused12() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParam1(int value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParam1(int* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused15() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParam3(int value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParam3(int* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused18() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStandard(int index, int reserved) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused20() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused21() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused22() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused23() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused24() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused25() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused26() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetFullSizeRatio(int numerator, int denominator) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused28() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused29() = 0;
    virtual HRESULT STDMETHODCALLTYPE ApplyFormat(int first, int second) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused31() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused32() = 0;
    // The GUID goes by value, unlike the usual REFGUID. The signature is part of the binary
    // contract as much as the slot is, so it cannot become a reference.
    virtual HRESULT STDMETHODCALLTYPE SetSubtype(GUID subtype) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused34() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused35() = 0;
    virtual HRESULT STDMETHODCALLTYPE Unused36() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStatus() = 0;

protected:
    // Not virtual, since a virtual destructor would add slots to the table. Being protected, it
    // also stops a delete through the interface; holders give their reference back with Release.
    ~ICaptureCardControl() = default;
};
TAMA_INTERFACE_ID(ICaptureCardControl, IID_ICaptureCardControl);
