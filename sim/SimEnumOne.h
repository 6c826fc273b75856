// An enumerator of one item, as the simulated card's filter has one pin and
// its pin one media type. Each Next that reaches the item gets it made afresh
// (a reference taken, a type allocated), as the caller then owns it.
#pragma once

#include "ComObject.h"

#include <dshow.h>

#include <functional>
#include <utility>

template <class Interface, class Item>
class SimEnumOne final : public ComObject<Interface> {
public:
    SimEnumOne(const IID& iid, std::function<Item()> make, ULONG at = 0)
        : ComObject<Interface>(iid), iid_(iid), make_(std::move(make)), at_(at)
    {
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item* items, ULONG* fetched) override
    {
        if (!items) {
            return E_POINTER;
        }
        ULONG given = 0;
        if (count > 0 && at_ == 0) {
            items[0] = make_();
            if (!items[0]) {
                return E_OUTOFMEMORY;
            }
            given = 1;
            at_ = 1;
        }
        if (fetched) {
            *fetched = given;
        }
        return given == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override
    {
        const ULONG left = 1 - at_;
        at_ = count >= left ? 1 : at_ + count;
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
        *clone = new SimEnumOne(iid_, make_, at_);
        return S_OK;
    }

private:
    ~SimEnumOne() override = default;
    const IID& iid_;
    std::function<Item()> make_;
    ULONG at_;
};
