#pragma once

#include "AnalyzerChannel.h"

#include <array>
#include <atomic>

namespace bdx
{
/** Marks the frequency regions where the processed main signal (channel A) and the side chain (channel B) are both
    loud, on the thread "conflict_analyzer" while a view is active and conflict analysis is on. */
template <typename SampleType>
class ConflictAnalyzer : public juce::Thread
{
public:
    using Block = juce::dsp::AudioBlock<const SampleType>;
    static constexpr int numConflictValues = 100;

    ConflictAnalyzer();
    ~ConflictAnalyzer() override;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    /** [message thread] Runs the worker while both on and active are set, stops it otherwise (bounded wait), then
        resets both channels. */
    void updateRunState();
    void setActive (bool shouldBeActive);

    /** [audio thread] Feeds channel B with the side chain (before the bands), while on and active. */
    void pushSide (const Block& sideBlock) noexcept;
    /** [audio thread] Feeds channel A with the processed main signal while on and active, then wakes the worker when
        both channels hold a full frame. */
    void pushMain (const Block& main) noexcept;

    /** One pass of the worker: analyses A and B, then recomputes the conflict values. */
    void analyseOnce();

    /** [view] Copies the conflict values under the lock, then clears hasNewValues and both channels' new-data
        flags. */
    void copyConflictValues (float* destination);

    /** Folds one pair of display spectra (400 dB values each) into the conflict values: the quieter level of each
        region of four points, scaled from the threshold strength x (mean A + mean B) (at most 0 dB) to 0 dB, held
        against a decay of 0.98 per update, then smoothed with its neighbours. */
    static void updateConflictValues (const float* displayA, const float* displayB, float strengthFactor, float* conflictValues) noexcept;

    void run() override;

    AnalyzerChannel channelA { true };
    AnalyzerChannel channelB { true };

    std::atomic<float> strength { 0.375f };
    /** Read by the views only. */
    std::atomic<float> scale { 1.0f };
    std::atomic<bool> active { false };
    /** Set while no view of an active analyser is showing: nothing is fed, so the worker sleeps, and the
        channels keep what they had until feeding resumes. */
    std::atomic<bool> paused { false };
    std::atomic<bool> on { false };
    std::atomic<bool> hasNewValues { false };

    /** Guards conflictValues. */
    juce::CriticalSection lock;
    std::array<float, numConflictValues> conflictValues {};

private:
    bool isFed() const noexcept;

    juce::CriticalSection runStateLock;
    std::array<float, AnalyzerChannel::numDisplayValues> valuesA {}, valuesB {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConflictAnalyzer)
};
} // namespace bdx
