#include "FiniteParameter.h"

#include <cmath>

namespace bdx
{
template <typename Base>
juce::NormalisableRange<float> FiniteParameter<Base>::makeFiniteRange (const juce::NormalisableRange<float>& range) const
{
    // The snap passes a value that is not finite on, so that the conversion to 0..1 sees it and answers
    // with the current value.
    const auto* owner = static_cast<const juce::AudioProcessorParameter*> (this);
    juce::NormalisableRange<float> finite {
        range.start, range.end,
        [range, owner] (float, float, float proportion) {
            return range.convertFrom0to1 (std::isfinite (proportion) ? proportion : owner->getValue());
        },
        [range, owner] (float, float, float value) { return std::isfinite (value) ? range.convertTo0to1 (value) : owner->getValue(); },
        [range] (float, float, float value) { return std::isfinite (value) ? range.snapToLegalValue (value) : value; }
    };
    finite.interval = range.interval;
    finite.skew = range.skew;
    finite.symmetricSkew = range.symmetricSkew;
    return finite;
}

template class FiniteParameter<juce::AudioParameterFloat>;
template class FiniteParameter<juce::AudioParameterChoice>;

//==============================================================================
FiniteToggleParameter::FiniteToggleParameter (const juce::ParameterID& parameterId, const juce::String& name, bool defaultValue,
                                              const juce::AudioParameterBoolAttributes& attributes)
    : juce::AudioParameterBool (parameterId, name, defaultValue, attributes),
      value (defaultValue ? 1.0f : 0.0f)
{
}

void FiniteToggleParameter::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        return;
    value = newValue;
    valueChanged (get());
}
} // namespace bdx
