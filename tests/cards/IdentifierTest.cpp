// The identifiers the plug-in asks the card for and sends it, byte for byte
// against the text they are documented by. The simulated card knows them from
// literals of its own, so a changed byte here shows in no trace: only here.
#include "ICaptureCardControl.h"
#include "ICaptureCardEncoder.h"
#include "MediaSubtypes.h"

#include <uuids.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace {

using Bytes = std::array<unsigned char, 16>;

// The GUID's bytes as they lie in memory: the first three fields little-endian,
// the last eight in the order written.
Bytes InMemory(const char* text)
{
    unsigned int data1 = 0;
    unsigned int data2 = 0;
    unsigned int data3 = 0;
    unsigned int data4[8] = {};
    const int read = std::sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &data1, &data2, &data3, &data4[0],
                                 &data4[1], &data4[2], &data4[3], &data4[4], &data4[5], &data4[6], &data4[7]);
    EXPECT_EQ(read, 11) << text;
    const auto byte = [](unsigned int value, int shift) { return static_cast<unsigned char>((value >> shift) & 0xFF); };
    Bytes bytes = {byte(data1, 0), byte(data1, 8), byte(data1, 16), byte(data1, 24),
                   byte(data2, 0), byte(data2, 8), byte(data3, 0),  byte(data3, 8)};
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<std::size_t>(8 + i)] = static_cast<unsigned char>(data4[i]);
    }
    return bytes;
}

struct IdentifierCase {
    const char* name;
    const GUID* constant;
    const char* documented;
};

class IdentifierTest : public testing::TestWithParam<IdentifierCase> {};

TEST_P(IdentifierTest, HasTheDocumentedBytes)
{
    static_assert(sizeof(GUID) == 16, "a GUID is sixteen bytes");
    const Bytes expected = InMemory(GetParam().documented);
    Bytes actual;
    std::memcpy(actual.data(), GetParam().constant, actual.size());
    EXPECT_EQ(actual, expected);
}

INSTANTIATE_TEST_SUITE_P(
    PlugIn, IdentifierTest,
    testing::Values(
        IdentifierCase{"ControlInterface", &IID_ICaptureCardControl, "{EC67FA27-4176-4659-ADCF-944D0941667F}"},
        IdentifierCase{"EncoderInterface", &IID_ICaptureCardEncoder, "{A41D0CDA-FE6D-46B7-BBF9-3FF677CDABB7}"},
        IdentifierCase{"Mpeg4Subtype", &MEDIASUBTYPE_MP4S, "{5334504D-0000-0010-8000-00AA00389B71}"},
        IdentifierCase{"Rgb32Subtype", &MEDIASUBTYPE_RGB32, "{E436EB7E-524F-11CE-9F53-0020AF0BA770}"}),
    [](const testing::TestParamInfo<IdentifierCase>& info) { return info.param.name; });

} // namespace
