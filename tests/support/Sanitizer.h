#pragma once

// SORVEL_ASAN is 1 in a build with AddressSanitizer (GCC says so with __SANITIZE_ADDRESS__,
// Clang through __has_feature), else 0. Code that must not even be compiled under the
// sanitizer (an allocator of its own) tests the macro; other code the constant.
#if defined(__SANITIZE_ADDRESS__)
#define SORVEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORVEL_ASAN 1
#endif
#endif
#if !defined(SORVEL_ASAN)
#define SORVEL_ASAN 0
#endif

inline constexpr bool AddressSanitizerBuild = SORVEL_ASAN == 1;
