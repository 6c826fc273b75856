// The identifier of each COM interface, taken from its type, so that a query
// names its interface once and a type cannot be paired with another's
// identifier. An interface with no identifier declared does not build
// natively and does not link on Windows.
#pragma once

#include <objbase.h>

template <class Interface>
struct InterfaceIdentity {
#ifdef _WIN32
    // MinGW's headers declare the identifier of most of the SDK's interfaces.
    static const IID& Id() { return __uuidof(Interface); }
#endif
};

// Declares an interface's identifier where no header does: the driver's own
// interfaces, the stand-in's, and those MinGW leaves undeclared. Each must be
// seen before any query for its interface, so it is declared beside the
// interface or below.
#define TAMA_INTERFACE_ID(Interface, iid)                                                                              \
    template <>                                                                                                        \
    struct InterfaceIdentity<Interface> {                                                                              \
        static const IID& Id() { return iid; }                                                                         \
    }

template <class Interface>
const IID& InterfaceId()
{
    return InterfaceIdentity<Interface>::Id();
}

#ifdef _WIN32
// The DirectShow interfaces the code queries whose identifiers MinGW's headers
// do not declare for __uuidof; declared here, where every query sees them.
struct IAMAnalogVideoDecoder;
struct IMediaEvent;
struct IQualProp;
struct IVideoWindow;
EXTERN_C const IID IID_IAMAnalogVideoDecoder;
EXTERN_C const IID IID_IMediaEvent;
EXTERN_C const IID IID_IQualProp;
EXTERN_C const IID IID_IVideoWindow;
TAMA_INTERFACE_ID(IAMAnalogVideoDecoder, IID_IAMAnalogVideoDecoder);
TAMA_INTERFACE_ID(IMediaEvent, IID_IMediaEvent);
TAMA_INTERFACE_ID(IQualProp, IID_IQualProp);
TAMA_INTERFACE_ID(IVideoWindow, IID_IVideoWindow);
#endif
