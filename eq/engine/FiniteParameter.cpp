/*
 * Keeps NaN and infinity out of parameter values. Float and choice parameters do it in the
 * conversion functions of the range they hand out, which fall back on the parameter's current
 * value. The toggle instead filters in setValue, ahead of its own atomic.
 */
#include "FiniteParameter.h"

#include <cmath>

namespace bdx
{
template <typename Base>
juce::NormalisableRange<float> FiniteParameter<Base>::makeFiniteRange (const juce::NormalisableRange<float>& source) const
{
    // The snap passes a value that is not finite on, so that the conversion to 0..1 sees it and answers
    // with the current value.
    const auto* owner = static_cast<const juce::AudioProcessorParameter*> (this);
    // The lambdas copy source but hold a bare pointer to this parameter, which stays valid because
    // the range is a member of a non-copyable object.
    juce::NormalisableRange<float> finite {
        source.start, source.end,
        [source, owner] (float, float, float proportion) {
            // getValue() is already normalised, so here it still needs converting, while the
            // opposite direction returns it as it is.
            return source.convertFrom0to1 (std::isfinite (proportion) ? proportion : owner->getValue());
        },
        [source, owner] (float, float, float plain) { return std::isfinite (plain) ? source.convertTo0to1 (plain) : owner->getValue(); },
        [source] (float, float, float plain) { return std::isfinite (plain) ? source.snapToLegalValue (plain) : plain; }
    };
    finite.interval = source.interval;
    finite.skew = source.skew;
    finite.symmetricSkew = source.symmetricSkew;
    return finite;
}

// The template's body is visible only here, so another Base needs its own instantiation line to
// link.
template class FiniteParameter<juce::AudioParameterFloat>;
template class FiniteParameter<juce::AudioParameterChoice>;

//==============================================================================
FiniteToggleParameter::FiniteToggleParameter (const juce::ParameterID& parameterId, const juce::String& parameterName, bool defaultValue,
                                              const juce::AudioParameterBoolAttributes& attributes)
    : juce::AudioParameterBool (parameterId, parameterName, defaultValue, attributes),
      value (defaultValue ? 1.0f : 0.0f)
{
}

void FiniteToggleParameter::setValue (float newValue)
{
    if (! std::isfinite (newValue))
        return;
    // Stored before the callback because get() reads it; 0.5 counts as on.
    value = newValue;
    valueChanged (get());
}
} // namespace bdx
