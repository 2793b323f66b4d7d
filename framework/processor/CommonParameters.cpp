/*
 * Builds the parameter list that products share and converts those parameters' values to text and
 * to gain. The order is input level, bypass, output level, then whatever addProductParameters()
 * adds. Both levels go through one helper, so they have the same range and default, and
 * levelValueToGain() turns their 0..1 value into a linear factor.
 */
#include "CommonParameters.h"

#include <eq/engine/FiniteParameter.h>

#include <cmath>

namespace cmn
{
namespace
{
/** 0..1 without skew or step; every conversion only limits to the range, so value and normalised value are one. */
juce::NormalisableRange<float> makeLevelRange()
{
    // The same function serves as conversion from 0..1, conversion to 0..1 and snapping, which is
    // possible only because the range itself is 0..1.
    auto limit = [] (float start, float end, float value) { return juce::jlimit (start, end, value); };
    return { 0.0f, 1.0f, limit, limit, limit };
}

std::unique_ptr<juce::AudioParameterFloat> makeLevelParameter (const char* id, const juce::String& name,
                                                               juce::AudioProcessorParameter::Category category)
{
    return std::make_unique<bdx::FiniteFloatParameter> (juce::ParameterID { id, 1 }, name, makeLevelRange(), defaultLevelValue,
                                                        juce::AudioParameterFloatAttributes().withCategory (category));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createCommonParameters()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (makeLevelParameter (CommonParameterIds::inLevel, "Input", juce::AudioProcessorParameter::inputGain));

    layout.add (std::make_unique<bdx::FiniteToggleParameter> (
        juce::ParameterID { CommonParameterIds::bypass, 1 }, "Bypass", false,
        juce::AudioParameterBoolAttributes()
            .withStringFromValueFunction ([] (bool value, int length) { return bypassValueToText (value ? 1.0f : 0.0f, length); })
            .withValueFromStringFunction ([] (const juce::String& text) { return bypassTextToValue (text); })));

    layout.add (makeLevelParameter (CommonParameterIds::outLevel, "Output", juce::AudioProcessorParameter::outputGain));

    // Added last, so the three common parameters keep their positions whatever the product brings
    // along.
    addProductParameters (layout);
    return layout;
}

juce::String bypassValueToText (float value, int)
{
    return value > 0.5f ? juce::translate ("On") : juce::translate ("Off");
}

bool bypassTextToValue (const juce::String& text)
{
    return text == "On" || text == "on";
}

float levelValueToGain (float value) noexcept
{
    // The negated comparison also catches a value that is not a number, which "value <= 0" would
    // let through to the logarithm.
    if (! (value > 0.0f))
        return 0.0f;

    // The natural logarithm is meant here: the default has ln = -0.3, so -6 + 6 = 0 dB and gain 1,
    // while 1.0 gives 6 dB, a gain of about 1.995. The cut to 0 at -100 dB is reached at ln =
    // -5.3, a value of about 0.005.
    const float levelDb = 20.0f * std::log (value) + 6.0f;
    return levelDb > -100.0f ? std::pow (10.0f, 0.05f * levelDb) : 0.0f;
}

bool isLevelParameter (const juce::String& parameterId) noexcept
{
    return parameterId == CommonParameterIds::inLevel || parameterId == CommonParameterIds::outLevel;
}
} // namespace cmn
