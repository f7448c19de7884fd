#include "bench/Allocations.h"

#include <atomic>
#include <cstddef>

#include "tests/support/Sanitizer.h"

// The count is process-wide by nature: it stands in for the C library's allocator, of which
// the process has one.
namespace {
std::atomic<long> Allocations{0};
}  // namespace

#if SORVEL_ASAN

long HeapAllocations() {
    return 0;
}
bool CountsAllocations() {
    return false;
}

#else

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);

void* malloc(size_t size) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void free(void* p) {
    __libc_free(p);
}
}

long HeapAllocations() {
    return Allocations.load(std::memory_order_relaxed);
}
bool CountsAllocations() {
    return true;
}

#endif
