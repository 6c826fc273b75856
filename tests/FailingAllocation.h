#pragma once

#include <cstddef>

// Makes the next allocation of exactly this many bytes made through the
// program's operator new throw std::bad_alloc, once; allocations of other
// sizes go through. The program's operator new is replaced for that.
void FailNextAllocationOf(std::size_t size);
