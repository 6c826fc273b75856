// IUnknown for a COM object that offers one interface.
#pragma once

#include <objbase.h>

#include "InterfaceId.h"

#include <atomic>

// What such an object's QueryInterface answers: itself, with a reference, for
// IUnknown and the interface's identifier; for anything else, null.
template <class Interface>
HRESULT QueryOneInterface(Interface* self, REFIID riid, void** object)
{
    if (!object) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == InterfaceId<Interface>()) {
        self->AddRef();
        *object = self;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// An object made with new, born with the one reference its maker hands out,
// counted atomically as any thread may hold it, and deleted with its last.
template <class Interface>
class ComObject : public Interface {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return QueryOneInterface<Interface>(this, riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> references_{1};
};
