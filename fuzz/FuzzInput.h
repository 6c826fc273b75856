#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Ends the run on a broken promise, so that the fuzzer keeps the input.
#define FUZZ_CHECK(condition, what)                                                                                    \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "fuzz check failed: %s (%s)\n", #condition, std::string(what).c_str());               \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

// Reads values off the fuzzer's bytes; past the end every value is zero.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return size_ == 0; }

    std::uint8_t Byte()
    {
        if (size_ == 0) {
            return 0;
        }
        --size_;
        return *data_++;
    }
    bool Bit() { return (Byte() & 1) != 0; }
    std::size_t Below(std::size_t bound) { return bound == 0 ? 0 : Byte() % bound; }

    template <class T>
    T Raw()
    {
        unsigned char bytes[sizeof(T)] = {};
        for (auto& b : bytes) {
            b = Byte();
        }
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

    // A small code most of the time, and any 32-bit value now and then.
    int Code()
    {
        const std::uint8_t choice = Byte();
        return choice < 200 ? static_cast<int>(choice % 6) - 1 : Raw<int>();
    }

    std::string Text(std::size_t longest)
    {
        std::string text(Below(longest + 1), '\0');
        for (char& c : text) {
            c = static_cast<char>(Byte());
        }
        return text;
    }

    // Everything that is left.
    std::string Rest()
    {
        std::string text(reinterpret_cast<const char*>(data_), size_);
        data_ += size_;
        size_ = 0;
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};
