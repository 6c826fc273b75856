/*
 * Replaces the global operator new and delete with malloc and free and counts requests, so that a
 * caller can subtract two readings taken around the work it measures.
 */
#include "Allocations.h"

#include <cstdlib>
#include <new>

namespace {

std::size_t allocations = 0;

} // namespace

std::size_t Allocations() { return allocations; }

void* operator new(std::size_t size)
{
    // Counted before the attempt, so a request that ends in bad_alloc counts too.
    ++allocations;
    // malloc(0) may return null, which would look like exhaustion here.
    if (void* memory = std::malloc(size ? size : 1)) {
        return memory;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
