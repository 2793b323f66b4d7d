/*
 * Carries targets from the message thread to the audio thread through one atomic; targets set
 * between two blocks collapse into a single ramp to the last.
 */
#include "ParameterSmoother.h"

#include "ApproximatelyEqual.h"

#include <cmath>

namespace cmn
{
bool ParameterSmoother::setTarget (float newTarget) noexcept
{
    if (approximatelyEqual (newTarget, getTarget()))
        return false;

    target.store (newTarget, std::memory_order_release);
    return true;
}

juce::SmoothedValue<float>& ParameterSmoother::syncTarget() noexcept
{
    const auto latest = getTarget();
    if (! approximatelyEqual (latest, value.getTargetValue()))
        value.setTargetValue (latest);
    return value;
}

void ParameterSmoother::prepare (double sampleRate) noexcept
{
    // At 48000 Hz a ramp takes 0.05 * 48000 = 2400 steps.
    value.reset ((int) std::floor (rampSeconds * sampleRate));
    value.setCurrentAndTargetValue (getTarget());
}
} // namespace cmn
