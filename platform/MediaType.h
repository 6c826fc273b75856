// A DirectShow media type's own memory, which whoever filled the type
// allocated with CoTaskMemAlloc and whoever received it frees.
#pragma once

#include <strmif.h>

#include <memory>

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

// A whole media type handed out from CoTaskMemAlloc, as enumerators and
// IAMStreamConfig hand types out, freed with its memory.
inline void DeleteMediaType(AM_MEDIA_TYPE* type)
{
    if (type) {
        FreeMediaType(*type);
        CoTaskMemFree(type);
    }
}

struct MediaTypeDeleter {
    void operator()(AM_MEDIA_TYPE* type) const { DeleteMediaType(type); }
};
// One such type, deleted when its holder goes.
using OwnedMediaType = std::unique_ptr<AM_MEDIA_TYPE, MediaTypeDeleter>;

// A media type whose memory is its holder's, filled in place by a call
// (ConnectionMediaType) or made and handed over, freed when the holder goes.
class ScopedMediaType {
public:
    ScopedMediaType() = default;
    explicit ScopedMediaType(const AM_MEDIA_TYPE& owned) : type_(owned) {}
    ~ScopedMediaType() { FreeMediaType(type_); }
    ScopedMediaType(const ScopedMediaType&) = delete;
    ScopedMediaType& operator=(const ScopedMediaType&) = delete;

    AM_MEDIA_TYPE* Get() { return &type_; }
    const AM_MEDIA_TYPE& operator*() const { return type_; }
    const AM_MEDIA_TYPE* operator->() const { return &type_; }

private:
    AM_MEDIA_TYPE type_{};
};
