// The driver's two card interfaces, slot by slot, in one table. From it come
// the recorder's forwarding faces, the simulated card's faces, the methods'
// names and what the tools' options may say of each method.
//
// The interfaces themselves stay laid out by hand in ICaptureCardControl.h and
// ICaptureCardEncoder.h, as the plug-in compiles them. Every face made from a
// table overrides each of its rows by name and signature and is final, so a
// row that the header lacks, or a slot of the header that the table lacks,
// does not compile; the rows' positions must count up from 3 without a gap
// (checked below), and DriverSlotsTest holds each to its place in the
// header's method table.
//
// A row is SLOT(position, method, (parameters), (arguments)), or UNUSED(position)
// for a placeholder that the plug-in never calls, named Unused<position> in the
// header. A pointer parameter is an out-value that the method writes.
#pragma once

#include "ICaptureCardControl.h"
#include "ICaptureCardEncoder.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#define TAMA_CONTROL_SLOTS(SLOT, UNUSED)                                                                               \
    UNUSED(3)                                                                                                          \
    SLOT(4, SetRate, (double framesPerSecond), (framesPerSecond))                                                      \
    SLOT(5, GetRate, (double* framesPerSecond), (framesPerSecond))                                                     \
    SLOT(6, SetFrameSize, (int mode, int width, int height), (mode, width, height))                                    \
    UNUSED(7)                                                                                                          \
    UNUSED(8)                                                                                                          \
    UNUSED(9)                                                                                                          \
    SLOT(10, SetParam2, (int value), (value))                                                                          \
    SLOT(11, GetParam2, (int* value), (value))                                                                         \
    UNUSED(12)                                                                                                         \
    SLOT(13, SetParam1, (int value), (value))                                                                          \
    SLOT(14, GetParam1, (int* value), (value))                                                                         \
    UNUSED(15)                                                                                                         \
    SLOT(16, SetParam3, (int value), (value))                                                                          \
    SLOT(17, GetParam3, (int* value), (value))                                                                         \
    UNUSED(18)                                                                                                         \
    SLOT(19, SetStandard, (int index, int reserved), (index, reserved))                                                \
    UNUSED(20)                                                                                                         \
    UNUSED(21)                                                                                                         \
    UNUSED(22)                                                                                                         \
    UNUSED(23)                                                                                                         \
    UNUSED(24)                                                                                                         \
    UNUSED(25)                                                                                                         \
    UNUSED(26)                                                                                                         \
    SLOT(27, SetFullSizeRatio, (int numerator, int denominator), (numerator, denominator))                             \
    UNUSED(28)                                                                                                         \
    UNUSED(29)                                                                                                         \
    SLOT(30, ApplyFormat, (int first, int second), (first, second))                                                    \
    UNUSED(31)                                                                                                         \
    UNUSED(32)                                                                                                         \
    SLOT(33, SetSubtype, (GUID subtype), (subtype))                                                                    \
    UNUSED(34)                                                                                                         \
    UNUSED(35)                                                                                                         \
    UNUSED(36)                                                                                                         \
    SLOT(37, GetStatus, (), ())

#define TAMA_ENCODER_SLOTS(SLOT, UNUSED)                                                                               \
    UNUSED(3)                                                                                                          \
    UNUSED(4)                                                                                                          \
    UNUSED(5)                                                                                                          \
    UNUSED(6)                                                                                                          \
    UNUSED(7)                                                                                                          \
    UNUSED(8)                                                                                                          \
    SLOT(9, SetQuality, (DWORD quality), (quality))                                                                    \
    UNUSED(10)                                                                                                         \
    SLOT(11, SetEncoding, (DWORD encoding), (encoding))                                                                \
    UNUSED(12)                                                                                                         \
    UNUSED(13)                                                                                                         \
    SLOT(14, SetGopSize, (DWORD frames), (frames))

// For a consumer that takes one kind of row only.
#define TAMA_SLOT_IGNORE(...)

// The faces of a card's filter, as calls are recorded against them.
enum class DriverInterface { Filter, Control, Encoder };

// Every call a card can be asked by name: IUnknown's, then each row of the
// tables; Unused stands for any placeholder, which its position names.
// clang-format off
enum class DriverMethod {
    QueryInterface,
    AddRef,
    Release,
#define TAMA_DRIVER_ENUMERATOR(position, name, parameters, arguments) name,
    TAMA_CONTROL_SLOTS(TAMA_DRIVER_ENUMERATOR, TAMA_SLOT_IGNORE)
    TAMA_ENCODER_SLOTS(TAMA_DRIVER_ENUMERATOR, TAMA_SLOT_IGNORE)
#undef TAMA_DRIVER_ENUMERATOR
    Unused,
};
// clang-format on

inline constexpr std::size_t kDriverMethodCount = static_cast<std::size_t>(DriverMethod::Unused) + 1;

