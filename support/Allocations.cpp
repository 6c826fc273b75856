/*
 * Replaces global new and delete with malloc and free, so plain and array requests alike pass one
 * counter and one armed failure.
 */
#include "Allocations.h"

#include <cstdlib>
#include <new>

namespace {

std::size_t allocations = 0;
// 0 when nothing is to fail.
std::size_t failing = 0;

} // namespace

std::size_t Allocations() { return allocations; }

void FailNextAllocationOf(std::size_t size) { failing = size; }

void* operator new(std::size_t size)
{
    if (size != 0 && size == failing) {
        // Disarmed before the throw, so a retry of the same size goes through; the refused request
        // is not counted.
        failing = 0;
        throw std::bad_alloc();
    }
    ++allocations;
    // malloc(0) may return null, which would read as exhaustion, so a zero size asks for one byte.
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
