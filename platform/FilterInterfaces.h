// The interfaces a filter's IBaseFilter is, by what it derives from: a
// QueryInterface for any of them is answered with the filter itself.
#pragma once

#include <strmif.h>

#ifdef _WIN32
inline bool IsBaseFilterInterface(REFIID riid)
{
    return riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IMediaFilter || riid == IID_IBaseFilter;
}
#else
// The stand-in's IBaseFilter derives from IUnknown alone.
inline bool IsBaseFilterInterface(REFIID riid) { return riid == IID_IUnknown || riid == IID_IBaseFilter; }
#endif
