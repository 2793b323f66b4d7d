#include "OrvixParams.h"

#include "SideChainBandIds.h"

#include <eq/engine/BandixController.h>
#include <eq/engine/EqParameters.h>
#include <eq/engine/FilterDesign.h>
#include <framework/processor/CommonParameters.h>

#include <cmath>

const juce::StringArray sideChainProcessingChoices { "Stereo", "Mid Only", "Side Only", "Mid to Side", "Side to Mid" };

namespace
{
// Skews put ratio 5, attack 30 ms and release 309.5 ms at the middle of their controls.
const juce::NormalisableRange<float> easySensRange { 0.0f, 100.0f, 1.0f, 1.0f };
const juce::NormalisableRange<float> thresholdRange { -60.0f, 10.0f, 1.0f, 1.0f };
const juce::NormalisableRange<float> ratioRange { 1.0f, 20.0f, 0.01f, 0.44485423f };
const juce::NormalisableRange<float> attackRange { 0.01f, 250.0f, 0.01f, 0.326895f };
const juce::NormalisableRange<float> releaseRange { 10.0f, 2500.0f, 1.0f, 0.32727677f };
const juce::NormalisableRange<float> kneeRange { 0.0f, 72.0f, 1.0f, 1.0f };
const juce::NormalisableRange<float> kneeDepthRange { 0.0f, 100.0f, 1.0f, 1.0f };
const juce::NormalisableRange<float> kneeSlopeRange { 0.0f, 100.0f, 1.0f, 1.0f };
const juce::NormalisableRange<float> kneeRangeRange { 0.0f, 60.0f, 1.0f, 1.0f };
const juce::NormalisableRange<float> makeUpRange { -36.0f, 36.0f, 1.0f, 1.0f };
const juce::NormalisableRange<float> dryWetRange { 0.0f, 100.0f, 1.0f, 1.0f };
const juce::NormalisableRange<float> sideChainLevelRange { -36.0f, 36.0f, 1.0f, 1.0f };
const juce::NormalisableRange<float> channelLinkRange { 0.0f, 100.0f, 1.0f, 1.0f };

std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name, const juce::String& suffix,
                                                      const juce::NormalisableRange<float>& range, float defaultValue)
{
    const auto fullName = name + suffix;
    const auto decimals = decimalPlacesOfStep (range.interval);

    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id + suffix, 1 }, fullName, range, defaultValue,
        juce::AudioParameterFloatAttributes()
            .withAutomatable (true)
            .withLabel (fullName)
            .withStringFromValueFunction ([decimals] (float value, int length) { return formatParameterValue (value, length, decimals); }));
}

std::unique_ptr<juce::AudioParameterBool> makeBool (const char* id, const char* name, const juce::String& suffix)
{
    const auto fullName = name + suffix;
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id + suffix, 1 }, fullName, false,
                                                       juce::AudioParameterBoolAttributes().withAutomatable (true).withLabel (fullName));
}

juce::String stripTrailingZeros (juce::String text)
{
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    return text == "-0" ? juce::String ("0") : text;
}
} // namespace

std::unique_ptr<juce::AudioParameterBool> makeEasyPowerParameter (const juce::String& suffix)
{
    return makeBool (OrvixParamIds::easyPower, "Easy Mode", suffix);
}

std::unique_ptr<juce::AudioParameterFloat> makeEasySensParameter (const juce::String& suffix)
{
    return makeFloat (OrvixParamIds::easySens, "Easy Sens", suffix, easySensRange, 25.0f);
}

std::unique_ptr<juce::AudioParameterBool> makeEasyVocalParameter (const juce::String& suffix)
{
    return makeBool (OrvixParamIds::easyVocal, "Easy Vocal", suffix);
}

std::unique_ptr<juce::AudioParameterFloat> makeThresholdParameter (const juce::String& suffix)
{
    return makeFloat (OrvixParamIds::threshold, "Threshold", suffix, thresholdRange, -18.0f);
}

std::unique_ptr<juce::AudioParameterFloat> makeRatioParameter (const juce::String& suffix)
{
    return makeFloat (OrvixParamIds::ratio, "Ratio", suffix, ratioRange, 4.0f);
}

std::unique_ptr<juce::AudioParameterFloat> makeAttackParameter (const juce::String& suffix)
{
    return makeFloat (OrvixParamIds::attack, "Attack", suffix, attackRange, 0.25f);
}

std::unique_ptr<juce::AudioParameterFloat> makeReleaseParameter (const juce::String& suffix)
{
    return makeFloat (OrvixParamIds::release, "Release", suffix, releaseRange, 250.0f);
}

std::unique_ptr<juce::AudioParameterFloat> makeKneeParameter (const juce::String& suffix)
{
    return makeFloat (OrvixParamIds::knee, "Knee", suffix, kneeRange, 24.0f);
}

std::unique_ptr<juce::AudioParameterFloat> makeKneeDepthParameter (const juce::String& suffix)
{
    return makeFloat (OrvixParamIds::kneeDepth, "Knee Depth", suffix, kneeDepthRange, 33.0f);
}

std::unique_ptr<juce::AudioParameterFloat> makeKneeSlopeParameter (const juce::String& suffix)
{
    return makeFloat (OrvixParamIds::kneeSlope, "Knee Slope", suffix, kneeSlopeRange, 50.0f);
}

std::unique_ptr<juce::AudioParameterFloat> makeKneeRangeParameter (const juce::String& suffix)
{
    return makeFloat (OrvixParamIds::kneeRange, "Knee Range", suffix, kneeRangeRange, 60.0f);
}

