/*
 * Compares the spectra of two signals on a worker thread and keeps a decaying score per frequency
 * region for the views. The audio thread calls pushSide before pushMain, because pushMain is the
 * one that wakes the worker once both channels hold a full frame. The worker then analyses both,
 * folds the two display arrays into conflictValues under lock and raises hasNewValues; a view
 * fetches the result with copyConflictValues. Code that changes on has to call updateRunState
 * afterwards, whereas setActive does so itself.
 */
#include "ConflictAnalyzer.h"

#include "WorkerThreadControl.h"

#include <numeric>

namespace bdx
{
namespace
{
constexpr float conflictDecay = 0.98f;
constexpr float topDb = 0.001f;
constexpr int valuesPerRegion = AnalyzerChannel::numDisplayValues / 100;
} // namespace

template <typename SampleType>
ConflictAnalyzer<SampleType>::ConflictAnalyzer()
    : juce::Thread ("conflict_analyzer")
{
}

template <typename SampleType>
ConflictAnalyzer<SampleType>::~ConflictAnalyzer()
{
    // run uses members of this class, which are destroyed before the juce::Thread base, so the
    // worker has to end here.
    stopWorkerBeforeDestruction (*this);
}

template <typename SampleType>
void ConflictAnalyzer<SampleType>::prepare (const juce::dsp::ProcessSpec& spec)
{
    channelA.prepare (spec);
    channelB.prepare (spec);
}

template <typename SampleType>
void ConflictAnalyzer<SampleType>::reset()
{
    channelA.reset();
    channelB.reset();
}

template <typename SampleType>
void ConflictAnalyzer<SampleType>::updateRunState()
{
    // The flags are read under the lock, so of two concurrent callers the later one acts on the
    // current flags.
    const juce::ScopedLock runLock (runStateLock);

    if (on.load() && active.load())
        startWorker (*this, juce::Thread::Priority::low);
    else
        stopWorker (*this);

    reset();
}

template <typename SampleType>
void ConflictAnalyzer<SampleType>::setActive (bool shouldBeActive)
{
    active.store (shouldBeActive);
    updateRunState();
}

template <typename SampleType>
bool ConflictAnalyzer<SampleType>::isFed() const noexcept
{
    // Only the worker reads the channels, and starting it clears them: while it is stopped, samples
    // pushed would be thrown away unread, so the audio thread skips the channels altogether.
    return on.load (std::memory_order_relaxed) && active.load (std::memory_order_relaxed) && ! paused.load (std::memory_order_relaxed);
}

template <typename SampleType>
void ConflictAnalyzer<SampleType>::pushSide (const Block& sideBlock) noexcept
{
    if (isFed())
        channelB.pushSamples (sideBlock);
}

template <typename SampleType>
void ConflictAnalyzer<SampleType>::pushMain (const Block& main) noexcept
{
    if (! isFed())
        return;

    channelA.pushSamples (main);

    const auto isFull = [] (const AnalyzerChannel& c) { return c.getFftSize() > 0 && c.getNumReady() >= c.getFftSize(); };

    if (isFull (channelA) && isFull (channelB))
        notify();
}

template <typename SampleType>
void ConflictAnalyzer<SampleType>::analyseOnce()
{
    channelA.analyse();
    channelB.analyse();

    channelA.copyDisplayValues (valuesA.data());
    channelB.copyDisplayValues (valuesB.data());

    // Taken only for the fold: valuesA and valuesB belong to the worker, so a view does not wait
    // for a whole analysis.
    const juce::ScopedLock valuesLock (lock);
    updateConflictValues (valuesA.data(), valuesB.data(), strength.load(), conflictValues.data());
    hasNewValues.store (true);
}

template <typename SampleType>
void ConflictAnalyzer<SampleType>::updateConflictValues (const float* displayA, const float* displayB, float strengthFactor, float* values) noexcept
{
    constexpr int numDisplayValues = AnalyzerChannel::numDisplayValues;
    const float meanA = std::accumulate (displayA, displayA + numDisplayValues, 0.0f) / (float) numDisplayValues;
    const float meanB = std::accumulate (displayB, displayB + numDisplayValues, 0.0f) / (float) numDisplayValues;
    // Means of -60 and -40 dB at strength 0.375 put the threshold at -37.5 dB; a region whose
    // quieter level is -20 dB then scores 17.5 / 37.501, about 0.47.
    const float threshold = std::min (0.0f, strengthFactor * (meanA + meanB));
    // topDb lies just above 0 dB, so the span stays positive even when the threshold is 0.
    const float span = topDb - threshold;

    for (int r = 0; r < numConflictValues; ++r)
    {
        const int first = r * valuesPerRegion;
        float a = 0.0f, b = 0.0f;

        for (int k = first; k < first + valuesPerRegion; ++k)
        {
            a += displayA[k];
            b += displayB[k];
        }

        a /= (float) valuesPerRegion;
        b /= (float) valuesPerRegion;

        const float v = (std::min ({ a, b, topDb }) - threshold) / span;
        // Below the threshold v is negative, so the old value wins and fades by 2 percent per
        // update; starting from 0, the values cannot become negative.
        values[r] = std::max (v, conflictDecay * values[r]);
    }

    // in place, left to right: each point sees its left neighbour already smoothed
    for (int r = 1; r + 1 < numConflictValues; ++r)
        values[r] = 0.125f * (values[r - 1] + values[r + 1]) + 0.75f * values[r];
}

template <typename SampleType>
void ConflictAnalyzer<SampleType>::copyConflictValues (float* destination)
{
    {
        const juce::ScopedLock valuesLock (lock);
        std::copy (conflictValues.begin(), conflictValues.end(), destination);
    }

    hasNewValues.store (false);
    channelA.hasNewData.store (false);
    channelB.hasNewData.store (false);
}

template <typename SampleType>
void ConflictAnalyzer<SampleType>::run()
{
    useDefaultFloatingPointEnvironment();
    while (! threadShouldExit())
    {
        analyseOnce();
        // No timeout: the worker sleeps until it is notified. A notify that arrives during
        // analyseOnce is remembered by the thread's event, so this wait then returns at once.
        wait (-1);
    }
}

template class ConflictAnalyzer<float>;
} // namespace bdx
