// A card configuration as a derived card sees it: SetVideoSettings reaches the
// steps through the table, so a class that replaces them changes the sequence
// without repeating it.
#include "KCTamaTamaroConfiguration.h"
#include "KCTamaTamaroDiligentConfiguration.h"
#include "Record.h"
#include "RegisteredCard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

// Replaces every step and makes no card call of its own.
template <class Card>
class ReplacedSteps final : public Card {
public:
    using Card::Card;
    bool ApplyMediaSubtype() override
    {
        steps.push_back("ApplyMediaSubtype");
        return true;
    }
    HRESULT ApplyFrameSize() override
    {
        steps.push_back("ApplyFrameSize");
        return S_OK;
    }
    void SetDeviceString(const std::string& text) override { steps.push_back("SetDeviceString(" + text + ")"); }

    std::vector<std::string> steps;
};

template <class Card>
class DerivedConfigurationTest : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(device.Outstanding(), 0u); }

    RegisteredCard device;
};

using Cards = testing::Types<KCTamaTamaroConfiguration, KCTamaTamaroDiligentConfiguration>;
TYPED_TEST_SUITE(DerivedConfigurationTest, Cards);

TYPED_TEST(DerivedConfigurationTest, SetVideoSettingsReachesTheReplacedSteps)
{
    ReplacedSteps<TypeParam> configuration(this->device.standIn);
    this->device.recorder.Clear();
    configuration.SetVideoSettings(Record(2, 3, true, "1 2 3"));
    EXPECT_THAT(configuration.steps, ElementsAre("ApplyMediaSubtype", "ApplyFrameSize", "SetDeviceString(1 2 3)"));
    EXPECT_THAT(this->device.Calls(), ElementsAre("control.SetStandard(0, 0)", "control.SetStandard(1, 0)"));
}

} // namespace
