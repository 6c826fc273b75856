/*
 * Replaces the program's allocation operators with malloc and free so that one chosen size can be
 * made to fail. FailNextAllocationOf stores the size in an atomic; the operator new that matches
 * it swaps it back to zero and throws, so one allocation fails even among several threads.
 */
#include "FailingAllocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// 0 when nothing is to fail.
std::atomic<std::size_t> failing{0};

} // namespace

void FailNextAllocationOf(std::size_t size) { failing = size; }

void* operator new(std::size_t size)
{
    std::size_t expected = size;
    if (size != 0 && failing.compare_exchange_strong(expected, 0)) {
        throw std::bad_alloc();
    }
    // malloc may answer null for zero bytes, which would look like exhausted memory, so one byte
    // is asked for.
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
