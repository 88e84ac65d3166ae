// The most heap the calling thread holds at once, counted through operator new: a
// counting allocator for the benchmarks that measure memory. It replaces the global
// operator new and delete, so a program includes it in exactly one source file. Only the
// measuring thread counts: what server threads allocate is not the client's.
#pragma once

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace bench::heap {

inline thread_local bool counting = false;
inline thread_local long long held = 0;
inline thread_local long long peak = 0;

inline void* counted_alloc(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    if (counting) {
        held += static_cast<long long>(malloc_usable_size(block));
        peak = std::max(peak, held);
    }
    return block;
}

inline void counted_free(void* block) noexcept {
    if (counting && block != nullptr) {
        held -= static_cast<long long>(malloc_usable_size(block));
    }
    std::free(block);
}

// Runs `work` on this thread and returns the most it held at once, in bytes.
template <typename Work>
long long peak_of(Work&& work) {
    held = 0;
    peak = 0;
    counting = true;
    work();
    counting = false;
    return peak;
}

}  // namespace bench::heap

void* operator new(std::size_t size) {
    return bench::heap::counted_alloc(size);
}
void* operator new[](std::size_t size) {
    return bench::heap::counted_alloc(size);
}
void operator delete(void* block) noexcept {
    bench::heap::counted_free(block);
}
void operator delete[](void* block) noexcept {
    bench::heap::counted_free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    bench::heap::counted_free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    bench::heap::counted_free(block);
}
