#pragma once

#include "AnalyzerChannel.h"

#include <atomic>

namespace bdx
{
/** The equaliser's live spectra of the main signal before and after the bands and of the side chain, analysed on
    the thread "in_out_fft_analyzer" while a view wants them. */
template <typename SampleType>
class PrePostFFTAnalyzer : public juce::Thread
{
public:
    using Block = juce::dsp::AudioBlock<const SampleType>;

    PrePostFFTAnalyzer();
    ~PrePostFFTAnalyzer() override;

    /** Prepares the three channels. */
    void prepare (const juce::dsp::ProcessSpec& spec);
    /** Resets the three channels. */
    void reset();

    /** [message thread] Reset the channel, then switch it on (any non-zero value) or off. */
    void setInMode (int on);
    void setOutMode (int on);
    void setSideMode (int on);

    /** [message thread] Starts or stops the worker (stopping waits a bounded time), then resets the channels. */
    void setActive (bool shouldBeActive);

    /** [audio thread] Feeds the main and side blocks taken before the bands. Skipped for this block while a mode
        change holds the feeding lock. */
    void pushBeforeBands (const Block& main, const Block& side) noexcept;
    /** [audio thread] Feeds the processed main block, then wakes the worker when a channel holds a full frame. */
    void pushAfterBands (const Block& main) noexcept;

    /** One pass of the worker: analyses one frame on each switched-on channel (in, out, side). */
    void analyseOnce();

    void run() override;

    AnalyzerChannel in { true };
    AnalyzerChannel out { true };
    AnalyzerChannel side { true };

    std::atomic<bool> enabled { false };
    /** Set while no view of an active analyser is showing: nothing is fed, so the worker sleeps, and the
        channels keep what they had until feeding resumes. */
    std::atomic<bool> paused { false };
    std::atomic<bool> inOn { true };
    std::atomic<bool> outOn { true };
    std::atomic<bool> sideOn { false };

    /** Held by mode changes; the audio thread only tries it. */
    juce::CriticalSection feedingLock;

private:
    void setMode (AnalyzerChannel& channel, std::atomic<bool>& flag, int on);
    bool hasFullFrame() const noexcept;

    juce::CriticalSection runStateLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrePostFFTAnalyzer)
};
} // namespace bdx
