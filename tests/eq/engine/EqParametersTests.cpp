/*
 * Builds the equaliser's parameters through their factory functions and checks ids, order, texts,
 * defaults and automation flags. Defaults are read in normalised form and turned back into raw
 * units by each parameter's own range, so the ranges are tested along with them. The remaining
 * tests hold the choice names against the value tables they index, and check the spacing of the
 * display frequency grid.
 */
#include <eq/engine/DisplayFrequencies.h>
#include <eq/engine/EqParameters.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Keeps the array's order, so comparing the result with a list tests order and content together.
juce::StringArray idsOf (const juce::OwnedArray<juce::RangedAudioParameter>& params)
{
    juce::StringArray ids;
    for (auto* p : params)
        ids.add (p->getParameterID());
    return ids;
}

// Goes through the base class, where getDefaultValue is public; JUCE's concrete parameter classes
// override it as private. The result lies between 0 and 1.
float normalisedDefault (const juce::AudioProcessorParameter& p)
{
    return p.getDefaultValue();
}
} // namespace

TEST (EqParameters, GlobalParametersComeInTheirFixedOrderWithEmptyNames)
{
    const auto params = bdx::createGlobalParameters();
    // The order counts, as other tests here pick parameters by position, such as 1 for the
    // highlighted band and 11 for the conflict scale.
    const juce::StringArray expected { "selected_band_idx", "highlighted_band_idx", "maximum_db", "fft_in_on", "fft_out_on", "fft_side_on",
                                       "fft_order", "fft_speed", "fft_tilt", "conflict_on", "conflict_strength", "conflict_scale" };
    EXPECT_EQ (idsOf (params), expected);
    // Stops the test on a wrong count, before the single parameters are looked at.
    ASSERT_EQ (params.size(), bdx::numGlobalParameters);

    for (auto* p : params)
    {
        SCOPED_TRACE (p->getParameterID().toStdString());
        EXPECT_TRUE (p->getName (100).isEmpty());
        EXPECT_TRUE (p->getLabel().isEmpty());
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->getVersionHint(), 1);
    }
}

TEST (EqParameters, GlobalParameterDefaults)
{
    const auto params = bdx::createGlobalParameters();
    struct Case
    {
        const char* id;
        float defaultValue; // raw value (choice index for choices)
        int numChoices;     // 0 for floats
    };
    const Case cases[] = {
        { "selected_band_idx", 0.0f, 16 },
        { "highlighted_band_idx", -1.0f, 0 },
        { "maximum_db", 2.0f, 3 },
        { "fft_in_on", 1.0f, 3 },
        { "fft_out_on", 1.0f, 3 },
        { "fft_side_on", 0.0f, 3 },
        { "fft_order", 1.0f, 3 },
        { "fft_speed", 2.0f, 6 },
        { "fft_tilt", 0.0f, 5 },
        { "conflict_on", 0.0f, 2 },
        { "conflict_strength", 0.5f, 0 },
        { "conflict_scale", 1.0f, 0 },
    };
    for (int i = 0; i < params.size(); ++i)
    {
        // Rows are matched to parameters by position, so the table needs one row per parameter in
        // creation order.
        const auto& c = cases[i];
        auto* p = params[i];
        SCOPED_TRACE (c.id);
        // For a choice the raw value is its index: 2 for maximum_db means the last of three
        // entries.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), c.defaultValue, 1e-4f);
        // A parameter that is not a choice must be listed with 0 choices, so a change of kind
        // fails as well.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
            EXPECT_EQ (choice->choices.size(), c.numChoices);
        else
            EXPECT_EQ (c.numChoices, 0);
    }
    EXPECT_EQ (params[2]->getCurrentValueAsText(), "30 dB");
    // The raw default of 1 sits at the middle of the skewed range, not at a linear proportion.
    EXPECT_NEAR (params[11]->getDefaultValue(), 0.5f, 1e-4f);
}

TEST (EqParameters, HighlightedBandTakesOnlyWholeBandIndices)
{
    const auto params = bdx::createGlobalParameters();
    auto* p = params[1];
    // The trip to normalised and back must snap to whole steps: -0.4 becomes 0, while 0.6 and 1.2
    // both become 1.
    for (const float raw : { -1.0f, -0.4f, 0.6f, 1.2f, 2.0f })
        EXPECT_EQ (p->convertFrom0to1 (p->convertTo0to1 (raw)), std::round (raw));
}

