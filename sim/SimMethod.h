// The driver calls a simulated card can be told to answer differently, and the
// interfaces it can withhold: what the probe's options name, without the
// card's COM machinery.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// Each driver method once, in one list: the enumerators and their names come
// from it.
#define TAMA_SIM_METHODS(X)                                                                                            \
    X(QueryInterface)                                                                                                  \
    X(SetRate)                                                                                                         \
    X(GetRate)                                                                                                         \
    X(SetFrameSize)                                                                                                    \
    X(SetParam1)                                                                                                       \
    X(GetParam1)                                                                                                       \
    X(SetParam2)                                                                                                       \
    X(GetParam2)                                                                                                       \
    X(SetParam3)                                                                                                       \
    X(GetParam3)                                                                                                       \
    X(SetStandard)                                                                                                     \
    X(SetFullSizeRatio)                                                                                                \
    X(ApplyFormat)                                                                                                     \
    X(SetSubtype)                                                                                                      \
    X(GetStatus)                                                                                                       \
    X(SetQuality)                                                                                                      \
    X(SetEncoding)                                                                                                     \
    X(SetGopSize)

enum class SimMethod {
#define TAMA_SIM_ENUMERATOR(name) name,
    TAMA_SIM_METHODS(TAMA_SIM_ENUMERATOR)
#undef TAMA_SIM_ENUMERATOR
};

#define TAMA_SIM_COUNT(name) +1
inline constexpr std::size_t kSimMethodCount = 0 TAMA_SIM_METHODS(TAMA_SIM_COUNT);
#undef TAMA_SIM_COUNT

const char* SimMethodName(SimMethod method);
// Matched without regard to case, as people type them.
std::optional<SimMethod> SimMethodNamed(std::string_view name);

// Whether two names are the same but for the case of their ASCII letters.
inline bool SimSameName(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The card interfaces a simulated card's filter can be made to withhold.
enum class SimInterface { Control, Encoder };
