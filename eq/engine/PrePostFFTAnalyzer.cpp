/*
 * Collects audio from the audio thread into three channels and analyses them on a worker thread.
 * pushBeforeBands feeds in and side; pushAfterBands then feeds out and wakes the worker, so it has
 * to come second in a block. run() analyses once per wake and sleeps in between. The atomic flags
 * decide which channels take part, and feedingLock keeps a mode change and a push apart.
 */
#include "PrePostFFTAnalyzer.h"

#include "WorkerThreadControl.h"

namespace bdx
{
template <typename SampleType>
PrePostFFTAnalyzer<SampleType>::PrePostFFTAnalyzer()
    : juce::Thread ("in_out_fft_analyzer")
{
}

template <typename SampleType>
PrePostFFTAnalyzer<SampleType>::~PrePostFFTAnalyzer()
{
    // The channels are destroyed after this body and run() uses them, so the worker has to be
    // stopped here.
    stopWorkerBeforeDestruction (*this);
}

template <typename SampleType>
void PrePostFFTAnalyzer<SampleType>::prepare (const juce::dsp::ProcessSpec& spec)
{
    in.prepare (spec);
    out.prepare (spec);
    side.prepare (spec);
}

template <typename SampleType>
void PrePostFFTAnalyzer<SampleType>::reset()
{
    in.reset();
    out.reset();
    side.reset();
}

template <typename SampleType>
void PrePostFFTAnalyzer<SampleType>::setMode (AnalyzerChannel& channel, std::atomic<bool>& flag, int on)
{
    // Keeps both push methods out while the channel is reset; they only try the lock, so the audio
    // thread drops a block rather than wait.
    const juce::ScopedLock lock (feedingLock);
    channel.reset();
    flag.store (on != 0);
}

template <typename SampleType>
void PrePostFFTAnalyzer<SampleType>::setInMode (int on)
{
    setMode (in, inOn, on);
}

template <typename SampleType>
void PrePostFFTAnalyzer<SampleType>::setOutMode (int on)
{
    setMode (out, outOn, on);
}

template <typename SampleType>
void PrePostFFTAnalyzer<SampleType>::setSideMode (int on)
{
    setMode (side, sideOn, on);
}

template <typename SampleType>
void PrePostFFTAnalyzer<SampleType>::setActive (bool shouldBeActive)
{
    const juce::ScopedLock lock (runStateLock);
    // Set before the worker is stopped, so later pushes already return early.
    enabled.store (shouldBeActive);

    if (shouldBeActive)
        startWorker (*this, juce::Thread::Priority::low);
    else
        stopWorker (*this);

    reset();
}

template <typename SampleType>
bool PrePostFFTAnalyzer<SampleType>::hasFullFrame() const noexcept
{
    // The size test matters: with size 0, "0 ready >= 0" would report a full frame.
    const auto isFull = [] (const AnalyzerChannel& c) { return c.getFftSize() > 0 && c.getNumReady() >= c.getFftSize(); };
    return (inOn.load() && isFull (in)) || (outOn.load() && isFull (out)) || (sideOn.load() && isFull (side));
}

template <typename SampleType>
void PrePostFFTAnalyzer<SampleType>::pushBeforeBands (const Block& main, const Block& sideBlock) noexcept
{
    const juce::ScopedTryLock lock (feedingLock);

    if (! lock.isLocked() || ! enabled.load() || paused.load (std::memory_order_relaxed))
        return;

    if (inOn.load())
        in.pushSamples (main);

    if (sideOn.load())
        side.pushSamples (sideBlock);
}

template <typename SampleType>
void PrePostFFTAnalyzer<SampleType>::pushAfterBands (const Block& main) noexcept
{
    const juce::ScopedTryLock lock (feedingLock);

    if (! lock.isLocked() || ! enabled.load() || paused.load (std::memory_order_relaxed))
        return;

    if (outOn.load())
        out.pushSamples (main);

    if (hasFullFrame())
        notify();
}

template <typename SampleType>
void PrePostFFTAnalyzer<SampleType>::analyseOnce()
{
    if (inOn.load())
        in.analyse();

    if (outOn.load())
        out.analyse();

    if (sideOn.load())
        side.analyse();
}

template <typename SampleType>
void PrePostFFTAnalyzer<SampleType>::run()
{
    useDefaultFloatingPointEnvironment();
    while (! threadShouldExit())
    {
        analyseOnce();
        // Sleeps until notify(). A notify() sent during analyseOnce() stays pending, so this
        // returns at once. If a channel still holds a full frame after one pass, the next
        // pushAfterBands wakes the worker again.
        wait (-1);
    }
}

template class PrePostFFTAnalyzer<float>;
} // namespace bdx
