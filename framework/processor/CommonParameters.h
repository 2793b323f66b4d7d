#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Adds the product's own parameters after the common ones. Every executable that builds a processor
    supplies exactly one definition: the product, or a test's small product. */
void addProductParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout);

namespace cmn
{
/** Ids of the three parameters every product carries at the head of its "params" tree. */
namespace CommonParameterIds
{
constexpr const char* inLevel = "in_level";
constexpr const char* bypass = "bypass";
constexpr const char* outLevel = "out_level";
} // namespace CommonParameterIds

/** The default of the level parameters, e^-0.3, which stands for 0 dB. */
constexpr float defaultLevelValue = 0.74081822068171786607f;

/** "in_level", "bypass", "out_level", then the product's parameters (addProductParameters). */
juce::AudioProcessorValueTreeState::ParameterLayout createCommonParameters();

/** "On" when the value is above 0.5, else "Off" (both through juce::translate); the length is ignored. */
juce::String bypassValueToText (float value, int maximumStringLength);

/** True only for the texts "On" and "on". */
bool bypassTextToValue (const juce::String& text);

/** The linear gain of a level value v, which stands for 20 ln(v) + 6 dB: 10^(ln(v) + 0.3), and 0 at or below
    -100 dB, for v <= 0 and for a value that is not a number. */
float levelValueToGain (float value) noexcept;

/** True for the ids whose smoothing target is a linear gain ("in_level" and "out_level"). */
bool isLevelParameter (const juce::String& parameterId) noexcept;
} // namespace cmn
