#pragma once
// Allocation, copy and fill routines of the core modules.
//
// The counting forms (`_dbg` suffix) take the caller's source file and line,
// keep the bytes in use and their peak (block sizes as the allocator reports
// them), and report a failed allocation or a null release on the debug
// channel. A block from `_wrap_malloc_dbg` goes back through
// `_wrap_free_dbg`. The counters are unlocked: main thread only.

#include <cstddef>
#include <cstdint>

void* _wrap_malloc(size_t size);
void* _wrap_malloc_dbg(size_t size, const char* file, int line);
void _wrap_free(void* pointer);
void _wrap_free_dbg(void* pointer, const char* file, int line);

// There is no separate fast pool: each behaves as its plain counterpart.
void* _wrap_malloc_iwram(size_t size);
void* _wrap_malloc_iwram_dbg(size_t size, const char* file, int line);
void _wrap_free_iwram(void* pointer);
void _wrap_free_iwram_dbg(void* pointer, const char* file, int line);

void wrap_memcpy(void* destination, const void* source, size_t count);
// count is in 16-bit units (count * 2 bytes)
void wrap_memcpy16(void* destination, const void* source, size_t count);
// count is in 32-bit units (count * 4 bytes)
void wrap_memcpy32(void* destination, const void* source, size_t count);
void wrap_memclr(void* destination, size_t count);
void wrap_memset(void* destination, int value, size_t count);

// Hands "memory usage: %d (peak: %d)\n" to the debug channel.
void wrap_showusage(void);

// Read-only views of the counters, for tests and tools (the debug channel
// that wrap_showusage writes to is silent).
uint32_t wrap_meminuse(void);
uint32_t wrap_mempeak(void);
