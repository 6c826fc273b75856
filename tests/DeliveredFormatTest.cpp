// What a card then delivers once the plug-in applied a record: the simulated
// card's frame model fed by the plug-in's own calls, for every frame-size code
// on both cards, under both standards, with and without compression.
#include "CardFixture.h"
#include "KCTamaEncoderRegistry.h"

#include <gtest/gtest.h>

namespace {

struct Delivered {
    int width;
    int height;
};

// The model's sizes by standard (1, 2) and frame-size code (0 to 3) on the
// mode path, and on the Davuvuri card's explicit path (standard 2, uncompressed).
constexpr Delivered kModePath[2][4] = {{{704, 576}, {352, 288}, {176, 144}, {704, 288}},
                                       {{704, 480}, {352, 240}, {176, 112}, {704, 240}}};
constexpr Delivered kExplicitPath[4] = {{704, 480}, {352, 240}, {176, 112}, {704, 240}};

struct DeliveredCase {
    int card;
    int standard;
    bool compressed;
    int frameSize;
};

class DeliveredFormatTest : public CardTest, public testing::WithParamInterface<DeliveredCase> {};

TEST_P(DeliveredFormatTest, CardDeliversWhatTheRecordAskedFor)
{
    const DeliveredCase& c = GetParam();
    device.card.followsStandard = true;
    Configure(c.card)->SetVideoSettings(Record(c.standard, c.frameSize, c.compressed));
    const SimFormat format = device.card.Format();

    const bool davuvuri = c.card == 4;
    const Delivered size = davuvuri && c.standard == 2 && !c.compressed ? kExplicitPath[c.frameSize]
                                                                        : kModePath[c.standard - 1][c.frameSize];
    EXPECT_EQ(format.width, size.width);
    EXPECT_EQ(format.height, size.height);
    EXPECT_EQ(format.mpeg4, davuvuri && c.compressed) << "the Tamaro card is always sent RGB32";
    const double standardRate = c.standard == 1 ? 25.0 : 29.97;
    EXPECT_EQ(format.rate, davuvuri && c.frameSize == 3 ? 2 * standardRate : standardRate)
        << "code 3 doubles the Davuvuri card's rate";
    if (format.mpeg4) {
        EXPECT_EQ(format.gopSize, KCTamaEncoderRegistry::kGopSizeDefault);
        EXPECT_EQ(format.quality, KCTamaEncoderRegistry::kQualityDefault);
    }
}

std::vector<DeliveredCase> AllCases()
{
    std::vector<DeliveredCase> cases;
    for (int card : {3, 4}) {
        for (int standard : {1, 2}) {
            for (bool compressed : {false, true}) {
                for (int frameSize = 0; frameSize < 4; ++frameSize) {
                    cases.push_back({card, standard, compressed, frameSize});
                }
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Records, DeliveredFormatTest, testing::ValuesIn(AllCases()),
                         [](const testing::TestParamInfo<DeliveredCase>& info) {
                             const DeliveredCase& c = info.param;
                             return std::string(c.card == 3 ? "Tamaro" : "Davuvuri") + "Standard" +
                                    std::to_string(c.standard) + (c.compressed ? "Compressed" : "Rgb32") + "Code" +
                                    std::to_string(c.frameSize);
                         });

} // namespace
