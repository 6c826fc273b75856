// The picture's controls, as an analog video decoder has them and capture
// programs reach them through IAMVideoProcAmp: brightness, contrast, hue,
// saturation and sharpness, each with its range, step and default, in the
// picture's own units so that a value says what it does:
//
//   Brightness  -128 to 127, default 0: added to the luma, in 8-bit steps
//   Contrast    0 to 200, default 100: the luma above black, in per cent
//   Hue         -180 to 180, default 0: the chroma turned, in degrees
//   Saturation  0 to 200, default 100: the chroma, in per cent; 0 is grey
//   Sharpness   0 to 15, default 0: the overshoot at the bars' edges, in
//               thirtieths of the step between them
//
// All of them step by 1. The frame model applies them (SimFormat::Fill); at
// the defaults every byte is as without them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

enum class SimControl { Brightness, Contrast, Hue, Saturation, Sharpness };

struct SimControlInfo {
    SimControl control;
    long property; // the VideoProcAmpProperty that names it
    const char* name;
    long least;
    long most;
    long step;
    long byDefault;
};

inline constexpr SimControlInfo kSimControls[] = {
    {SimControl::Brightness, 0, "Brightness", -128, 127, 1, 0},
    {SimControl::Contrast, 1, "Contrast", 0, 200, 1, 100},
    {SimControl::Hue, 2, "Hue", -180, 180, 1, 0},
    {SimControl::Saturation, 3, "Saturation", 0, 200, 1, 100},
    {SimControl::Sharpness, 4, "Sharpness", 0, 15, 1, 0},
};
inline constexpr std::size_t kSimControlCount = std::size(kSimControls);

constexpr const SimControlInfo& InfoOf(SimControl control) { return kSimControls[static_cast<std::size_t>(control)]; }
// The control a VideoProcAmpProperty names, if the card has it.
const SimControlInfo* ControlOfProperty(long property);
// The control of a name, as people write it: any case.
const SimControlInfo* ControlNamed(const std::string& name);

struct SimPictureControls {
    SimPictureControls();

    long operator[](SimControl control) const { return values_[static_cast<std::size_t>(control)]; }
    // Whether the value is in the control's range; if so, it is kept.
    bool Set(SimControl control, long value);
    bool Defaults() const;

    bool operator==(const SimPictureControls& other) const { return values_ == other.values_; }
    bool operator!=(const SimPictureControls& other) const { return !(*this == other); }

private:
    std::array<long, kSimControlCount> values_;
};