// What is known of each method, by the enumerator.
struct DriverMethodInfo {
    const char* name;
    DriverInterface via; // Filter for IUnknown's, which every face has
    int position;        // in its interface's method table
    bool writesOut;      // it has an out-value that a card can leave unwritten
    bool settable;       // a simulated card can be told how to answer it
};

namespace driver_slots {

template <class Interface, class... Parameters>
constexpr bool WritesOut(HRESULT (STDMETHODCALLTYPE Interface::*)(Parameters...))
{
    return (std::is_pointer_v<Parameters> || ...);
}

#define TAMA_DRIVER_POSITION(position, name, parameters, arguments) position,
#define TAMA_DRIVER_UNUSED_POSITION(position) position,
inline constexpr int kControlPositions[] = {TAMA_CONTROL_SLOTS(TAMA_DRIVER_POSITION, TAMA_DRIVER_UNUSED_POSITION)};
inline constexpr int kEncoderPositions[] = {TAMA_ENCODER_SLOTS(TAMA_DRIVER_POSITION, TAMA_DRIVER_UNUSED_POSITION)};
#undef TAMA_DRIVER_UNUSED_POSITION
#undef TAMA_DRIVER_POSITION

template <std::size_t N>
constexpr bool CountsUpFromThree(const int (&positions)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        if (positions[i] != static_cast<int>(i) + 3) {
            return false;
        }
    }
    return true;
}
static_assert(CountsUpFromThree(kControlPositions), "ICaptureCardControl's rows must count up from 3 without a gap");
static_assert(CountsUpFromThree(kEncoderPositions), "ICaptureCardEncoder's rows must count up from 3 without a gap");

} // namespace driver_slots

// clang-format off
inline constexpr DriverMethodInfo kDriverMethods[kDriverMethodCount] = {
    {"QueryInterface", DriverInterface::Filter, 0, false, true},
    {"AddRef", DriverInterface::Filter, 1, false, false},
    {"Release", DriverInterface::Filter, 2, false, false},
#define TAMA_DRIVER_CONTROL_INFO(position, name, parameters, arguments)                                                \
    {#name, DriverInterface::Control, position, driver_slots::WritesOut(&ICaptureCardControl::name), true},
#define TAMA_DRIVER_ENCODER_INFO(position, name, parameters, arguments)                                                \
    {#name, DriverInterface::Encoder, position, driver_slots::WritesOut(&ICaptureCardEncoder::name), true},
    TAMA_CONTROL_SLOTS(TAMA_DRIVER_CONTROL_INFO, TAMA_SLOT_IGNORE)
    TAMA_ENCODER_SLOTS(TAMA_DRIVER_ENCODER_INFO, TAMA_SLOT_IGNORE)
#undef TAMA_DRIVER_CONTROL_INFO
#undef TAMA_DRIVER_ENCODER_INFO
    {"Unused", DriverInterface::Filter, 0, false, false},
};
// clang-format on

inline constexpr const DriverMethodInfo& Info(DriverMethod method)
{
    return kDriverMethods[static_cast<std::size_t>(method)];
}

// "filter", "control", "encoder", as the trace names the faces.
const char* DriverInterfaceName(DriverInterface via);

// A method a simulated card can be told about, by its name in any case; not
// AddRef, Release or a placeholder.
std::optional<DriverMethod> DriverMethodNamed(std::string_view name);
// Their names, in one line: "QueryInterface, SetRate, GetRate, ...".
std::string DriverMethodNames();
// Of those, the ones with an out-value: "QueryInterface, GetRate, ...".
std::string DriverOutMethodNames();

#ifdef _WIN32
// The capture filter's own methods after IUnknown's, in IBaseFilter's order:
// what a filter graph asks of a filter. SLOT(method, (parameters), (arguments)).
#define TAMA_FILTER_SLOTS(SLOT)                                                                                        \
    SLOT(GetClassID, (CLSID * id), (id))                                                                               \
    SLOT(Stop, (), ())                                                                                                 \
    SLOT(Pause, (), ())                                                                                                \
    SLOT(Run, (REFERENCE_TIME start), (start))                                                                         \
    SLOT(GetState, (DWORD timeout, FILTER_STATE * state), (timeout, state))                                            \
    SLOT(SetSyncSource, (IReferenceClock * clock), (clock))                                                            \
    SLOT(GetSyncSource, (IReferenceClock * *clock), (clock))                                                           \
    SLOT(EnumPins, (IEnumPins * *pins), (pins))                                                                        \
    SLOT(FindPin, (LPCWSTR id, IPin * *pin), (id, pin))                                                                \
    SLOT(QueryFilterInfo, (FILTER_INFO * info), (info))                                                                \
    SLOT(JoinFilterGraph, (IFilterGraph * graph, LPCWSTR name), (graph, name))                                         \
    SLOT(QueryVendorInfo, (LPWSTR * info), (info))
#endif
