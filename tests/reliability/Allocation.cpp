#include "tests/reliability/Allocation.h"

#include <malloc.h>

#include <new>

#include "tests/support/Sanitizer.h"

// Part of the sanitizer runtime's allocator interface; not every compiler ships its header.
// Only a sanitizer build calls it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

namespace {
// The size of the array request that is to fail; 0 when none is armed. operator new[] is
// process-wide, so its switch is too.
std::size_t FailingArrayBytes = 0;
}  // namespace

namespace alloc {

void FailNextArrayOf(std::size_t bytes) {
    FailingArrayBytes = bytes;
}

bool ArrayFailurePending() {
    return FailingArrayBytes != 0;
}

std::size_t InUse() {
    if constexpr (AddressSanitizerBuild) {
        return __sanitizer_get_current_allocated_bytes();
    } else {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    }
}

bool SanitizerBuild() {
    return AddressSanitizerBuild;
}

}  // namespace alloc

// Array requests go to the scalar operators, so that a sanitizer sees new and delete paired
// as it expects; only the armed size fails.
void* operator new[](std::size_t bytes) {
    if (FailingArrayBytes != 0 && bytes == FailingArrayBytes) {
        FailingArrayBytes = 0;
        throw std::bad_alloc();
    }
    return ::operator new(bytes);
}

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return ::operator new[](bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete[](void* p) noexcept {
    ::operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    ::operator delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    ::operator delete(p);
}
