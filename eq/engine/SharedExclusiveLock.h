#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace bdx
{
/** Reader-writer lock whose exclusive side can be attempted without waiting and never allocates.

    The equaliser stages use it the other way round from a usual read-write lock: configuration takes
    the shared side, the audio thread attempts the exclusive side and skips its work when that fails.
    Exclusive waiters retry in rounds of up to 100 ms on an event signalled whenever a holder leaves.
    Not re-entrant: a thread holding one side must not enter the other. */
class SharedExclusiveLock
{
public:
    SharedExclusiveLock() = default;

    /** Waits while the exclusive side is held. */
    void enterShared() noexcept;
    void exitShared() noexcept;

    /** [audio thread] Never waits, never allocates, never takes a blocking lock. */
    bool tryEnterExclusive() noexcept;
    /** Attempts; while that fails, waits up to 100 ms for a holder to leave and attempts again. */
    void enterExclusive() noexcept;
    void exitExclusive() noexcept;

    class ScopedShared
    {
    public:
        explicit ScopedShared (SharedExclusiveLock& l) noexcept
            : lock (l) { lock.enterShared(); }
        ~ScopedShared() noexcept { lock.exitShared(); }

    private:
        SharedExclusiveLock& lock;
        JUCE_DECLARE_NON_COPYABLE (ScopedShared)
    };

    class ScopedExclusive
    {
    public:
        explicit ScopedExclusive (SharedExclusiveLock& l) noexcept
            : lock (l) { lock.enterExclusive(); }
        ~ScopedExclusive() noexcept { lock.exitExclusive(); }

    private:
        SharedExclusiveLock& lock;
        JUCE_DECLARE_NON_COPYABLE (ScopedExclusive)
    };

    class ScopedTryExclusive
    {
    public:
        explicit ScopedTryExclusive (SharedExclusiveLock& l) noexcept
            : lock (l), locked (lock.tryEnterExclusive()) {}
        ~ScopedTryExclusive() noexcept
        {
            if (locked)
                lock.exitExclusive();
        }
        bool isLocked() const noexcept { return locked; }

    private:
        SharedExclusiveLock& lock;
        const bool locked;
        JUCE_DECLARE_NON_COPYABLE (ScopedTryExclusive)
    };

private:
    bool tryEnterShared() noexcept;
    /** Waits until a holder leaves or the time-out passes; either may happen spuriously. */
    template <typename Predicate>
    void waitForExit (int timeoutMs, Predicate canEnter) noexcept;
    void signalExit() noexcept;

    static constexpr int exclusiveHeld = -1;

    std::atomic<int> state { 0 }; // shared holder count, or exclusiveHeld
    std::atomic<int> numWaiting { 0 };
    std::mutex waitMutex;
    std::condition_variable exited;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedExclusiveLock)
};
} // namespace bdx
