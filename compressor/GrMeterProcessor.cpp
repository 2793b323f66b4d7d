/*
 * Turns each block's left and right gain reductions into a level and a held deepest value per
 * channel. pushReductions takes the lock and steps channels 0 and 1 through updateChannel, which
 * applies the reversed forms of applyFallBack and applyHold. Holds and their timers rely on that
 * lock, while levels are atomic so that one can be read without it.
 */
#include "GrMeterProcessor.h"

#include "MeterBallistics.h"

#include <cmath>

namespace mtr
{
GrMeterProcessor::GrMeterProcessor()
    : IMeterProcessor (true)
{
    zeroValues();
}

void GrMeterProcessor::prepare (int newNumChannels, double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 44100.0;
    numChannels = juce::jlimit (0, MeterSnapshot::maxChannels, newNumChannels);

    const juce::ScopedLock sl (lock);
    zeroValues();
}

void GrMeterProcessor::updateChannel (int channel, float elapsedSeconds, float reductionDb, float, float, int)
{
    // A non-finite reduction skips the step and leaves the channel's level, hold and timer as they
    // were.
    if (channel < 0 || channel >= MeterSnapshot::maxChannels || ! std::isfinite (reductionDb))
        return;

    const auto ch = (size_t) channel;
    const auto reading = juce::jmin (reductionDb, 0.0f);
    // A fall time of 1 s gives 78 / 1 / 1.5 = 52 dB/s: from -10 dB with a reading of 0 dB, the
    // level stands at -4.8 dB after 0.1 s.
    const auto newLevel = applyFallBack (level[ch].load (std::memory_order_relaxed), reading, elapsedSeconds, fallTime, true);
    level[ch].store (juce::jmin (newLevel, 0.0f), std::memory_order_relaxed);

    applyHold (hold[ch], holdTimer[ch], reading, elapsedSeconds, holdTime, true);
    hold[ch] = juce::jmin (hold[ch], 0.0f);
}

void GrMeterProcessor::getSnapshot (MeterSnapshot& out) const
{
    const juce::ScopedLock sl (lock);

    // Only the two peak fields are written; the rest of the snapshot keeps what the caller had in
    // it.
    for (size_t ch = 0; ch < (size_t) MeterSnapshot::maxChannels; ++ch)
    {
        out.peak[ch] = level[ch].load (std::memory_order_relaxed);
        out.peakHold[ch] = hold[ch];
    }
}

float GrMeterProcessor::getLevel (int channel) const
{
    if (channel < 0 || channel >= MeterSnapshot::maxChannels)
        return 0.0f;

    return level[(size_t) channel].load (std::memory_order_relaxed);
}

void GrMeterProcessor::pushReductions (int numSamples, float leftReductionDb, float rightReductionDb) noexcept
{
    const auto elapsedSeconds = (float) numSamples / (float) sampleRate;

    const juce::ScopedLock sl (lock);
    updateChannel (0, elapsedSeconds, leftReductionDb, 0.0f, 0.0f, 0);
    updateChannel (1, elapsedSeconds, rightReductionDb, 0.0f, 0.0f, 0);
}

void GrMeterProcessor::reset()
{
    const juce::ScopedLock sl (lock);
    zeroValues();
}

void GrMeterProcessor::zeroValues() noexcept
{
    for (auto& value : level)
        value.store (0.0f, std::memory_order_relaxed);

    hold.fill (0.0f);
    holdTimer.fill (0.0f);
}
} // namespace mtr
