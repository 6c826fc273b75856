// What the probe shows without applying anything: the devices a host could
// find, a capture pin's formats, and the versions of the probe and the
// plug-in. Each writes its text or JSON document to out.
#pragma once

#include "ProbeOptions.h"

#include <ostream>

// Every device a host could find, one a line; natively, the simulated cards;
// with their capture pins' formats where asked. What a listed card does not
// take up of its settings goes to err as notes.
void ListAll(const ProbeOptions& options, std::ostream& out, std::ostream& err);

// The formats of one device's capture pin and its picture controls, after
// the --control settings: the device named, or the in-process simulated
// card of the kind.
void ListFormats(const ProbeOptions& options, std::ostream& out);
// The device's property pages in the platform's property frame, as capture
// programs open them, until the user closes it; then what changed in the
// capture pin's format and the controls.
void ShowProperties(const ProbeOptions& options, std::ostream& out);

// The probe's version, and the plug-in's where one is found: the one given,
// or the first in the places the probe looks, which it names when none is
// there.
void PrintVersion(const ProbeOptions& options, std::ostream& out);
