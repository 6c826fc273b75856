#include "Mpeg4Sample.h"

#include <cstdint>

namespace {

// The bits of a header after its start code, read first to last; past the
// end they read 0, and the reader says so.
class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::uint32_t Read(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            const std::size_t byte = at_ / 8;
            const unsigned bit = byte < size_ ? (data_[byte] >> (7 - at_ % 8)) & 1u : 0u;
            value = value << 1 | bit;
            ++at_;
        }
        return value;
    }
    bool Past() const { return at_ > size_ * 8; }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A video object layer's size, from the header after its start code, as
// ISO/IEC 14496-2 lays it out up to video_object_layer_height.
std::optional<std::pair<int, int>> LayerSize(const unsigned char* data, std::size_t size)
{
    BitReader bits(data, size);
    bits.Read(1);            // random_accessible_vol
    bits.Read(8);            // video_object_type_indication
    if (bits.Read(1) != 0) { // is_object_layer_identifier
        bits.Read(4 + 3);    // video_object_layer_verid, _priority
    }
    if (bits.Read(4) == 15) { // aspect_ratio_info: extended
        bits.Read(8 + 8);
    }
    if (bits.Read(1) != 0) { // vol_control_parameters
        bits.Read(2 + 1);    // chroma_format, low_delay
        if (bits.Read(1) != 0) {
            bits.Read(79); // vbv_parameters
        }
    }
    const std::uint32_t shape = bits.Read(2);
    bits.Read(1);
    std::uint32_t resolution = bits.Read(16);
    bits.Read(1);
    if (bits.Read(1) != 0) { // fixed_vop_rate
        int timeBits = 1;
        while ((1u << timeBits) < resolution) {
            ++timeBits;
        }
        bits.Read(timeBits);
    }
    if (shape != 0) { // not rectangular: no size
        return std::nullopt;
    }
    bits.Read(1);
    const auto width = static_cast<int>(bits.Read(13));
    bits.Read(1);
    const auto height = static_cast<int>(bits.Read(13));
    if (bits.Past()) {
        return std::nullopt;
    }
    return std::make_pair(width, height);
}

} // namespace

Mpeg4Sample Mpeg4Sample::Read(const unsigned char* data, std::size_t size)
{
    Mpeg4Sample sample;
    for (std::size_t i = 0; i + 4 <= size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) {
            continue;
        }
        const unsigned char code = data[i + 3];
        const unsigned char* after = data + i + 4;
        const std::size_t left = size - i - 4;
        if (code >= 0x20 && code <= 0x2F && !sample.layerSize) {
            sample.layerSize = LayerSize(after, left);
        } else if (code == 0xB6 && left > 0) {
            static constexpr char kTypes[] = {'I', 'P', 'B', 'S'};
            sample.vop = kTypes[after[0] >> 6];
            return sample;
        }
        i += 3;
    }
    return sample;
}
