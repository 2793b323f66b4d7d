/*
 * Turns one static table of parameter descriptions into JUCE parameters, so that id, name, range
 * and default are written down once. A lookup by id finds the table entry, a private factory picks
 * the concrete parameter class from the entry's kind, and thin typed makers cast that result for
 * callers who want a single parameter. The layout builder walks the same table in order and then
 * adds the side-chain bands, whose defaults come from the start-up bands the processor also loads.
 * The table also carries a second order, by rank, which the processor follows when it pushes the
 * values into its engines on preparation. Number formatting for hosts depends on the step size
 * held in the table.
 */
#include "OrvixParams.h"

#include <eq/engine/SideChainBandIds.h>

#include <eq/engine/BandixController.h>
#include <eq/engine/EqParameters.h>
#include <eq/engine/FilterDesign.h>
#include <eq/engine/FiniteParameter.h>
#include <framework/processor/CommonParameters.h>

#include <cmath>
#include <cstring>

// The position is the stored value, so the order is fixed by saved states and by the engine mode
// it selects. The table's upper bound for this parameter, 4, is this list's size minus one, and
// the processor clamps incoming values to the same size; a new entry has to change the table too.
const juce::StringArray sideChainProcessingChoices { "Stereo", "Mid Only", "Side Only", "Mid to Side", "Side to Mid" };

namespace
{
using Kind = OrvixParameterSpec::Kind;
namespace ids = OrvixParamIds;

// Skews put ratio 5, attack 30 ms and release 309.5 ms at the middle of their controls. The last column is
// the position in a preparation's dispatch, which sets the knee's shape after everything else.
const std::array<OrvixParameterSpec, OrvixParamIds::numProductParameters> specs { {
    { ids::easyPower, "Easy Mode", Kind::toggle, { 0.0f, 1.0f, 1.0f }, 0.0f, 0 },
    { ids::easySens, "Easy Sens", Kind::number, { 0.0f, 100.0f, 1.0f, 1.0f }, 25.0f, 1 },
    { ids::easyVocal, "Easy Vocal", Kind::toggle, { 0.0f, 1.0f, 1.0f }, 0.0f, 2 },
    { ids::threshold, "Threshold", Kind::number, { -60.0f, 10.0f, 1.0f, 1.0f }, -18.0f, 3 },
    { ids::ratio, "Ratio", Kind::number, { 1.0f, 20.0f, 0.01f, 0.44485423f }, 4.0f, 4 },
    { ids::attack, "Attack", Kind::number, { 0.01f, 250.0f, 0.01f, 0.326895f }, 0.25f, 5 },
    { ids::release, "Release", Kind::number, { 10.0f, 2500.0f, 1.0f, 0.32727677f }, 250.0f, 6 },
    { ids::knee, "Knee", Kind::number, { 0.0f, 72.0f, 1.0f, 1.0f }, 24.0f, 7 },
    { ids::kneeDepth, "Knee Depth", Kind::number, { 0.0f, 100.0f, 1.0f, 1.0f }, 33.0f, 15 },
    { ids::kneeSlope, "Knee Slope", Kind::number, { 0.0f, 100.0f, 1.0f, 1.0f }, 50.0f, 16 },
    { ids::kneeRange, "Knee Range", Kind::number, { 0.0f, 60.0f, 1.0f, 1.0f }, 60.0f, 17 },
    { ids::makeUp, "MakeUp", Kind::number, { -36.0f, 36.0f, 1.0f, 1.0f }, 0.0f, 8 },
    { ids::autoMakeUp, "Auto MakeUp", Kind::toggle, { 0.0f, 1.0f, 1.0f }, 0.0f, 9 },
    { ids::dryWet, "Mix", Kind::number, { 0.0f, 100.0f, 1.0f, 1.0f }, 100.0f, 10 },
    { ids::extSideChain, "Ext SC", Kind::toggle, { 0.0f, 1.0f, 1.0f }, 0.0f, 11 },
    { ids::sideChainLevel, "SideChain Level", Kind::number, { -36.0f, 36.0f, 1.0f, 1.0f }, 0.0f, 12 },
    { ids::sideChainProcessing, "Processing", Kind::choice, { 0.0f, 4.0f, 1.0f }, 0.0f, 13 },
    { ids::channelLink, "Channel link", Kind::number, { 0.0f, 100.0f, 1.0f, 1.0f }, 100.0f, 14 },
} };

// Both the layout and the typed makers come through here, so a parameter is built the same way
// whichever path asks for it. The return type is the common base because the concrete class is
// known only once the entry's kind has been read.
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const char* id, const juce::String& suffix)
{
    const auto& spec = getOrvixParameterSpec (id);
    const auto fullName = spec.name + suffix;
    // The 1 is JUCE's version hint, which Audio Unit builds use to keep parameter order stable
    // across releases; it is not part of the id text.
    const juce::ParameterID parameterId { spec.id + suffix, 1 };

    switch (spec.kind)
    {
        // The table holds defaults as floats, so anything above 0.5 counts as on. The range in the
        // entry is not passed on, since a bool parameter has its own.
        case Kind::toggle:
            return std::make_unique<bdx::FiniteToggleParameter> (parameterId, fullName, spec.defaultValue > 0.5f,
                                                                 juce::AudioParameterBoolAttributes().withAutomatable (true).withLabel (fullName));
        // The default is an index into the choices. The limits come from the list, not from the
        // entry's range.
        case Kind::choice:
            return std::make_unique<bdx::FiniteChoiceParameter> (parameterId, fullName, sideChainProcessingChoices, (int) spec.defaultValue,
                                                                 juce::AudioParameterChoiceAttributes().withAutomatable (true).withLabel (fullName));
        case Kind::number:
            break;
    }

    // Worked out once and captured by value, because the text function outlives this call. A ratio
    // step of 0.01 gives 2 decimals, a threshold step of 1 gives none.
    const auto decimals = decimalPlacesOfStep (spec.range.interval);
    return std::make_unique<bdx::FiniteFloatParameter> (
        parameterId, fullName, spec.range, spec.defaultValue,
        juce::AudioParameterFloatAttributes()
            .withAutomatable (true)
            .withLabel (fullName)
            .withStringFromValueFunction ([decimals] (float value, int length) { return formatParameterValue (value, length, decimals); }));
}

