// The plug-in's calls as a real driver receives them: through the slots of a
// driver written in C, which knows nothing of the plug-in's headers. On 32-bit
// Windows the arguments also come as stdcall lays them out, and the stack is
// left as it was after each call.
#include "CDriver.h"
#include "CallText.h"
#include "KCTamaTamaroConfiguration.h"
#include "KCTamaVideoSourceTamaroDiligent.h"
#include "KCVsCaptureDevices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

const std::string kName = "Tamaro Davuvuri C";

// Only 32-bit Windows's stdcall passes a call's arguments on the stack,
// which the callee pops.
#if defined(_WIN32) && !defined(_WIN64)
constexpr bool kArgumentsOnTheStack = true;
#else
constexpr bool kArgumentsOnTheStack = false;
#endif

std::string Describe(const CDriverCall& call)
{
    static const char* const tables[] = {"filter", "control", "encoder"};
    std::string text = std::string(tables[call.table]) + '[' + std::to_string(call.slot) + "](";
    const auto values = [&](int count) {
        for (int i = 0; i < count; ++i) {
            text += (i ? ", " : "") + std::to_string(call.args[i]);
        }
    };
    if (call.table == CDRIVER_CONTROL) {
        switch (call.slot) {
        case 4:
            text += CallText::Text(call.rate);
            break;
        case 6:
            values(3);
            break;
        case 10:
        case 13:
        case 16:
            values(1);
            break;
        case 19:
        case 27:
        case 30:
            values(2);
            break;
        case 33: {
            GUID subtype;
            std::memcpy(&subtype, call.guid, sizeof subtype);
            text += CallText::Text(subtype);
            break;
        }
        }
    } else if (call.table == CDRIVER_ENCODER && call.slot != 2) {
        values(1);
    }
    return text + ')';
}

class CDriverTest : public testing::Test {
protected:
    void SetUp() override
    {
        KCVsCaptureDevices::Register(kName, static_cast<IBaseFilter*>(CDriverFilter()));
        source = std::make_unique<KCTamaVideoSourceTamaroDiligent>(kName);
        source->AddSourceFilter(nullptr);
        configuration = static_cast<KCTamaTamaroConfiguration*>(source->GetConfiguration());
        CDriverClearCalls();
    }

    void TearDown() override
    {
        source.reset();
        // The configuration gives back its two interfaces, then the source its filter.
        EXPECT_THAT(Described(), ElementsAre("encoder[2]()", "control[2]()", "filter[2]()"));
        KCVsCaptureDevices::Unregister(kName);
        EXPECT_EQ(CDriverReferences(), 0);
        CDriverClearCalls();
    }

    // What reached the driver since the last look.
    std::vector<std::string> Described()
    {
        std::vector<std::string> described;
        described.reserve(static_cast<std::size_t>(CDriverCallCount()));
        for (int i = 0; i < CDriverCallCount(); ++i) {
            described.push_back(Describe(CDriverCalls()[i]));
        }
        seen.assign(CDriverCalls(), CDriverCalls() + CDriverCallCount());
        CDriverClearCalls();
        return described;
    }

    // Calls of the same width made one after another from one operation find
    // their arguments at the same place: neither side popped what the other
    // did not push.
    void ExpectBalanced(std::initializer_list<std::size_t> calls) const
    {
        if (!kArgumentsOnTheStack) {
            return;
        }
        const void* first = seen.at(*calls.begin()).arguments;
        for (std::size_t call : calls) {
            EXPECT_EQ(seen.at(call).arguments, first) << Describe(seen.at(call));
        }
    }

    std::unique_ptr<KCTamaVideoSourceTamaroDiligent> source;
    KCTamaTamaroConfiguration* configuration = nullptr;
    std::vector<CDriverCall> seen;
};

TEST_F(CDriverTest, CompressedRecordReachesTheDriversSlots)
{
    KCVsVideoSettings record;
    record.standard = 2;
    record.compressed = true;
    record.deviceString = "5 -3 120";
    configuration->SetVideoSettings(record);
    EXPECT_THAT(Described(),
                ElementsAre("control[19](0, 0)", "control[33](MEDIASUBTYPE_MP4S)", "encoder[11](1)", "encoder[14](10)",
                            "encoder[9](85)", "control[19](1, 0)", "control[6](0, 0, 0)", "control[30](0, 0)",
                            "control[13](5)", "control[10](-3)", "control[16](120)"));
    ExpectBalanced({0, 5});
    ExpectBalanced({2, 3, 4});
    ExpectBalanced({8, 9, 10});
}

TEST_F(CDriverTest, FrameSizesAndTheDoubledRateReachTheDriversSlots)
{
    KCVsVideoSettings record;
    record.standard = 2;
    configuration->SetVideoSettings(record);
    EXPECT_THAT(Described(), ElementsAre("control[19](0, 0)", "control[33](MEDIASUBTYPE_RGB32)", "control[19](1, 0)",
                                         "control[6](4, 704, 480)", "control[30](0, 0)", "control[27](1000, 984)"));
    ExpectBalanced({0, 2});
    ExpectBalanced({4, 5});

    CDriverSetState(29.97, 0, 0, 0);
    record.standard = 1;
    record.frameSize = 3;
    configuration->SetVideoSettings(record);
    EXPECT_THAT(Described(),
                ElementsAre("control[19](0, 0)", "control[33](MEDIASUBTYPE_RGB32)", "control[19](0, 0)",
                            "control[6](1, 0, 0)", "control[5]()", "control[4](59.94)", "control[30](0, 0)"));
    EXPECT_EQ(seen.at(5).rate, 2 * 29.97);
    ExpectBalanced({0, 2});
}

TEST_F(CDriverTest, ReadingBackUsesTheDriversSlots)
{
    CDriverSetState(25.0, 5, -3, 120);
    EXPECT_EQ(configuration->GetVideoSettings().deviceString, "5 -3 120");
    EXPECT_EQ(configuration->GetFrameRate(), 25.0);
    EXPECT_TRUE(configuration->IsDeviceOk());
    EXPECT_THAT(Described(),
                ElementsAre("control[14]()", "control[11]()", "control[17]()", "control[5]()", "control[37]()"));
    ExpectBalanced({0, 1, 2});
}

} // namespace
