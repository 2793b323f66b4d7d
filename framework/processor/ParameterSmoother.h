#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace cmn
{
/** One parameter's dispatch state: a pending mark set on any thread and a linear smoother whose target the
    message thread publishes and the audio thread takes over at the start of its block. */
class ParameterSmoother
{
public:
    static constexpr double rampSeconds = 0.05;

    ParameterSmoother() = default;

    /** [any thread] The parameter changed since the last dispatch. */
    std::atomic<bool> pending { false };

    /** [any thread] The change has not reached the DSP yet: the next block takes it at its start, or the
        dispatch when no block runs before it. */
    std::atomic<bool> dspPending { false };

    /** [audio thread] The ramp that the block frame advances; call syncTarget() first in every block. */
    juce::SmoothedValue<float> value;

    /** [audio or message thread] Publishes a new target; false when it is approximately the current one. */
    bool setTarget (float newTarget) noexcept;

    /** [any thread] The latest published target. */
    float getTarget() const noexcept { return target.load (std::memory_order_acquire); }

    /** [audio thread] Starts a ramp (or a jump before the first prepare) towards the latest published target
        when it differs from the one the ramp already runs to. */
    juce::SmoothedValue<float>& syncTarget() noexcept;

    /** [while no block runs] 50 ms ramps from now on; the value stands at the target. */
    void prepare (double sampleRate) noexcept;

private:
    std::atomic<float> target { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterSmoother)
};
} // namespace cmn
