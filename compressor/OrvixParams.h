#pragma once

#include <eq/engine/BandSettings.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

/** Ids of the product's own parameters, in layout order. */
namespace OrvixParamIds
{
constexpr const char* easyPower = "easy_power";
constexpr const char* easySens = "easy_sens";
constexpr const char* easyVocal = "easy_vocal";
constexpr const char* threshold = "threshold";
constexpr const char* ratio = "ratio";
constexpr const char* attack = "attack";
constexpr const char* release = "release";
constexpr const char* knee = "knee";
constexpr const char* kneeDepth = "knee_depth";
constexpr const char* kneeSlope = "knee_slope";
constexpr const char* kneeRange = "knee_range";
constexpr const char* makeUp = "make_up";
constexpr const char* autoMakeUp = "auto_makeup";
constexpr const char* dryWet = "dry_wet";
constexpr const char* extSideChain = "ext-side-chain";
constexpr const char* sideChainLevel = "sc_level";
constexpr const char* sideChainProcessing = "sc_processing";
constexpr const char* channelLink = "sc_ch_link";

constexpr int numProductParameters = 18;
} // namespace OrvixParamIds

/** Names of the side-chain processing modes; index = the engine's side-chain mode. */
extern const juce::StringArray sideChainProcessingChoices;

/** One product parameter as the table holds it. */
struct OrvixParameterSpec
{
    enum class Kind
    {
        number, // a float shown with the decimals of its step
        toggle, // a switch, 0 or 1
        choice  // an index into sideChainProcessingChoices
    };

    const char* id;
    const char* name;
    Kind kind;
    juce::NormalisableRange<float> range;
    float defaultValue;  // plain value
    int preparationRank; // position in the dispatch of a preparation
};

/** The product parameters in layout order: the one table that ids, names, ranges and defaults come from. */
const std::array<OrvixParameterSpec, OrvixParamIds::numProductParameters>& getOrvixParameterSpecs();

/** The table entry of a product parameter id. */
const OrvixParameterSpec& getOrvixParameterSpec (const char* id);

/** The product parameter ids in the order a preparation pushes them through the dispatch: the knee's shape
    parameters come last. */
std::array<const char*, OrvixParamIds::numProductParameters> getPreparationOrder();

/** One definition per product parameter, each made from its table entry. The suffix is appended to both id
    and name. */
std::unique_ptr<juce::AudioParameterBool> makeEasyPowerParameter (const juce::String& suffix = {});
std::unique_ptr<juce::AudioParameterFloat> makeEasySensParameter (const juce::String& suffix = {});
std::unique_ptr<juce::AudioParameterBool> makeEasyVocalParameter (const juce::String& suffix = {});
std::unique_ptr<juce::AudioParameterFloat> makeThresholdParameter (const juce::String& suffix = {});
std::unique_ptr<juce::AudioParameterFloat> makeRatioParameter (const juce::String& suffix = {});
std::unique_ptr<juce::AudioParameterFloat> makeAttackParameter (const juce::String& suffix = {});
std::unique_ptr<juce::AudioParameterFloat> makeReleaseParameter (const juce::String& suffix = {});
std::unique_ptr<juce::AudioParameterFloat> makeKneeParameter (const juce::String& suffix = {});
std::unique_ptr<juce::AudioParameterFloat> makeKneeDepthParameter (const juce::String& suffix = {});
std::unique_ptr<juce::AudioParameterFloat> makeKneeSlopeParameter (const juce::String& suffix = {});
std::unique_ptr<juce::AudioParameterFloat> makeKneeRangeParameter (const juce::String& suffix = {});
std::unique_ptr<juce::AudioParameterFloat> makeMakeUpParameter (const juce::String& suffix = {});
std::unique_ptr<juce::AudioParameterBool> makeAutoMakeUpParameter (const juce::String& suffix = {});
std::unique_ptr<juce::AudioParameterFloat> makeDryWetParameter (const juce::String& suffix = {});
std::unique_ptr<juce::AudioParameterBool> makeExtSideChainParameter (const juce::String& suffix = {});
std::unique_ptr<juce::AudioParameterFloat> makeSideChainLevelParameter (const juce::String& suffix = {});
std::unique_ptr<juce::AudioParameterChoice> makeSideChainProcessingParameter (const juce::String& suffix = {});
std::unique_ptr<juce::AudioParameterFloat> makeChannelLinkParameter (const juce::String& suffix = {});

/** Text a host shows for a float product parameter: the value with as many decimals as its step has,
    trailing zeros and a bare decimal point removed. When maximumStringLength is positive and the text is longer,
    decimals are dropped until it fits; the whole number is kept even when it alone is longer. */
juce::String formatParameterValue (float value, int maximumStringLength, int decimalPlaces);

/** The decimals a step needs: 0 for whole steps, 2 for 0.01; 2 for a continuous range. */
int decimalPlacesOfStep (float interval) noexcept;

/** The side-chain bands a new processor starts with, band 0 first: high-pass 100 Hz and low-pass 5 kHz at
    24 dB/oct around a 700 Hz peak, all used and switched off. They are also the band parameters' defaults,
    so that a host's reset and the factory presets start from the sound of a new processor. */
std::array<bdx::BandSettings, 3> getSideChainStartBands();

/** Appends the eighteen product parameters, then the seven parameters of each side-chain band
    (used, powered, type, slope, freq, gain, q), band 0 first, with the start-up bands as defaults. */
void addOrvixParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout);
