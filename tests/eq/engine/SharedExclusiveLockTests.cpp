/*
 * Pins the rule that shared holders may overlap while an exclusive one must be alone, first with
 * the non-blocking try on one thread, then with a second thread that has to wait.
 */
#include <eq/engine/SharedExclusiveLock.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using bdx::SharedExclusiveLock;

TEST (SharedExclusiveLock, SidesExcludeEachOther)
{
    SharedExclusiveLock lock;
    lock.enterShared();
    lock.enterShared();
    EXPECT_FALSE (lock.tryEnterExclusive());
    lock.exitShared();
    // One of the two shared entries is still open: a single exit must not let the exclusive side
    // in.
    EXPECT_FALSE (lock.tryEnterExclusive());
    lock.exitShared();

    ASSERT_TRUE (lock.tryEnterExclusive());
    EXPECT_FALSE (lock.tryEnterExclusive());
    lock.exitExclusive();
}

TEST (SharedExclusiveLock, WaitersEnterOnceTheHolderLeaves)
{
    SharedExclusiveLock lock;
    std::atomic<int> entered { 0 };

    lock.enterShared();
    std::thread exclusive ([&] {
        lock.enterExclusive();
        entered = 1;
        lock.exitExclusive();
    });
    // Gives the thread time to reach the lock. If it starts later, entered is still 0, so a slow
    // machine cannot fail the check.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (entered.load(), 0);
    lock.exitShared();
    exclusive.join();
    EXPECT_EQ (entered.load(), 1);

    ASSERT_TRUE (lock.tryEnterExclusive());
    std::thread shared ([&] {
        lock.enterShared();
        entered = 2;
        lock.exitShared();
    });
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (entered.load(), 1);
    lock.exitExclusive();
    shared.join();
    EXPECT_EQ (entered.load(), 2);
}
