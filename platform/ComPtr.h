// One counted COM reference, released when the holder goes away.
#pragma once

#include <objbase.h>

#include <utility>

#include "InterfaceId.h"

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over a reference the caller already owns (an out-value of a COM call).
    static ComPtr Adopt(T* object)
    {
        ComPtr p;
        p.object_ = object;
        return p;
    }
    // Takes a reference of its own on an object someone else holds.
    static ComPtr Share(T* object)
    {
        if (object) {
            object->AddRef();
        }
        return Adopt(object);
    }

    // The object's interface T, or null when the object is null or refuses;
    // what a refusing object wrote to the out-pointer is never taken for a
    // reference.
    template <class Source>
    [[nodiscard]] static ComPtr Query(Source* object)
    {
        void* found = nullptr;
        if (!object || FAILED(object->QueryInterface(InterfaceId<T>(), &found))) {
            return {};
        }
        return Adopt(static_cast<T*>(found));
    }

    // Asks the held object for target's interface, which target then holds,
    // and gives the object's answer: E_POINTER where none is held; where it
    // refuses, target holds nothing, whatever it wrote.
    template <class U>
    [[nodiscard]] HRESULT QueryTo(ComPtr<U>& target) const
    {
        target.Reset();
        if (!object_) {
            return E_POINTER;
        }
        void* found = nullptr;
        const HRESULT result = object_->QueryInterface(InterfaceId<U>(), &found);
        if (SUCCEEDED(result)) {
            *target.Receive() = static_cast<U*>(found);
        }
        return result;
    }

    ComPtr(const ComPtr& other) : ComPtr(Share(other.object_)) {}
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset()
    {
        if (T* object = std::exchange(object_, nullptr)) {
            object->Release();
        }
    }
    // Hands the reference to the caller, who then owns it.
    [[nodiscard]] T* Detach() { return std::exchange(object_, nullptr); }

    T* Get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // For out-parameters: drops what is held and receives a new reference.
    T** Receive()
    {
        Reset();
        return &object_;
    }
    // The same, for the untyped out-parameters of QueryInterface and
    // CoCreateInstance.
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

private:
    T* object_ = nullptr;
};

// Whether the object hands out the identifier's interface, for the tools that
// ask by an identifier of their own and never call what they are given.
template <class Source>
bool OffersInterface(Source* object, REFIID iid)
{
    void* found = nullptr;
    if (!object || FAILED(object->QueryInterface(iid, &found))) {
        return false;
    }
    static_cast<IUnknown*>(found)->Release();
    return true;
}
