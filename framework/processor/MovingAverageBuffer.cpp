/*
 * Each push overwrites the oldest ring slot with scaled input and sums the ring into channel 0.
 * Slots not filled since clear hold zeros and still count, so the average starts low.
 */
#include "MovingAverageBuffer.h"

#include <cmath>

namespace cmn
{
void MovingAverageBuffer::setSize (int numSlots, int length)
{
    buffer.setSize (std::max (2, numSlots), std::max (1, length));
    clear();
}

void MovingAverageBuffer::clear() noexcept
{
    buffer.clear();
    cursor = 1;
}

void MovingAverageBuffer::push (const float* input) noexcept
{
    const int numSlots = buffer.getNumChannels();
    const int length = buffer.getNumSamples();
    // With 5 slots of length 4 the scale is 1/16, so adding the four ring slots already yields the
    // mean.
    const float scale = 1.0f / ((float) (numSlots - 1) * (float) length);
    auto* slot = buffer.getWritePointer (cursor);

    for (int i = 0; i < length; ++i)
        slot[i] = std::isfinite (input[i]) ? input[i] * scale : 0.0f;

    auto* average = buffer.getWritePointer (0);
    juce::FloatVectorOperations::copy (average, buffer.getReadPointer (1), length);

    for (int s = 2; s < numSlots; ++s)
        juce::FloatVectorOperations::add (average, buffer.getReadPointer (s), length);

    if (++cursor >= numSlots)
        cursor = 1;
}
} // namespace cmn
