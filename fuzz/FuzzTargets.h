#pragma once

#include <cstddef>
#include <cstdint>

// Any bytes as a device string given to both cards.
void FuzzDeviceStrings(const std::uint8_t* data, std::size_t size);
// Any bytes as a sequence of what a host and a driver can do to the plug-in.
void FuzzSequences(const std::uint8_t* data, std::size_t size);
// Any bytes as tamaro-probe's command line, arguments split at NUL bytes.
void FuzzProbeArguments(const std::uint8_t* data, std::size_t size);
// Any bytes as a tracing device's log that --read-trace reads.
void FuzzTraceLogs(const std::uint8_t* data, std::size_t size);
