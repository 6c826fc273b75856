// The simulated card's three property pages, by their classes (SimClasses.h):
// "Video Proc Amp" and "Video Decoder" on the filter, "Stream Format" on the
// capture pin.
#pragma once

#include "SimClasses.h"

#include <objbase.h>
#include <ocidl.h>

#include <cstddef>

// What the filter's and the capture pin's ISpecifyPropertyPages name.
inline constexpr const GUID* kSimFilterPages[] = {&kSimProcAmpPage, &kSimDecoderPage};
inline constexpr const GUID* kSimPinPages[] = {&kSimFormatPage};

// The pages as ISpecifyPropertyPages::GetPages gives them: an array the
// caller frees with CoTaskMemFree.
template <std::size_t count>
HRESULT ListPages(const GUID* const (&classes)[count], CAUUID* pages)
{
    if (!pages) {
        return E_POINTER;
    }
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * count));
    if (!pages->pElems) {
        return E_OUTOFMEMORY;
    }
    for (std::size_t i = 0; i < count; ++i) {
        pages->pElems[i] = *classes[i];
    }
    pages->cElems = count;
    return S_OK;
}

// A new page of the class, with its one reference, or null for another
// class; gone is called as it goes.
IPropertyPage* NewSimPropertyPage(const CLSID& page, void (*gone)());
