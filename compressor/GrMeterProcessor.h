#pragma once

#include "IMeterProcessor.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace mtr
{
/** Gain-reduction source for the meters: its ballistics run on the audio thread once per processed block.
    Values rest at 0 dB and grow more negative with more reduction. */
class GrMeterProcessor : public IMeterProcessor
{
public:
    GrMeterProcessor();

    void prepare (int numChannels, double sampleRate) override;
    int getNumChannels() const override { return numChannels.load(); }

    /** Takes peak as the channel's gain reduction in dB (positive values read as 0 dB); the caller holds getLock(). */
    void updateChannel (int channel, float elapsedSeconds, float peak, float secondPeak, float levelDb, int clipCount) override;
    void advance (float, float, float) override {}
    void getSnapshot (MeterSnapshot& out) const override;
    float getLevel (int channel) const override;

    /** [audio thread] One block's reductions of the left and right channel, under the lock. */
    void pushReductions (int numSamples, float leftReductionDb, float rightReductionDb) noexcept;

    void reset();

    double getSampleRate() const noexcept { return sampleRate; }
    juce::CriticalSection& getLock() const noexcept { return lock; }

    const float fallTime = 1.0f;
    const float holdTime = 6.0f;

private:
    void zeroValues() noexcept;

    mutable juce::CriticalSection lock;
    double sampleRate = 44100.0;
    std::atomic<int> numChannels { 0 };

    // The level is also read without the lock by getLevel, hence atomic.
    std::array<std::atomic<float>, MeterSnapshot::maxChannels> level;
    std::array<float, MeterSnapshot::maxChannels> hold {};
    std::array<float, MeterSnapshot::maxChannels> holdTimer {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrMeterProcessor)
};
} // namespace mtr
