#pragma once

#include <cstddef>

// The test binary's view of the heap.
//
// The binary replaces the global array operator new[] (and the matching deletes) with one
// that passes every request on to the scalar operator new, except that it can be armed to
// fail one request of an exact size with std::bad_alloc. Unarmed it changes nothing.
namespace alloc {

// The next operator new[] request of exactly `bytes` bytes throws std::bad_alloc; 0 disarms.
void FailNextArrayOf(std::size_t bytes);
// True while an armed failure has not fired yet.
bool ArrayFailurePending();

// Bytes of heap the process holds now: malloc's in-use total, or the sanitizer allocator's
// when the binary is built with AddressSanitizer (which keeps malloc's statistics empty).
std::size_t InUse();

// True in a build with AddressSanitizer.
bool SanitizerBuild();

}  // namespace alloc
