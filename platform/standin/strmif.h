// Stand-in for the DirectShow names of <strmif.h>; see windows.h in this folder.
// Only the filter's IUnknown part is ever called here; graphs and pins pass
// through the host's signatures as pointers.
#pragma once

#include <objbase.h>

struct IBaseFilter : IUnknown {
protected:
    ~IBaseFilter() = default;
};

struct IGraphBuilder;
struct IPin;

// {56A86895-0AD4-11CE-B03A-0020AF0BA770}
inline constexpr IID IID_IBaseFilter = {0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
TAMA_INTERFACE_ID(IBaseFilter, IID_IBaseFilter);
