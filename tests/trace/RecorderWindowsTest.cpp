// The recorder's stand-in in front of a capture device on Windows, where the
// device has faces for a filter graph beside the driver's.
#include "ComPtr.h"
#include "Recorder.h"
#include "SimulatedCard.h"

#include <gtest/gtest.h>

#include <dshow.h>

namespace {

// As a tracing device passes them: the card's own answer, unrecorded, with
// the card's references; refused as before where the recorder keeps to the
// card's interfaces.
TEST(RecorderTest, PassingEverythingHandsOutTheCardsOtherInterfaces)
{
    SimulatedCard card;
    {
        Recorder recorder;
        ComPtr<IBaseFilter> refusing = recorder.StandIn(card.Filter());
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(refusing->QueryInterface(IID_IAMFilterMiscFlags, &object), E_NOINTERFACE);
        EXPECT_EQ(object, nullptr);

        recorder.PassEverything();
        ComPtr<IBaseFilter> passing = recorder.StandIn(card.Filter());
        const auto flags = ComPtr<IAMFilterMiscFlags>::Query(passing.Get());
        ASSERT_TRUE(flags);
        EXPECT_EQ(flags.Get(), ComPtr<IAMFilterMiscFlags>::Query(card.Filter()).Get());
        EXPECT_EQ(flags->GetMiscFlags(), static_cast<ULONG>(AM_FILTER_MISC_FLAGS_IS_SOURCE));
        EXPECT_EQ(passing->QueryInterface(IID_IAMCrossbar, &object), E_NOINTERFACE) << "the card's own refusal";
        EXPECT_EQ(recorder.Calls().size(), 0u) << "what a graph asks of the filter is its business";
    }
    EXPECT_EQ(card.References(), 0u);
}

} // namespace
