/*
 * Natively no format is known, and asking for the pages throws.
 */
#include "DevicePages.h"

#include "ProbeError.h"

std::optional<std::string> PinFormatText(const ListedDevice&) { return std::nullopt; }

void OpenPages(const ListedDevice&) { throw ProbeError("--properties: this build has no window to show"); }
