#include "SharedExclusiveLock.h"

#include <chrono>
#include <thread>

namespace bdx
{
namespace
{
// Shared holders are configuration; the exclusive holds they wait for last one audio block or a
// coefficient copy, so they spin briefly and then wait in short rounds.
constexpr int sharedSpins = 64;
constexpr int sharedWaitMs = 1;
constexpr int exclusiveWaitMs = 100;
} // namespace

bool SharedExclusiveLock::tryEnterShared() noexcept
{
    auto s = state.load (std::memory_order_relaxed);
    while (s >= 0)
        if (state.compare_exchange_weak (s, s + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;
    return false;
}

void SharedExclusiveLock::enterShared() noexcept
{
    for (int i = 0; i < sharedSpins; ++i)
    {
        if (tryEnterShared())
            return;
        std::this_thread::yield();
    }

    while (! tryEnterShared())
        waitForExit (sharedWaitMs, [this] { return state.load() >= 0; });
}

void SharedExclusiveLock::exitShared() noexcept
{
    const auto previous = state.fetch_sub (1, std::memory_order_release);
    jassert (previous > 0);
    if (previous == 1)
        signalExit();
}

bool SharedExclusiveLock::tryEnterExclusive() noexcept
{
    auto expected = 0;
    return state.compare_exchange_strong (expected, exclusiveHeld, std::memory_order_acquire, std::memory_order_relaxed);
}

void SharedExclusiveLock::enterExclusive() noexcept
{
    while (! tryEnterExclusive())
        waitForExit (exclusiveWaitMs, [this] { return state.load() == 0; });
}

void SharedExclusiveLock::exitExclusive() noexcept
{
    jassert (state.load() == exclusiveHeld);
    state.store (0, std::memory_order_release);
    signalExit();
}

template <typename Predicate>
void SharedExclusiveLock::waitForExit (int timeoutMs, Predicate canEnter) noexcept
{
    std::unique_lock<std::mutex> guard (waitMutex);
    numWaiting.fetch_add (1);
    if (! canEnter())
        exited.wait_for (guard, std::chrono::milliseconds (timeoutMs));
    numWaiting.fetch_sub (1);
}

void SharedExclusiveLock::signalExit() noexcept
{
    if (numWaiting.load() == 0)
        return;

    // A leaving holder may be the audio thread, so it never waits for the mutex. When a waiter holds
    // it, that waiter is between its check and its wait and may miss this signal: its time-out
    // bounds the delay.
    if (waitMutex.try_lock())
    {
        exited.notify_all();
        waitMutex.unlock();
    }
    else
    {
        exited.notify_all();
    }
}
} // namespace bdx
