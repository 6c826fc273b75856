#pragma once

#include "KCTamaCardKinds.h"
#include "KCTamaTamaroConfiguration.h"
#include "KCTamaVideoSourceTamaro.h"
#include "KCTamaVideoSourceTamaroDiligent.h"
#include "Record.h"
#include "RegisteredCard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Calls = std::vector<std::string>;

// A new source of the card of the type code, for the device name, as the
// plug-in's creator builds it.
inline std::unique_ptr<KCTamaVideoSourceTamaro> NewCardSource(int code, const std::string& name)
{
    if (KCTamaCardOf(code)->encoder) {
        return std::make_unique<KCTamaVideoSourceTamaroDiligent>(name);
    }
    return std::make_unique<KCTamaVideoSourceTamaro>(name);
}

// A card's source over a simulated card, built into the graph as a host builds
// it. Whatever a test does, the card must have every reference back once the
// source is gone.
class CardTest : public testing::Test {
protected:
    // The configuration of a new source for the card type code; the card's
    // record starts empty after it.
    KCTamaTamaroConfiguration* Configure(int code)
    {
        source = NewSource(code);
        source->AddSourceFilter(nullptr);
        auto* configuration = static_cast<KCTamaTamaroConfiguration*>(source->GetConfiguration());
        device.recorder.Clear();
        return configuration;
    }

    static std::unique_ptr<KCTamaVideoSourceTamaro> NewSource(int code, const std::string& name = "Tamaro Card 1")
    {
        return NewCardSource(code, name);
    }

    void TearDown() override
    {
        source.reset();
        EXPECT_EQ(device.Outstanding(), 0u);
    }

    Calls CardCalls() const { return device.Calls(); }

    RegisteredCard device;
    std::unique_ptr<KCTamaVideoSourceTamaro> source;
};

// Behaviour both cards share, run on each.
class EitherCardTest : public CardTest, public testing::WithParamInterface<int> {
protected:
    KCTamaTamaroConfiguration* Configure() { return CardTest::Configure(GetParam()); }
};
