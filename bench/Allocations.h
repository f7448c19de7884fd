#pragma once

// Heap allocations of the whole process since it started: every malloc, calloc and realloc,
// and so every operator new, whoever calls it (pixman and FreeType included). Counted by
// taking the C library's allocator functions' place; a build with AddressSanitizer keeps
// the sanitizer's allocator and counts nothing.
long HeapAllocations();
bool CountsAllocations();