std::unique_ptr<juce::AudioParameterFloat> makeMakeUpParameter (const juce::String& suffix)
{
    return makeFloat (OrvixParamIds::makeUp, "MakeUp", suffix, makeUpRange, 0.0f);
}

std::unique_ptr<juce::AudioParameterBool> makeAutoMakeUpParameter (const juce::String& suffix)
{
    return makeBool (OrvixParamIds::autoMakeUp, "Auto MakeUp", suffix);
}

std::unique_ptr<juce::AudioParameterFloat> makeDryWetParameter (const juce::String& suffix)
{
    return makeFloat (OrvixParamIds::dryWet, "Mix", suffix, dryWetRange, 100.0f);
}

std::unique_ptr<juce::AudioParameterBool> makeExtSideChainParameter (const juce::String& suffix)
{
    return makeBool (OrvixParamIds::extSideChain, "Ext SC", suffix);
}

std::unique_ptr<juce::AudioParameterFloat> makeSideChainLevelParameter (const juce::String& suffix)
{
    return makeFloat (OrvixParamIds::sideChainLevel, "SideChain Level", suffix, sideChainLevelRange, 0.0f);
}

std::unique_ptr<juce::AudioParameterChoice> makeSideChainProcessingParameter (const juce::String& suffix)
{
    const auto fullName = "Processing" + suffix;
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { OrvixParamIds::sideChainProcessing + suffix, 1 }, fullName,
                                                         sideChainProcessingChoices, 0,
                                                         juce::AudioParameterChoiceAttributes().withAutomatable (true).withLabel (fullName));
}

std::unique_ptr<juce::AudioParameterFloat> makeChannelLinkParameter (const juce::String& suffix)
{
    return makeFloat (OrvixParamIds::channelLink, "Channel link", suffix, channelLinkRange, 100.0f);
}

int decimalPlacesOfStep (float interval) noexcept
{
    if (! (interval > 0.0f))
        return 2;

    for (int places = 0; places < 7; ++places)
    {
        const auto scaled = (double) interval * std::pow (10.0, places);
        if (std::abs (scaled - std::round (scaled)) < 1.0e-4 * juce::jmax (1.0, scaled))
            return places;
    }

    return 7;
}

juce::String formatParameterValue (float value, int maximumStringLength, int decimalPlaces)
{
    // The host's maximum length is a limit on the text, not a number of decimals: with it as decimals a
    // host asking for 128 characters would show "4.0099999904632568359375".
    for (auto places = juce::jmax (0, decimalPlaces);; --places)
    {
        auto text = stripTrailingZeros (places > 0 ? juce::String (value, places) : juce::String (juce::roundToInt (value)));

        // Decimals are dropped first; a whole number is never cut, since a shorter one would be a different value.
        if (maximumStringLength <= 0 || text.length() <= maximumStringLength || places == 0)
            return text;
    }
}

std::array<bdx::BandSettings, 3> getSideChainStartBands()
{
    auto band = [] (bdx::FilterType type, float freqHz, float slopeDbPerOct) {
        bdx::BandSettings settings;
        settings.used = true;
        settings.powered = false;
        settings.type = (int) type;
        settings.freq = freqHz;
        settings.gain = 0.0f;
        settings.q = 0.707f;
        settings.slope = slopeDbPerOct;
        settings.routing = 0;
        settings.minGain = -30.0f;
        settings.maxGain = 30.0f;
        return settings;
    };
    return { band (bdx::FilterType::HighPass, 100.0f, 24.0f), band (bdx::FilterType::Peak, 700.0f, 12.0f),
             band (bdx::FilterType::LowPass, 5000.0f, 24.0f) };
}

void addOrvixParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    layout.add (makeEasyPowerParameter(), makeEasySensParameter(), makeEasyVocalParameter(), makeThresholdParameter(),
                makeRatioParameter(), makeAttackParameter(), makeReleaseParameter(), makeKneeParameter(), makeKneeDepthParameter(),
                makeKneeSlopeParameter(), makeKneeRangeParameter(), makeMakeUpParameter(), makeAutoMakeUpParameter(),
                makeDryWetParameter(), makeExtSideChainParameter(), makeSideChainLevelParameter(),
                makeSideChainProcessingParameter(), makeChannelLinkParameter());

    // Which band controls hosts may automate: type, slope, gain and q.
    struct BandAutomation
    {
        bool type, slope, gain, q;
    };

    constexpr BandAutomation automation[] = {
        { false, true, false, false },
        { true, false, true, true },
        { false, true, false, false },
    };

    const auto startBands = getSideChainStartBands();
    for (int band = 0; band < (int) sideChainBandPrefixes.size(); ++band)
    {
        const auto& a = automation[band];
        const auto& start = startBands[(size_t) band];
        layout.add (bdx::makeBandUsedParameter (band, start.used));
        layout.add (bdx::makeBandPoweredParameter (band, start.powered));
        layout.add (bdx::makeBandTypeParameter (band, a.type, start.type));
        layout.add (bdx::makeBandSlopeParameter (band, a.slope, bdx::slopeChoiceIndex (start.slope)));
        layout.add (bdx::makeBandFreqParameter (band, start.freq));
        layout.add (bdx::makeBandGainParameter (band, a.gain, start.gain));
        layout.add (bdx::makeBandQParameter (band, a.q, start.q));
    }
}

// The framework calls this at the end of its common parameters; defined here so that whatever uses the
// product's parameters also links the hook.
void addProductParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout)
{
    addOrvixParameters (layout);
}
