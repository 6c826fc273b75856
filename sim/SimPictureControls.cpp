/*
 * Looks up rows of the picture controls' table by property number or by name, and keeps one value
 * for each control, which starts at its default and is replaced only by a value within its range.
 */
#include "SimPictureControls.h"

#include "InputReaders.h"

// The table in the order of SimControl, which indexes it.
static_assert([] {
    // InfoOf and values_ both index by the enumerator's number, so a misplaced row would give a
    // control another's range.
    for (std::size_t i = 0; i < kSimControlCount; ++i) {
        if (static_cast<std::size_t>(kSimControls[i].control) != i) {
            return false;
        }
    }
    return true;
}());

const SimControlInfo* ControlOfProperty(long property)
{
    for (const SimControlInfo& info : kSimControls) {
        if (info.property == property) {
            return &info;
        }
    }
    return nullptr;
}

const SimControlInfo* ControlNamed(const std::string& name)
{
    for (const SimControlInfo& info : kSimControls) {
        if (InputReaders::SameName(name, info.name)) {
            return &info;
        }
    }
    return nullptr;
}

SimPictureControls::SimPictureControls()
{
    for (const SimControlInfo& info : kSimControls) {
        values_[static_cast<std::size_t>(info.control)] = info.byDefault;
    }
}

bool SimPictureControls::Set(SimControl control, long value)
{
    const SimControlInfo& info = InfoOf(control);
    // Both ends are allowed: Brightness takes -128 and 127, while 128 returns false and leaves the
    // old value.
    if (value < info.least || value > info.most) {
        return false;
    }
    values_[static_cast<std::size_t>(control)] = value;
    return true;
}

bool SimPictureControls::Defaults() const { return *this == SimPictureControls(); }
