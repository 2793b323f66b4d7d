#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace cmn
{
/** Mean of the last (numSlots - 1) inputs of a fixed length, each divided by that length.

    Channel 0 of the storage holds the average, channels 1 .. numSlots - 1 the ring of scaled inputs. The average
    is summed afresh from the slots on every push, so rounding never accumulates over a long session. */
class MovingAverageBuffer
{
public:
    MovingAverageBuffer() = default;

    /** Allocates numSlots (at least 2) x length values and clears them. */
    void setSize (int numSlots, int length);
    void clear() noexcept;

    /** Takes length values; values that are not finite count as 0. */
    void push (const float* input) noexcept;

    const float* getAverage() const noexcept { return buffer.getReadPointer (0); }
    int getLength() const noexcept { return buffer.getNumSamples(); }
    int getNumSlots() const noexcept { return buffer.getNumChannels(); }

private:
    juce::AudioBuffer<float> buffer { 2, 1 };
    int cursor = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MovingAverageBuffer)
};
} // namespace cmn
