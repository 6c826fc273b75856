/*
 * Looks up the names of faces and methods in the table built from the slot rows, for options that
 * name a method and for the lists of names they may use.
 */
#include "DriverSlots.h"

#include "InputReaders.h"

namespace {

template <class Keep>
std::string NamesOf(Keep keep)
{
    std::string names;
    for (const DriverMethodInfo& info : kDriverMethods) {
        if (info.settable && keep(info)) {
            // The separator goes before each name but the first, so an empty selection gives an
            // empty string.
            names += (names.empty() ? "" : ", ") + std::string(info.name);
        }
    }
    return names;
}

} // namespace

const char* DriverInterfaceName(DriverInterface via)
{
    switch (via) {
    case DriverInterface::Control:
        return "control";
    case DriverInterface::Encoder:
        return "encoder";
    case DriverInterface::Filter:
        break;
    }
    return "filter";
}

std::optional<DriverMethod> DriverMethodNamed(std::string_view name)
{
    for (std::size_t i = 0; i < kDriverMethodCount; ++i) {
        if (kDriverMethods[i].settable && InputReaders::SameName(name, kDriverMethods[i].name)) {
            // The table is in the enumerators' order, so the index is the method.
            return static_cast<DriverMethod>(i);
        }
    }
    return std::nullopt;
}

std::string DriverMethodNames()
{
    return NamesOf([](const DriverMethodInfo&) { return true; });
}

std::string DriverOutMethodNames()
{
    return NamesOf([](const DriverMethodInfo& info) { return info.writesOut; });
}
