#pragma once

#include "DisplayFrequencies.h"
#include "FilterDesign.h"
#include "SharedExclusiveLock.h"
#include "StereoBiquadCascade.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace bdx
{
/** One equaliser filter stage: holds its settings, runs the designed sections on the audio and
    computes its own magnitude response on the display grid.

    Threads: settings may change on any thread (message thread, host automation thread, audio thread);
    each redesign loads its sections under the shared side of the filter lock, which process only
    attempts on its exclusive side, so a block arriving during a redesign passes this stage
    unfiltered and the audio thread never waits. Response computations take the exclusive side just
    long enough to copy the running coefficients. */
class BandFilter
{
public:
    /** Running coefficients of one section, normalised by a0. */
    using Coefficients = StereoBiquadCascade::Coefficients;

    BandFilter();

    /** Sizes the channel filters for spec (allocates), clears them, then redesigns for the new rate. */
    void prepare (const juce::dsp::ProcessSpec& spec);
    /** Clears the state of the active sections. */
    void reset() noexcept;
    /** Redesigns the stage from its current settings; allocation-free. */
    void updateCoefficients() noexcept;

    /** Moves the frequency (Hz) and redesigns; a jump of two decades or more clears the state first. */
    void setFrequency (float frequencyHz) noexcept;
    /** Plain stores: follow them with updateCoefficients. */
    void setType (int newType) noexcept { type.store (newType); }
    void setGainDb (double newGainDb) noexcept { gainDb.store (newGainDb); }
    void setQ (double newQ) noexcept { q.store (newQ); }
    void setOrder (std::size_t newOrder) noexcept { order.store (newOrder); }

    int getType() const noexcept { return type.load(); }
    double getFrequency() const noexcept { return frequency.load(); }
    double getGainDb() const noexcept { return gainDb.load(); }
    double getQ() const noexcept { return q.load(); }
    std::size_t getOrder() const noexcept { return order.load(); }
    std::size_t getSectionCount() const noexcept { return sectionCount.load(); }
    int getNumChannels() const noexcept { return numChannels.load(); }

    /** [audio thread] Filters the buffer in place; leaves it untouched when a redesign holds the lock.
        Channels beyond those prepared are left untouched. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** [audio thread] Attempts the filter lock without waiting; when it is free and the stage has
        sections, adds those of channels 0 and 1 to cascade and keeps the lock until endStereoRun.
        Returns false, adding nothing and holding nothing, otherwise: the stage is skipped for the
        block. Lets several stages run as one cascade over one block. */
    bool beginStereoRun (StereoBiquadCascade& cascade) noexcept;
    /** [audio thread] Releases the lock of a run that beginStereoRun began. */
    void endStereoRun() noexcept;

    /** Recomputes the response on the display grid when a redesign happened since the last time. */
    void updateMagnitudeResponse() noexcept;
    bool hasResponseChanged() const noexcept { return responseChanged.load(); }

    /** Magnitude response in dB on the display grid. Its writer holds the shared side of the response
        lock; readers that must not see a half-written array hold the exclusive side. */
    const std::array<float, numDisplayFrequencies>& getResponseDb() const noexcept { return responseDb; }
    SharedExclusiveLock& getResponseLock() noexcept { return responseLock; }

    /** Held on its shared side by configuration; process only attempts its exclusive side. */
    SharedExclusiveLock& getFilterLock() noexcept { return filterLock; }

    /** The stage's magnitude at a frequency (Hz), in dB, at least -240 dB. */
    float getMagnitudeDb (float frequencyHz) noexcept;

    /** Running coefficients a designed section becomes: divided by a0 (all zero when a0 is zero),
        and a pass-through or flat-gain section as a plain gain without feedback. */
    static Coefficients toRunningCoefficients (const BiquadSection& section) noexcept;

private:
    /** The states of every section for one pair of channels (the last pair of an odd count runs
        a silent right channel). */
    using PairStates = std::array<StereoBiquadCascade::State, maxFilterSections>;

    /** Sections and rate as one consistent copy for the response computations. */
    struct Snapshot
    {
        std::array<Coefficients, maxFilterSections> coefficients;
        std::size_t count = 0;
        double sampleRate = 48000.0;
    };

    void redesign() noexcept;
    void clearStates() noexcept;
    Snapshot takeSnapshot() noexcept;
    static double magnitudeAt (const Snapshot& snapshot, double frequencyHz) noexcept;

    // The section slots: running coefficients shared by all channels, states per channel pair.
    std::array<Coefficients, maxFilterSections> coefficients {};
    std::vector<PairStates> channelPairs;
    std::atomic<std::size_t> sectionCount { 1 };
    std::atomic<double> frequency { 1000.0 };
    std::atomic<double> gainDb { 0.0 };
    std::atomic<double> q { 0.707 };
    std::atomic<std::size_t> order { 2 };
    std::atomic<int> type { 0 };
    juce::dsp::ProcessSpec spec { 48000.0, 512, 2 };
    SharedExclusiveLock filterLock;
    std::atomic<int> numChannels { 0 };
    std::array<float, numDisplayFrequencies> responseDb {};
    // cos and sin of one and two sample periods at each display frequency, for gridRate. [responseMutex]
    struct GridPoint
    {
        double cos1, sin1, cos2, sin2;
    };
    std::array<GridPoint, numDisplayFrequencies> gridTable {};
    double gridRate = -1.0;
    SharedExclusiveLock responseLock;
    std::atomic<bool> responseChanged { false };

    // Serialises configuration, so that two threads changing settings at once cannot mix their
    // designs or leave an older design loaded after a newer setting. Guards spec.
    std::mutex configMutex;
    // Rate of the loaded design; guarded by filterLock.
    double designRate = 48000.0;
    // One response rewrite at a time.
    std::mutex responseMutex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandFilter)
};
} // namespace bdx