TEST (EqParameters, BandParametersAreNamedForTheirBand)
{
    struct Case
    {
        // Owning the parameter makes a row move-only, which is why the loop below takes the rows
        // by reference.
        std::unique_ptr<juce::RangedAudioParameter> param;
        const char* id;
        const char* name;
        const char* label;
        bool automatable;
        float defaultRaw;
    };
    // Bands 0, 1 and 2 carry Lo, Mid and Hi in id and name. The Hi type appears twice to show that
    // the flag changes automation and nothing else.
    Case cases[] = {
        { bdx::makeBandUsedParameter (0), "SC_Lo_used", "SC Lo Used", "", false, 0.0f },
        { bdx::makeBandPoweredParameter (1), "SC_Mid_powered", "SC Mid Powered", "", true, 1.0f },
        { bdx::makeBandTypeParameter (2, false), "SC_Hi_type", "SC Hi Type", "", false, 0.0f },
        { bdx::makeBandTypeParameter (2, true), "SC_Hi_type", "SC Hi Type", "", true, 0.0f },
        { bdx::makeBandSlopeParameter (0, true), "SC_Lo_slope", "SC Lo Slope", "", true, 1.0f },
        { bdx::makeBandFreqParameter (0), "SC_Lo_freq", "SC Lo Freq", "Freq", true, 1000.0f },
        { bdx::makeBandGainParameter (1, false), "SC_Mid_gain", "SC Mid Gain", "Gain", false, 0.0f },
        { bdx::makeBandQParameter (2, true), "SC_Hi_q", "SC Hi Q", "Q", true, 0.707f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (c.param->getParameterID(), c.id);
        EXPECT_EQ (c.param->getName (100), c.name);
        EXPECT_EQ (c.param->getLabel(), c.label);
        EXPECT_EQ (c.param->isAutomatable(), c.automatable);
        EXPECT_EQ (c.param->getVersionHint(), 1);
        // The tolerance allows for float rounding on the way through a skewed range and back, as
        // with 1000 Hz or a Q of 0.707.
        EXPECT_NEAR (c.param->convertFrom0to1 (c.param->getDefaultValue()), c.defaultRaw, 1e-3f);
    }
}

TEST (EqParameters, SkewedRangesPutTheirCentreAtTheMiddle)
{
    EXPECT_NEAR (normalisedDefault (*bdx::makeBandFreqParameter (0)), 0.5f, 1e-4f);
    EXPECT_NEAR (bdx::bandQRange.convertTo0to1 (1.0f), 0.5f, 1e-4f);
    // The default Q of 0.707 lies below the centre of 1, so it must land in the lower half.
    EXPECT_LT (normalisedDefault (*bdx::makeBandQParameter (0, true)), 0.5f);
    EXPECT_NEAR (bdx::conflictScaleRange.convertTo0to1 (1.0f), 0.5f, 1e-4f);
    // JUCE derives such a skew as log 0.5 divided by the log of the centre's linear proportion of
    // the range. A skew below 1 gives the low values more of the travel.
    EXPECT_NEAR (bdx::bandFrequencyRange.skew, 0.23064294f, 1e-6f);
    EXPECT_NEAR (bdx::bandQRange.skew, 0.18665241f, 1e-6f);
    EXPECT_NEAR (bdx::conflictScaleRange.skew, 0.38685280f, 1e-6f);
}

TEST (EqParameters, ChoiceListsMatchTheirTables)
{
    EXPECT_EQ (bdx::filterTypeNames.size(), 8);
    EXPECT_EQ (bdx::filterTypeNames[7], "Tilt Shelf");
    // One choice index is used for names, values and orders alike, so the lists must have equal
    // lengths.
    EXPECT_EQ ((size_t) bdx::slopeNames.size(), bdx::slopeValues.size());
    EXPECT_EQ ((size_t) bdx::slopeNames.size(), bdx::slopeOrders.size());
    // Each order adds 6 dB per octave, so order 2 must stand beside 12.
    for (size_t i = 0; i < bdx::slopeOrders.size(); ++i)
        EXPECT_EQ ((float) bdx::slopeOrders[i] * 6.0f, bdx::slopeValues[i]);
    EXPECT_EQ ((size_t) bdx::maximumDbNames.size(), bdx::maximumDbValues.size());
    EXPECT_EQ ((size_t) bdx::fftSpeedNames.size(), bdx::fftSpeedCoefficients.size());
    EXPECT_EQ ((size_t) bdx::fftTiltNames.size(), bdx::fftTiltValues.size());
    // Indices count from 0 but the labels from 1.
    EXPECT_EQ (bdx::bandIndexNames[15], "16");
    EXPECT_EQ (bdx::routingNames.joinIntoString (","), "Stereo,Left,Right,Mid,Side");
}

TEST (DisplayFrequencies, LogGridFromTenHertzTo22Kilohertz)
{
    const auto& f = bdx::displayFrequencies;
    EXPECT_EQ (f.front(), 10.0);
    EXPECT_EQ (f.back(), 22000.0);
    // From 10 to 22000 is a factor of 2200, spread over the 799 steps between 800 points.
    const double ratio = std::pow (2200.0, 1.0 / 799.0);
    for (size_t i = 1; i < f.size(); ++i)
        ASSERT_NEAR (f[i] / f[i - 1], ratio, 1e-7) << i;
    // An absolute check near the middle, at about 467 Hz, because tiny errors in each ratio could
    // add up unnoticed.
    EXPECT_NEAR (f[399], 10.0 * std::pow (2200.0, 399.0 / 799.0), 1e-5);
}
