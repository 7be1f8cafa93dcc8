/*
 * Checks the counted allocation calls, the copy and fill helpers, and that the debug channel stays
 * silent. The in-use and peak counters are shared by the whole program and are not reset here, so
 * the tests compare with a value read beforehand instead of with zero. The _dbg forms move those
 * counters, while the plain forms leave them alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/coremem/coremem.h"
#include "core/debug/coredebug.h"

namespace {

TEST(CoreMem, CountedBlockComesAndGoesAndPeakStays)
{
    uint32_t before = wrap_meminuse();
    void* a = _wrap_malloc_dbg(1000, __FILE__, __LINE__);
    ASSERT_NE(a, nullptr);
    uint32_t withA = wrap_meminuse();
    // The block's size as the allocator reports it, at least what was asked.
    EXPECT_GE(withA - before, 1000u);
    void* b = _wrap_malloc_iwram_dbg(5000, __FILE__, __LINE__);
    ASSERT_NE(b, nullptr);
    uint32_t withBoth = wrap_meminuse();
    EXPECT_GE(withBoth - withA, 5000u);
    EXPECT_GE(wrap_mempeak(), withBoth);

    // The releases are crossed on purpose: b came from the iwram form and goes back through the
    // ordinary one, and a the other way round. Either counted release must take off exactly what
    // the allocation added.
    _wrap_free_dbg(b, __FILE__, __LINE__);
    EXPECT_EQ(wrap_meminuse(), withA);
    _wrap_free_iwram_dbg(a, __FILE__, __LINE__);
    EXPECT_EQ(wrap_meminuse(), before);
    EXPECT_GE(wrap_mempeak(), withBoth);
}

TEST(CoreMem, NullReleaseAndFailedAllocationLeaveCountersAlone)
{
    // A live block keeps the in-use count above zero while the null release and the failed request
    // are tried.
    void* keep = _wrap_malloc_dbg(64, __FILE__, __LINE__);
    ASSERT_NE(keep, nullptr);
    uint32_t inUse = wrap_meminuse();
    uint32_t peak = wrap_mempeak();
    _wrap_free_dbg(nullptr, __FILE__, __LINE__);
    EXPECT_EQ(wrap_meminuse(), inUse);
    EXPECT_EQ(wrap_mempeak(), peak);

    // No allocator can meet a request for half the address range. The peak must not move either,
    // so a size may be counted only once the allocation has succeeded.
    EXPECT_EQ(_wrap_malloc_dbg(SIZE_MAX / 2, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(wrap_meminuse(), inUse);
    EXPECT_EQ(wrap_mempeak(), peak);
    _wrap_free_dbg(keep, __FILE__, __LINE__);
}

TEST(CoreMem, PlainFormsAreNotCounted)
{
    uint32_t before = wrap_meminuse();
    void* a = _wrap_malloc(256);
    void* b = _wrap_malloc_iwram(256);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(wrap_meminuse(), before);
    // Plain blocks go back through the plain releases, so the counters see neither end of their
    // life.
    _wrap_free(a);
    _wrap_free_iwram(b);
    EXPECT_EQ(wrap_meminuse(), before);
}

TEST(CoreMem, CopiesAndFillsTouchExactlyTheirBytes)
{
    // touched is in bytes, while the helpers count in units of their own: 3 units are 6 bytes for
    // wrap_memcpy16 and 12 for wrap_memcpy32.
    struct Case {
        const char* what;
        size_t touched;
        void (*op)(unsigned char* dst, const unsigned char* src);
    };
    const Case cases[] = {
        {"memcpy 5", 5, [](unsigned char* d, const unsigned char* s) { wrap_memcpy(d, s, 5); }},
        {"memcpy16 3", 6, [](unsigned char* d, const unsigned char* s) { wrap_memcpy16(d, s, 3); }},
        {"memcpy32 3", 12, [](unsigned char* d, const unsigned char* s) { wrap_memcpy32(d, s, 3); }},
        {"memcpy 0", 0, [](unsigned char* d, const unsigned char* s) { wrap_memcpy(d, s, 0); }},
        {"memclr 7", 7, [](unsigned char* d, const unsigned char*) { wrap_memclr(d, 7); }},
        {"memset 9", 9, [](unsigned char* d, const unsigned char*) { wrap_memset(d, 0x5a, 9); }},
    };
    // The source holds 1 to 32, which never equals the 0xee that dest is filled with. A byte that
    // still reads 0xee was therefore not written, and one past the touched range that differs was
    // overrun.
    unsigned char source[32];
    for (int i = 0; i < 32; i++)
        source[i] = (unsigned char)(i + 1);
    for (const Case& c : cases) {
        unsigned char dest[32];
        std::memset(dest, 0xee, sizeof dest);
        c.op(dest, source);
        for (size_t i = 0; i < sizeof dest; i++) {
            if (i < c.touched) {
                EXPECT_NE(dest[i], 0xee) << c.what << " byte " << i;
            } else {
                EXPECT_EQ(dest[i], 0xee) << c.what << " byte " << i;
            }
        }
    }
    // The loop above only shows which bytes changed; this part checks that the values are right
    // too.
    unsigned char dest[16];
    wrap_memcpy16(dest, source, 3);
    EXPECT_EQ(std::memcmp(dest, source, 6), 0);
    wrap_memset(dest, 0x5a, 4);
    EXPECT_EQ(dest[3], 0x5a);
}

TEST(CoreDebug, ChannelWritesNothing)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    _dbg_init();
    _dbg_printf("visible? %d %s\n", 42, "text");
    // A failed condition must neither print nor end the program, as the calls after it still have
    // to run.
    _dbg_assert(0, __FILE__, __LINE__);
    error("something");
    wrap_showusage();
    _wrap_free_dbg(nullptr, __FILE__, __LINE__);
    _dbg_shutdown();
    // Pushes out text still waiting in the stdio buffer, so that it would be seen in the captured
    // output.
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
