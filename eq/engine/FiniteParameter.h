#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace bdx
{
/** A JUCE parameter that never takes a value that is not finite: a host's NaN, or a text that reads as
    NaN or infinity, leaves it as it was. Its range converts such a value to the current one; for finite
    values it is the range it was built with. [any thread; nothing allocates after construction] */
template <typename Base>
class FiniteParameter : public Base
{
public:
    template <typename... Args>
    explicit FiniteParameter (Args&&... args)
        : Base (std::forward<Args> (args)...),
          finiteRange (makeFiniteRange (Base::getNormalisableRange()))
    {
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override { return finiteRange; }

private:
    juce::NormalisableRange<float> makeFiniteRange (const juce::NormalisableRange<float>& source) const;

    const juce::NormalisableRange<float> finiteRange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiniteParameter)
};

/** An on/off parameter that never takes a value that is not finite. JUCE's base stores whatever its
    setValue is given, so the value lives here: read it through get(), getValue() or the parameter tree. */
class FiniteToggleParameter : public juce::AudioParameterBool
{
public:
    FiniteToggleParameter (const juce::ParameterID& parameterId, const juce::String& parameterName, bool defaultValue,
                           const juce::AudioParameterBoolAttributes& attributes = {});

    bool get() const noexcept { return value.load() >= 0.5f; }
    operator bool() const noexcept { return get(); }

private:
    float getValue() const override { return value.load(); }
    void setValue (float newValue) override;

    std::atomic<float> value;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiniteToggleParameter)
};

using FiniteFloatParameter = FiniteParameter<juce::AudioParameterFloat>;
using FiniteChoiceParameter = FiniteParameter<juce::AudioParameterChoice>;
} // namespace bdx
