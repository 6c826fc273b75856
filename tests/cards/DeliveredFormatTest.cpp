// What a card then delivers once the plug-in applied a record: the simulated
// card's frame model fed by the plug-in's own calls, for every frame-size code
// on both cards, under both standards, with and without compression.
#include "CardFixture.h"
#include "DeliveredFormats.h"
#include "KCTamaCardKinds.h"
#include "KCTamaEncoderRegistry.h"

#include <gtest/gtest.h>

namespace {

// Each case runs one record through the same path: AllCases builds the list, the test sends the
// record with Configure and SetVideoSettings, and the format the simulated card then holds is
// compared with ExpectedSize and ExpectedRate. Those expectations are computed from the same four
// fields as the record, so a case carries no expected numbers of its own.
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
    // Set before the record is applied, so the card model is already in this mode when the
    // plug-in's calls arrive.
    device.card.FollowStandard(true);
    Configure(c.card)->SetVideoSettings(Record(c.standard, c.frameSize, c.compressed));
    const SimFormat format = device.card.Format();

    const bool davuvuri = c.card == kDavuvuriCard.typeCode;
    const DeliveredSize size = ExpectedSize(c.card, c.standard, c.compressed, c.frameSize);
    EXPECT_EQ(format.width, size.width);
    EXPECT_EQ(format.height, size.height);
    // Compression alone is not enough: a Tamaro case with compressed set still expects no MPEG-4.
    EXPECT_EQ(format.Mpeg4(), davuvuri && c.compressed) << "the Tamaro card is always sent RGB32";
    EXPECT_EQ(format.rate, ExpectedRate(c.card, c.standard, c.frameSize)) << "code 3 doubles the Davuvuri card's rate";
    // Only 8 of the 32 cases get here, the compressed Davuvuri ones. The record names neither
    // value, so the registry's defaults are expected.
    if (format.Mpeg4()) {
        EXPECT_EQ(format.gopSize, KCTamaEncoderRegistry::kGopSizeDefault);
        EXPECT_EQ(format.quality, KCTamaEncoderRegistry::kQualityDefault);
    }
}

// Two cards, two standards, compression off and on, and four frame-size codes make 2 * 2 * 2 * 4 =
// 32 cases.
std::vector<DeliveredCase> AllCases()
{
    std::vector<DeliveredCase> cases;
    for (const int card : {kTamaroCard.typeCode, kDavuvuriCard.typeCode}) {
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
                             // GoogleTest needs unique names of letters, digits and underscores,
                             // so all four fields go in: the Davuvuri card, standard 2,
                             // compressed, code 3 becomes DavuvuriStandard2CompressedCode3.
                             const DeliveredCase& c = info.param;
                             return std::string(c.card == kTamaroCard.typeCode ? "Tamaro" : "Davuvuri") + "Standard" +
                                    std::to_string(c.standard) + (c.compressed ? "Compressed" : "Rgb32") + "Code" +
                                    std::to_string(c.frameSize);
                         });

} // namespace
