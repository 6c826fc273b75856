// The simulated card behaves as a driver would.
#include "SimulatedCard.h"
#include "ComPtr.h"
#include "DriverSlots.h"
#include "MediaSubtypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <uuids.h>

namespace {

// Calls a SimulatedCard through its COM interfaces, as a host would, while the test sets failures,
// silence and withheld interfaces on the card object itself. ControlOf gets the control interface
// from the card's filter for the tests that call its methods. The card is a local declared before
// the pointers to it, so they release it before it is destroyed. The last test needs no card and
// looks up driver methods by name.
ComPtr<ICaptureCardControl> ControlOf(SimulatedCard& card)
{
    ComPtr<ICaptureCardControl> control;
    EXPECT_EQ(card.Filter()->QueryInterface(IID_ICaptureCardControl, control.ReceiveVoid()), S_OK);
    return control;
}

TEST(SimulatedCardTest, KeepsWhatItIsSetUnlessTheCallFails)
{
    SimulatedCard card;
    auto control = ControlOf(card);
    control->SetRate(50.0);
    control->SetParam2(-7);
    // Set after the interface was handed out, it still governs the next call. SetParam3(9) fails,
    // so the 9 is not stored and GetParam3 reads 0.
    card.SetResult(DriverMethod::SetParam3, E_FAIL);
    control->SetParam3(9);
    double rate = 0;
    int second = 0;
    // Starts at 1 so that the 0 expected below can only have been written by GetParam3.
    int third = 1;
    control->GetRate(&rate);
    control->GetParam2(&second);
    control->GetParam3(&third);
    EXPECT_EQ(rate, 50.0);
    EXPECT_EQ(second, -7);
    EXPECT_EQ(third, 0);
}

// A rate no capture card delivers is refused, and the card keeps its own;
// so is an ApplyFormat the card was told to fail, which changes nothing it
// delivers, though what it reports follows its calls.
TEST(SimulatedCardTest, RefusesARateItCannotDeliverAndAFailedFormatTakesNothingUp)
{
    SimulatedCard card;
    auto control = ControlOf(card);
    for (const double rate : {2000.0, 0.0, -25.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_EQ(control->SetRate(rate), E_INVALIDARG) << rate;
        EXPECT_EQ(card.Rate(), 29.97) << rate;
    }
    EXPECT_EQ(control->SetRate(1000.0), S_OK);
    EXPECT_EQ(card.Rate(), 1000.0);

    SimulatedCard failing;
    failing.FollowStandard(true);
    failing.SetResult(DriverMethod::ApplyFormat, E_FAIL);
    auto driver = ControlOf(failing);
    EXPECT_EQ(driver->SetStandard(0, 0), S_OK);
    EXPECT_EQ(driver->SetFrameSize(2, 0, 0), S_OK);
    EXPECT_EQ(driver->ApplyFormat(0, 0), E_FAIL);
    EXPECT_EQ(failing.Rate(), 25.0) << "GetRate follows the standard";
    EXPECT_EQ(failing.Format(), SimFormatSettings{}.Format(29.97)) << "what it delivers is what it did";
}

TEST(SimulatedCardTest, SilentMethodWritesNothingAndAnswersAsTold)
{
    SimulatedCard card;
    auto control = ControlOf(card);
    card.Silence(DriverMethod::GetRate);
    // Silence and result are separate switches: one stops the write, the other picks the answer.
    card.SetResult(DriverMethod::GetRate, S_FALSE);
    double rate = -5.0;
    EXPECT_EQ(control->GetRate(&rate), S_FALSE);
    EXPECT_EQ(rate, -5.0);
}

TEST(SimulatedCardTest, PlaceholdersAnswerNotImplemented)
{
    SimulatedCard card;
    auto control = ControlOf(card);
    auto encoder = ComPtr<ICaptureCardEncoder>::Query(card.Filter());
    EXPECT_EQ(control->Unused7(), E_NOTIMPL);
    EXPECT_EQ(control->Unused36(), E_NOTIMPL);
    EXPECT_EQ(encoder->Unused13(), E_NOTIMPL);
}

TEST(SimulatedCardTest, WithheldInterfaceIsRefusedWithNull)
{
    SimulatedCard card;
    card.Withhold(DriverInterface::Encoder);
    // Starts as a non-null pointer, so the null below proves that the refusal wrote to it.
    void* encoder = &card;
    EXPECT_EQ(card.Filter()->QueryInterface(IID_ICaptureCardEncoder, &encoder), E_NOINTERFACE);
    EXPECT_EQ(encoder, nullptr);
    // A refused query must not leave a reference behind.
    EXPECT_EQ(card.References(), 0u);
}

TEST(SimulatedCardTest, CountsReferencesAcrossItsInterfaces)
{
    SimulatedCard card;
    auto filter = ComPtr<IBaseFilter>::Share(card.Filter());
    {
        auto control = ControlOf(card);
        auto identity = ComPtr<IUnknown>::Query(control.Get());
        EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(card.Filter()));
        EXPECT_EQ(card.References(), 3u);
    }
    EXPECT_EQ(card.References(), 1u);
}

TEST(SimulatedCardTest, MethodsAreNamedForOptions)
{
    EXPECT_EQ(DriverMethodNamed("SetGopSize"), DriverMethod::SetGopSize);
    EXPECT_EQ(DriverMethodNamed("QueryInterface"), DriverMethod::QueryInterface);
    EXPECT_STREQ(Info(DriverMethod::ApplyFormat).name, "ApplyFormat");
    EXPECT_EQ(DriverMethodNamed("setgopsize"), DriverMethod::SetGopSize);
    // A name one letter short finds nothing, so there is no matching by prefix.
    EXPECT_EQ(DriverMethodNamed("SetGopSiz"), std::nullopt);
    for (const char* unsettable : {"Release", "AddRef", "Unused", "Unused7"}) {
        EXPECT_EQ(DriverMethodNamed(unsettable), std::nullopt) << unsettable;
    }
}

} // namespace
