/*
 * Builds the equaliser's host parameters from shared name lists and value ranges. The band
 * factories form each id from a bandParamIds suffix and the band number, and take the default from
 * the caller; createGlobalParameters builds the engine-wide set with fixed defaults. The lists and
 * ranges are namespace-scope objects initialised at start-up, so a static object in another source
 * file must not use them or the factories in its constructor: the order of initialisation between
 * files is unspecified.
 */
#include "EqParameters.h"

#include "FiniteParameter.h"
#include "SideChainBandIds.h"

#include <cmath>

namespace bdx
{
namespace
{
// A parameter added after a release takes a higher hint, so that Audio Unit hosts keep the order
// of the older ones.
constexpr int versionHint = 1;

/** Skew that puts centre at the middle of the normalised range. */
float skewForCentre (float start, float end, float centre)
{
    // Solves p^skew = 0.5, where p is the linear position of centre in the range: 1000 Hz between
    // 10 and 20000 Hz gives p = 990 / 19990, about 0.0495, and a skew of about 0.231. centre must
    // lie strictly between start and end, otherwise the logarithms give no usable skew.
    return (float) (std::log (0.5) / std::log (((double) centre - start) / ((double) end - start)));
}

juce::StringArray numberedNames (int count)
{
    juce::StringArray names;
    for (int i = 1; i <= count; ++i)
        names.add (juce::String (i));
    return names;
}

juce::ParameterID bandId (const char* suffix, int band)
{
    return { makeBandParamId (suffix, (unsigned) band), versionHint };
}

juce::String bandName (const char* word, int band)
{
    return makeBandParamName (word, (unsigned) band);
}
} // namespace

// A host sees a choice as index / (count - 1), so adding or reordering names changes what stored
// automation selects: High Pass is 4 / 7 with these eight names, but would be 4 / 8 with nine.
const juce::StringArray filterTypeNames { "Peak", "Low Shelf", "Low Pass", "High Shelf", "High Pass", "Notch", "Band Pass", "Tilt Shelf" };
// Has to stay in step with slopeValues and slopeOrders, which share its index: index 3 is 36
// dB/oct and order 6.
const juce::StringArray slopeNames { "6 dB/oct", "12 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct", "72 dB/oct", "96 dB/oct" };
const juce::StringArray bandIndexNames = numberedNames (16);
const juce::StringArray maximumDbNames { "6 dB", "12 dB", "30 dB" };
const juce::StringArray analyzerModeNames { "Off", "On", "Frz" };
const juce::StringArray fftOrderNames { "Low", "Medium", "High" };
// Same order as fftSpeedCoefficients: Medium is 0.95 and Frozen is 1.0.
const juce::StringArray fftSpeedNames { "Very Fast", "Fast", "Medium", "Slow", "Very Slow", "Frozen" };
const juce::StringArray fftTiltNames { "0 dB/oct", "1.5 dB/oct", "3 dB/oct", "4.5 dB/oct", "6 dB/oct" };
const juce::StringArray offOnNames { "Off", "On" };
const juce::StringArray routingNames { "Stereo", "Left", "Right", "Mid", "Side" };

const juce::NormalisableRange<float> bandFrequencyRange { 10.0f, 20000.0f, 0.1f, skewForCentre (10.0f, 20000.0f, 1000.0f) };
// With a skew of 1 over a symmetric range, 0 dB sits exactly at the normalised middle, 0.5.
const juce::NormalisableRange<float> bandGainRange { -30.0f, 30.0f, 0.01f, 1.0f };
const juce::NormalisableRange<float> bandQRange { 0.025f, 40.0f, 0.001f, skewForCentre (0.025f, 40.0f, 1.0f) };
// The step of 1 leaves four values, -1, 0, 1 and 2, so the default of -1 matches none of the bands
// 0 to 2.
const juce::NormalisableRange<float> highlightedBandRange { -1.0f, 2.0f, 1.0f, 1.0f };
const juce::NormalisableRange<float> conflictStrengthRange { 0.0f, 1.0f, 0.001f, 1.0f };
const juce::NormalisableRange<float> conflictScaleRange { 0.0f, 6.0f, 0.001f, skewForCentre (0.0f, 6.0f, 1.0f) };

std::unique_ptr<juce::AudioParameterBool> makeBandUsedParameter (int band, bool defaultValue)
{
    // Not automatable, unlike powered: host automation can switch a band's power, but not whether
    // the band is used.
    return std::make_unique<FiniteToggleParameter> (bandId (bandParamIds::used, band), bandName ("Used", band), defaultValue,
                                                    juce::AudioParameterBoolAttributes().withAutomatable (false).withLabel (""));
}

std::unique_ptr<juce::AudioParameterBool> makeBandPoweredParameter (int band, bool defaultValue)
{
    return std::make_unique<FiniteToggleParameter> (bandId (bandParamIds::powered, band), bandName ("Powered", band), defaultValue,
                                                    juce::AudioParameterBoolAttributes().withAutomatable (true).withLabel (""));
}

std::unique_ptr<juce::AudioParameterChoice> makeBandTypeParameter (int band, bool automatable, int defaultIndex)
{
    return std::make_unique<FiniteChoiceParameter> (bandId (bandParamIds::type, band), bandName ("Type", band), filterTypeNames, defaultIndex,
                                                    juce::AudioParameterChoiceAttributes().withAutomatable (automatable).withLabel (""));
}

std::unique_ptr<juce::AudioParameterChoice> makeBandSlopeParameter (int band, bool automatable, int defaultIndex)
{
    return std::make_unique<FiniteChoiceParameter> (bandId (bandParamIds::slope, band), bandName ("Slope", band), slopeNames, defaultIndex,
                                                    juce::AudioParameterChoiceAttributes().withAutomatable (automatable).withLabel (""));
}

std::unique_ptr<juce::AudioParameterFloat> makeBandFreqParameter (int band, float defaultHz)
{
    return std::make_unique<FiniteFloatParameter> (bandId (bandParamIds::freq, band), bandName ("Freq", band), bandFrequencyRange, defaultHz,
                                                   juce::AudioParameterFloatAttributes().withAutomatable (true).withLabel ("Freq"));
}

std::unique_ptr<juce::AudioParameterFloat> makeBandGainParameter (int band, bool automatable, float defaultDb)
{
    return std::make_unique<FiniteFloatParameter> (bandId (bandParamIds::gain, band), bandName ("Gain", band), bandGainRange, defaultDb,
                                                   juce::AudioParameterFloatAttributes().withAutomatable (automatable).withLabel ("Gain"));
}

std::unique_ptr<juce::AudioParameterFloat> makeBandQParameter (int band, bool automatable, float defaultQ)
{
    return std::make_unique<FiniteFloatParameter> (bandId (bandParamIds::q, band), bandName ("Q", band), bandQRange, defaultQ,
                                                   juce::AudioParameterFloatAttributes().withAutomatable (automatable).withLabel ("Q"));
}

// The order follows globalParamIds, and numGlobalParameters has to equal the number of parameters
// added here. The array owns the raw pointers the two lambdas return, so a caller must release an
// element from it, without deleting it, when handing it to another owner.
juce::OwnedArray<juce::RangedAudioParameter> createGlobalParameters()
{
    namespace ids = globalParamIds;
    const auto choice = [] (const char* id, const juce::StringArray& names, int defaultIndex) {
        return new FiniteChoiceParameter (juce::ParameterID { id, versionHint }, juce::String(), names, defaultIndex);
    };
    const auto number = [] (const char* id, const juce::NormalisableRange<float>& range, float defaultValue) {
        return new FiniteFloatParameter (juce::ParameterID { id, versionHint }, juce::String(), range, defaultValue);
    };

    juce::OwnedArray<juce::RangedAudioParameter> params;
    params.add (choice (ids::selectedBandIdx, bandIndexNames, 0));
    params.add (number (ids::highlightedBandIdx, highlightedBandRange, -1.0f));
    // Choice defaults are indices, not values: 2 selects 30 dB from maximumDbNames.
    params.add (choice (ids::maximumDb, maximumDbNames, 2));
    params.add (choice (ids::fftInOn, analyzerModeNames, 1));
    params.add (choice (ids::fftOutOn, analyzerModeNames, 1));
    params.add (choice (ids::fftSideOn, analyzerModeNames, 0));
    params.add (choice (ids::fftOrder, fftOrderNames, 1));
    params.add (choice (ids::fftSpeed, fftSpeedNames, 2));
    params.add (choice (ids::fftTilt, fftTiltNames, 0));
    params.add (choice (ids::conflictOn, offOnNames, 0));
    params.add (number (ids::conflictStrength, conflictStrengthRange, 0.5f));
    params.add (number (ids::conflictScale, conflictScaleRange, 1.0f));
    return params;
}
} // namespace bdx
