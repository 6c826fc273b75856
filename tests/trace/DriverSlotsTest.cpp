// The driver's slot table, from which the recorder, the simulated card and
// the probe's options are made, held to the hand-laid interface headers.
#include "DriverSlots.h"
#include "ICaptureCardControl.h"
#include "ICaptureCardEncoder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// Where a virtual method sits in its interface's table, from its member
// pointer: under the Itanium C++ ABI, which GCC and clang use on Linux and on
// MinGW alike, a virtual member's pointer holds 1 plus its offset in bytes.
template <class Member>
std::ptrdiff_t SlotOf(Member member)
{
    static_assert(sizeof member == 2 * sizeof(std::ptrdiff_t), "a member function pointer of the Itanium ABI");
    std::ptrdiff_t words[2];
    std::memcpy(words, &member, sizeof words);
    return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}

struct SlotRow {
    const char* name;
    std::ptrdiff_t position;
    std::ptrdiff_t inHeader;
};

#define TAMA_ROW(Interface, position, name) {#name, position, SlotOf(&Interface::name)},
#define TAMA_CONTROL_ROW(position, name, parameters, arguments) TAMA_ROW(ICaptureCardControl, position, name)
#define TAMA_CONTROL_UNUSED(position) TAMA_ROW(ICaptureCardControl, position, Unused##position)
#define TAMA_ENCODER_ROW(position, name, parameters, arguments) TAMA_ROW(ICaptureCardEncoder, position, name)
#define TAMA_ENCODER_UNUSED(position) TAMA_ROW(ICaptureCardEncoder, position, Unused##position)
const std::vector<SlotRow> kControlRows = {TAMA_CONTROL_SLOTS(TAMA_CONTROL_ROW, TAMA_CONTROL_UNUSED)};
const std::vector<SlotRow> kEncoderRows = {TAMA_ENCODER_SLOTS(TAMA_ENCODER_ROW, TAMA_ENCODER_UNUSED)};
#undef TAMA_ENCODER_UNUSED
#undef TAMA_ENCODER_ROW
#undef TAMA_CONTROL_UNUSED
#undef TAMA_CONTROL_ROW
#undef TAMA_ROW

TEST(DriverSlotsTest, EachRowIsAtItsPlaceInTheHeadersTable)
{
    ASSERT_EQ(SlotOf(&IUnknown::Release), 2) << "the slot reading itself";
    for (const auto& [rows, last] : {std::make_pair(kControlRows, 37), std::make_pair(kEncoderRows, 14)}) {
        EXPECT_EQ(rows.back().position, last);
        for (const SlotRow& row : rows) {
            EXPECT_EQ(row.inHeader, row.position) << row.name;
        }
    }
}

TEST(DriverSlotsTest, OutValuesAndNamesComeFromTheTable)
{
    EXPECT_EQ(DriverMethodNames(), "QueryInterface, SetRate, GetRate, SetFrameSize, SetParam2, GetParam2, SetParam1, "
                                   "GetParam1, SetParam3, GetParam3, SetStandard, SetFullSizeRatio, ApplyFormat, "
                                   "SetSubtype, GetStatus, SetQuality, SetEncoding, SetGopSize");
    EXPECT_EQ(DriverOutMethodNames(), "GetRate, GetParam2, GetParam1, GetParam3");
    EXPECT_EQ(Info(DriverMethod::SetGopSize).via, DriverInterface::Encoder);
    EXPECT_EQ(Info(DriverMethod::SetGopSize).position, 14);
    EXPECT_EQ(Info(DriverMethod::GetStatus).position, 37);
}

} // namespace