// ParameterType has to fit the kind in the table entry: the cast is checked by the assertion in
// debug builds only, and a release build would go on with a wrongly typed pointer. Changing an
// entry's kind therefore means changing its maker as well.
template <typename ParameterType>
std::unique_ptr<ParameterType> make (const char* id, const juce::String& suffix)
{
    auto parameter = makeParameter (id, suffix);
    jassert (dynamic_cast<ParameterType*> (parameter.get()) != nullptr);
    // Ownership moves straight from the base pointer to the typed one, so there is one owner
    // throughout.
    return std::unique_ptr<ParameterType> (static_cast<ParameterType*> (parameter.release()));
}

// "4.50" becomes "4.5", and "4.00" becomes "4." and then "4".
juce::String stripTrailingZeros (juce::String text)
{
    // Without this test a whole number would lose its own zeros: "100" would turn into "1".
    if (text.containsChar ('.'))
        text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");

    // A small negative value rounded to "-0.00" is trimmed to "-0", which is shown without its
    // sign.
    return text == "-0" ? juce::String ("0") : text;
}
} // namespace

const std::array<OrvixParameterSpec, OrvixParamIds::numProductParameters>& getOrvixParameterSpecs()
{
    return specs;
}

// Ids are compared by content, so the caller's pointer need not be one of the constants. An
// unknown id asserts in debug builds and otherwise yields the first entry, since a reference has
// to refer to something.
const OrvixParameterSpec& getOrvixParameterSpec (const char* id)
{
    for (const auto& spec : specs)
        if (std::strcmp (spec.id, id) == 0)
            return spec;
    jassertfalse; // not a product parameter
    return specs.front();
}

// Inverts the rank column: the knee depth is ninth in the table but has rank 15, so it lands in
// slot 15. The ranks must be a permutation of 0 to 17; a duplicate would overwrite one id and
// leave a null pointer in another slot, which the processor would then look up.
std::array<const char*, OrvixParamIds::numProductParameters> getPreparationOrder()
{
    std::array<const char*, OrvixParamIds::numProductParameters> order {};
    for (const auto& spec : specs)
        order[(size_t) spec.preparationRank] = spec.id;
    return order;
}

