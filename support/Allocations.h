#pragma once

#include <cstddef>

// The program's own global operator new, which the plug-in's and the host's
// allocations go through too (natively; on Windows a DLL keeps its runtime's).
// Programs that link it allocate from one thread at a time.

// Heap allocations made through operator new in this program so far.
std::size_t Allocations();

// Makes the next allocation of exactly this many bytes throw std::bad_alloc,
// once; allocations of other sizes go through.
void FailNextAllocationOf(std::size_t size);
