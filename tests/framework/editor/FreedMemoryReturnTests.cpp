#include "framework/editor/FreedMemoryReturn.h"
#include <support/ResidentMemory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using orvix::test::residentMiB;

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool usesTheSystemAllocator = false;
#else
constexpr bool usesTheSystemAllocator = true;
#endif
} // namespace

// As an editor's OpenGL thread does: a thread fills 32 MiB in blocks below the allocator's size for blocks
// of their own, frees most of them (a few stay, so the arena cannot simply shrink from its end) and ends.
TEST (FreedMemoryReturn, GivesBackWhatAnEndedThreadFreedInTheMiddleOfItsArena)
{
    if (! usesTheSystemAllocator)
        GTEST_SKIP() << "the sanitizer's allocator keeps freed memory of its own";

    constexpr size_t blockSize = 64 * 1024;
    constexpr int numBlocks = 512;
    std::vector<char*> kept;
    std::thread ([&] {
        std::vector<char*> blocks;
        for (int i = 0; i < numBlocks; ++i)
        {
            blocks.push_back (new char[blockSize]);
            std::memset (blocks.back(), 1, blockSize);
        }
        for (int i = 0; i < numBlocks; ++i)
        {
            if (i % 32 == 31)
                kept.push_back (blocks[(size_t) i]);
            else
                delete[] blocks[(size_t) i];
        }
    }).join();

    const auto before = residentMiB();
    cmn::returnFreedMemorySoon();
    // Not at once: an editor asks as it closes, and it (or the host) is still freeing and allocating then.
    const auto atOnce = residentMiB();
    cmn::waitForFreedMemoryReturned();
    const auto after = residentMiB();

    for (auto* block : kept)
        delete[] block;
    EXPECT_LT (before - atOnce, 20.0) << before << " MiB resident before, " << atOnce << " right after asking";
    EXPECT_GT (before - after, 20.0) << before << " MiB resident before, " << after << " after";
}

TEST (FreedMemoryReturn, ReturnsAskedForAtOnceAllEnd)
{
    std::vector<std::thread> askers;
    for (int i = 0; i < 4; ++i)
        askers.emplace_back ([] {
            for (int j = 0; j < 50; ++j)
                cmn::returnFreedMemorySoon();
        });
    for (auto& asker : askers)
        asker.join();
    cmn::waitForFreedMemoryReturned(); // returns: the last one asked for has run
}
