// The platform's own objects (filter graphs, the capture graph builder,
// grabbers, renderers), made as any program makes them; a test fails where
// one cannot be made.
#pragma once

#include "ComPtr.h"

#include <gtest/gtest.h>

#include <objbase.h>

template <class T>
ComPtr<T> Make(REFCLSID id, REFIID iid)
{
    ComPtr<T> made;
    EXPECT_EQ(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, iid, made.ReceiveVoid()), S_OK);
    return made;
}
