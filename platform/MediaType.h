// A DirectShow media type's own memory, which whoever filled the type
// allocated with CoTaskMemAlloc and whoever received it frees.
#pragma once

#include <strmif.h>

// Frees the format block and releases the type's object; the type itself is
// the caller's.
inline void FreeMediaType(AM_MEDIA_TYPE& type)
{
    CoTaskMemFree(type.pbFormat);
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}