// clang-format off
std::unique_ptr<juce::AudioParameterBool> makeEasyPowerParameter (const juce::String& suffix) { return make<juce::AudioParameterBool> (ids::easyPower, suffix); }
std::unique_ptr<juce::AudioParameterFloat> makeEasySensParameter (const juce::String& suffix) { return make<juce::AudioParameterFloat> (ids::easySens, suffix); }
std::unique_ptr<juce::AudioParameterBool> makeEasyVocalParameter (const juce::String& suffix) { return make<juce::AudioParameterBool> (ids::easyVocal, suffix); }
std::unique_ptr<juce::AudioParameterFloat> makeThresholdParameter (const juce::String& suffix) { return make<juce::AudioParameterFloat> (ids::threshold, suffix); }
std::unique_ptr<juce::AudioParameterFloat> makeRatioParameter (const juce::String& suffix) { return make<juce::AudioParameterFloat> (ids::ratio, suffix); }
std::unique_ptr<juce::AudioParameterFloat> makeAttackParameter (const juce::String& suffix) { return make<juce::AudioParameterFloat> (ids::attack, suffix); }
std::unique_ptr<juce::AudioParameterFloat> makeReleaseParameter (const juce::String& suffix) { return make<juce::AudioParameterFloat> (ids::release, suffix); }
std::unique_ptr<juce::AudioParameterFloat> makeKneeParameter (const juce::String& suffix) { return make<juce::AudioParameterFloat> (ids::knee, suffix); }
std::unique_ptr<juce::AudioParameterFloat> makeKneeDepthParameter (const juce::String& suffix) { return make<juce::AudioParameterFloat> (ids::kneeDepth, suffix); }
std::unique_ptr<juce::AudioParameterFloat> makeKneeSlopeParameter (const juce::String& suffix) { return make<juce::AudioParameterFloat> (ids::kneeSlope, suffix); }
std::unique_ptr<juce::AudioParameterFloat> makeKneeRangeParameter (const juce::String& suffix) { return make<juce::AudioParameterFloat> (ids::kneeRange, suffix); }
std::unique_ptr<juce::AudioParameterFloat> makeMakeUpParameter (const juce::String& suffix) { return make<juce::AudioParameterFloat> (ids::makeUp, suffix); }
std::unique_ptr<juce::AudioParameterBool> makeAutoMakeUpParameter (const juce::String& suffix) { return make<juce::AudioParameterBool> (ids::autoMakeUp, suffix); }
std::unique_ptr<juce::AudioParameterFloat> makeDryWetParameter (const juce::String& suffix) { return make<juce::AudioParameterFloat> (ids::dryWet, suffix); }
std::unique_ptr<juce::AudioParameterBool> makeExtSideChainParameter (const juce::String& suffix) { return make<juce::AudioParameterBool> (ids::extSideChain, suffix); }
std::unique_ptr<juce::AudioParameterFloat> makeSideChainLevelParameter (const juce::String& suffix) { return make<juce::AudioParameterFloat> (ids::sideChainLevel, suffix); }
std::unique_ptr<juce::AudioParameterChoice> makeSideChainProcessingParameter (const juce::String& suffix) { return make<juce::AudioParameterChoice> (ids::sideChainProcessing, suffix); }
std::unique_ptr<juce::AudioParameterFloat> makeChannelLinkParameter (const juce::String& suffix) { return make<juce::AudioParameterFloat> (ids::channelLink, suffix); }
// clang-format on

int decimalPlacesOfStep (float interval) noexcept
{
    // Written as a negation so that NaN takes this branch along with zero and negative steps.
    if (! (interval > 0.0f))
        return 2;

    for (int places = 0; places < 7; ++places)
    {
        const auto scaled = (double) interval * std::pow (10.0, places);
        // The tolerance absorbs float error: 0.01f is slightly below 0.01, but times 100 it is
        // within 1e-4 of 1, so the answer is 2. Above 1 the tolerance grows with the scaled value,
        // as the error does.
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
        // Each pass rounds the original value afresh instead of cutting the previous text: 12.34
        // with a limit of 4 gives "12.34", which is too long, then "12.3". Zeros go before the
        // length is measured, so they never cost a real decimal. The pass at 0 places always
        // returns, which ends the loop.
        auto text = stripTrailingZeros (places > 0 ? juce::String (value, places) : juce::String (juce::roundToInt (value)));

        // Decimals are dropped first; a whole number is never cut, since a shorter one would be a different value.
        if (maximumStringLength <= 0 || text.length() <= maximumStringLength || places == 0)
            return text;
    }
}

// The array index is the band number. The automation rows below and the processor's editor flags
// both rely on the peak being band 1, between the two filters.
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
        // Held in dB per octave here; the slope parameter wants a choice index instead, so the
        // layout converts it.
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
    // Table order becomes layout order, so moving a row in the table moves the parameter in the
    // layout.
    for (const auto& spec : specs)
        layout.add (makeParameter (spec.id, {}));

    // Which band controls hosts may automate: type, slope, gain and q.
    struct BandAutomation
    {
        bool type, slope, gain, q;
    };

    // One row per band, in band order: the outer bands expose only their slope, the middle one
    // everything but its slope. The processor's constructor splits the editor controls the same
    // way. Used, powered and frequency take no flag.
    constexpr BandAutomation automation[] = {
        { false, true, false, false },
        { true, false, true, true },
        { false, true, false, false },
    };

    const auto startBands = getSideChainStartBands();
    // The prefix list sets the count, so it must not be longer than the three automation rows and
    // start bands indexed here.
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
