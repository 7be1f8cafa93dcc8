// Allocation, copy and fill routines on top of the C runtime.

#include "core/coremem/coremem.h"

#include <cstdlib>
#include <cstring>

#include "core/debug/coredebug.h"
#include "platform/platform_sys.h"

// ---------------------------------------------------------------- module state

// Bytes held through the counting routines and their peak, as block sizes
// reported by the allocator (not the sizes asked for). Main thread only.
static uint32_t g_mem_in_use = 0;
// Only ever raised, in _wrap_malloc_dbg; releases leave it as it is.
static uint32_t g_mem_in_use_peak = 0;

// ---------------------------------------------------------------- internal functions

static uint32_t blocksize(void* pointer)
{
    return (uint32_t)platform_blocksize(pointer);
}

// ---------------------------------------------------------------- public functions

void* _wrap_malloc(size_t size)
{
    return std::malloc(size);
}

void* _wrap_malloc_dbg(size_t size, const char* file, int line)
{
    void* block = _wrap_malloc(size);
    // A failed request returns before the counters are touched, so only blocks really handed out
    // are counted.
    if (block == nullptr) {
        _dbg_printf("%s(%d): wrap_malloc(%d) failed!\n", file, line, (int)size);
        return nullptr;
    }
    // Adds the block's reported size, the same measure _wrap_free_dbg subtracts, so the pair
    // cancels out: if 10 bytes are asked for and the allocator reports 24, 24 is added here and 24
    // taken off later.
    g_mem_in_use += blocksize(block);
    if (g_mem_in_use > g_mem_in_use_peak)
        g_mem_in_use_peak = g_mem_in_use;
    return block;
}

void _wrap_free(void* pointer)
{
    std::free(pointer);
}

void _wrap_free_dbg(void* pointer, const char* file, int line)
{
    if (pointer == nullptr) {
        _dbg_printf("%s(%d): wrap_free() tried to free a NULL pointer!\n", file, line);
        return;
    }
    // The size has to be read while the block is still allocated, so this comes before the free.
    // The counter is unsigned: subtracting a block that was never counted could wrap it to a huge
    // value.
    g_mem_in_use -= blocksize(pointer);
    _wrap_free(pointer);
}

void* _wrap_malloc_iwram(size_t size)
{
    return _wrap_malloc(size);
}

void* _wrap_malloc_iwram_dbg(size_t size, const char* file, int line)
{
    // Shares the counters with the plain form, so usage and peak cover both.
    return _wrap_malloc_dbg(size, file, line);
}

void _wrap_free_iwram(void* pointer)
{
    _wrap_free(pointer);
}

void _wrap_free_iwram_dbg(void* pointer, const char* file, int line)
{
    _wrap_free_dbg(pointer, file, line);
}

void wrap_memcpy(void* destination, const void* source, size_t count)
{
    // memcpy requires valid pointers even for zero bytes; the guard lets callers pass null with a
    // count of 0. The regions must not overlap.
    if (count > 0)
        std::memcpy(destination, source, count);
}

void wrap_memcpy16(void* destination, const void* source, size_t count)
{
    wrap_memcpy(destination, source, count * 2);
}

void wrap_memcpy32(void* destination, const void* source, size_t count)
{
    wrap_memcpy(destination, source, count * 4);
}

void wrap_memclr(void* destination, size_t count)
{
    wrap_memset(destination, 0, count);
}

void wrap_memset(void* destination, int value, size_t count)
{
    // Same zero-count guard as wrap_memcpy. memset stores only the low byte of value, so 0x1FF
    // fills with 0xFF.
    if (count > 0)
        std::memset(destination, value, count);
}

void wrap_showusage(void)
{
    _dbg_printf("memory usage: %d (peak: %d)\n", (int)g_mem_in_use, (int)g_mem_in_use_peak);
}

uint32_t wrap_meminuse(void)
{
    return g_mem_in_use;
}

uint32_t wrap_mempeak(void)
{
    return g_mem_in_use_peak;
}
