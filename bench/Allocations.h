#pragma once

#include <cstddef>

// Heap allocations made through operator new in this program so far, the
// plug-in's and the host's included: the program replaces the global operator.
std::size_t Allocations();
