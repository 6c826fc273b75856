// An enumerator over a fixed list, as the simulated card's filter has its
// pins and a pin its media types. Each Next gets the items made afresh (a
// reference taken, a type allocated), as the caller then owns them.
#pragma once

#include "ComObject.h"

#include <dshow.h>

#include <functional>
#include <utility>

template <class Interface, class Item>
class SimEnum final : public ComObject<Interface> {
public:
    // make(i) makes item i of count, or returns null when it cannot.
    SimEnum(ULONG count, std::function<Item(ULONG)> make, ULONG at = 0) : count_(count), make_(std::move(make)), at_(at)
    {
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* items, ULONG* fetched) override
    {
        if (!items || (count > 1 && !fetched)) {
            return E_POINTER;
        }
        ULONG given = 0;
        while (given < count && at_ < count_) {
            items[given] = make_(at_);
            if (!items[given]) {
                break;
            }
            ++given;
            ++at_;
        }
        if (fetched) {
            *fetched = given;
        }
        if (given < count && at_ < count_) {
            return E_OUTOFMEMORY;
        }
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        const ULONG left = count_ - at_;
        at_ = count >= left ? count_ : at_ + count;
        return count <= left ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override
    {
        at_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(Interface** clone) override
    {
        if (!clone) {
            return E_POINTER;
        }
        *clone = new SimEnum(count_, make_, at_);
        return S_OK;
    }

private:
    ~SimEnum() override = default;
    ULONG count_;
    std::function<Item(ULONG)> make_;
    ULONG at_;
};
