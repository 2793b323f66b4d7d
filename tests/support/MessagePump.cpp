#include "MessagePump.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace orvix::test
{
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

void pumpFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    for (auto now = juce::Time::getMillisecondCounterHiRes(); now < end; now = juce::Time::getMillisecondCounterHiRes())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (juce::jmax (1, (int) (end - now)));
}

bool pumpPostedCalls (int depth, int timeoutMs)
{
    // The queue runs its calls in the order they were posted: once a marker posted now has run, so has
    // every call posted before it.
    for (int round = 0; round < depth; ++round)
    {
        // Shared, so that a marker that runs after a time-out writes into live memory.
        auto done = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        if (! pumpUntil ([done] { return done->load(); }, timeoutMs))
            return false;
    }
    return true;
}

bool pumpPastTimers (int delayMs, int timeoutMs)
{
    auto fired = std::make_shared<std::atomic<bool>> (false);
    juce::Timer::callAfterDelay (delayMs, [fired] { *fired = true; });
    // A call the last of those timers posted is run once a call posted after it has run.
    return pumpUntil ([fired] { return fired->load(); }, timeoutMs) && pumpPostedCalls (2, timeoutMs);
}
} // namespace orvix::test
