#pragma once

#include <juce_core/juce_core.h>

#include <cfenv>

namespace bdx
{
/** Longest time a thread that asks an analyser worker to stop waits for it. */
constexpr int workerStopTimeoutMs = 1000;

/** Asks a worker to exit, wakes it and waits at most timeoutMs for it; returns whether it has exited. Unlike
    juce::Thread::stopThread it never kills a worker that is late: that worker still sees the exit request and
    ends by itself. */
inline bool stopWorker (juce::Thread& worker, int timeoutMs = workerStopTimeoutMs)
{
    if (! worker.isThreadRunning())
        return true;

    worker.signalThreadShouldExit();
    worker.notify();
    return worker.waitForThreadToExit (timeoutMs);
}

/** Starts a worker unless it runs; a worker still winding down from an earlier stop is given timeoutMs to finish
    first. Returns whether the worker now runs and has not been asked to exit. */
inline bool startWorker (juce::Thread& worker, juce::Thread::Priority priority, int timeoutMs = workerStopTimeoutMs)
{
    if (worker.isThreadRunning() && worker.threadShouldExit())
        worker.waitForThreadToExit (timeoutMs);

    if (worker.isThreadRunning())
        return ! worker.threadShouldExit();

    return worker.startThread (priority);
}

/** A worker's first step: it takes the default floating-point environment (no traps, rounding to nearest) in
    place of the one it inherited from the thread that started it. That may be a host's thread with traps on,
    and a trap on a worker, say at the logarithm of a silent block, would end the host's whole process. */
inline void useDefaultFloatingPointEnvironment() noexcept
{
    std::fesetenv (FE_DFL_ENV);
}

/** For destructors: stops the worker within the usual bound and, should it still be busy, waits until it is gone,
    because its members are about to be freed. */
inline void stopWorkerBeforeDestruction (juce::Thread& worker)
{
    if (! stopWorker (worker))
        worker.waitForThreadToExit (-1);
}
} // namespace bdx
