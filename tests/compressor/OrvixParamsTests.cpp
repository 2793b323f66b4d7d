/*
 * Checks how the compressor's parameters present themselves to a host: their order, ids, ranges,
 * defaults, automation flags and texts. The tests that need registered parameters build a
 * ParamsTree of their own and look parameters up by id, so they share no state and can run in any
 * order. No audio is processed and no message loop has to run. Most checks walk a table of cases,
 * with a trace naming the row that fails; the last two tests call the formatting and factory
 * functions directly.
 */
#include <compressor/OrvixParams.h>
#include <eq/engine/SideChainBandIds.h>

#include <framework/processor/CommonParameters.h>
#include <support/NullProcessor.h>

#include <gtest/gtest.h>

namespace
{
/** The "params" tree as the processor builds it: common parameters, then the product's. */
struct ParamsTree
{
    orvix::test::NullProcessor owner;
    // Declared after the owner because its constructor registers the parameters with that
    // processor; in the other order it would use an owner not yet built.
    juce::AudioProcessorValueTreeState tree { owner, nullptr, "params", cmn::createCommonParameters() };

    juce::RangedAudioParameter& get (const juce::String& id)
    {
        auto* p = tree.getParameter (id);
        // An unknown id throws, so the test fails with the id in its message instead of
        // dereferencing null. ASSERT macros need a void function and cannot be used here.
        if (p == nullptr)
            throw std::runtime_error (("no parameter " + id).toStdString());
        return *p;
    }
};
} // namespace

TEST (OrvixParams, TreeHoldsCommonThenProductThenBandParameters)
{
    ParamsTree t;
    juce::StringArray ids;
    // Read from the owner, not from the tree, because this is the registration order in which a
    // host sees the parameters.
    for (auto* p : t.owner.getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter&> (*p).getParameterID());

    juce::StringArray expected { "in_level", "bypass", "out_level",
                                 "easy_power", "easy_sens", "easy_vocal", "threshold", "ratio", "attack", "release", "knee",
                                 "knee_depth", "knee_slope", "knee_range", "make_up", "auto_makeup", "dry_wet", "ext-side-chain",
                                 "sc_level", "sc_processing", "sc_ch_link" };
    for (unsigned band = 0; band < 3; ++band)
        for (auto* suffix : { "used", "powered", "type", "slope", "freq", "gain", "q" })
            expected.add (makeBandParamId (suffix, band));

    // Three common, 18 product and 3 x 7 band parameters make 42, so index 41 below is the last
    // one.
    EXPECT_EQ (ids.size(), 3 + 18 + 21);
    EXPECT_EQ (ids, expected);
    // The expected band ids come from makeBandParamId() themselves; this literal pins their
    // spelling independently.
    EXPECT_EQ (expected[41], "SC_Hi_q");
}

TEST (OrvixParams, FloatParametersHaveTheirRangesDefaultsAndMidpoints)
{
    struct Case
    {
        const char* id;
        const char* name;
        float start, end, interval, defaultValue;
        float midpoint; // value at the middle of the control, before snapping to the step
    };

    // Most ranges are linear: threshold's middle is (-60 + 10) / 2 = -25. Ratio, attack and
    // release are skewed towards their low end: a linear ratio would have 10.5 in the middle, not
    // 5.
    const Case cases[] = {
        { "easy_sens", "Easy Sens", 0, 100, 1, 25, 50 },
        { "threshold", "Threshold", -60, 10, 1, -18, -25 },
        { "ratio", "Ratio", 1, 20, 0.01f, 4, 5.0f },
        { "attack", "Attack", 0.01f, 250, 0.01f, 0.25f, 30.005f },
        { "release", "Release", 10, 2500, 1, 250, 309.5f },
        { "knee", "Knee", 0, 72, 1, 24, 36 },
        { "knee_depth", "Knee Depth", 0, 100, 1, 33, 50 },
        { "knee_slope", "Knee Slope", 0, 100, 1, 50, 50 },
        { "knee_range", "Knee Range", 0, 60, 1, 60, 30 },
        { "make_up", "MakeUp", -36, 36, 1, 0, 0 },
        { "dry_wet", "Mix", 0, 100, 1, 100, 50 },
        { "sc_level", "SideChain Level", -36, 36, 1, 0, 0 },
        { "sc_ch_link", "Channel link", 0, 100, 1, 100, 50 },
    };

    ParamsTree t;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (&t.get (c.id));
        ASSERT_NE (p, nullptr);

        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, c.start);
        EXPECT_EQ (range.end, c.end);
        EXPECT_FLOAT_EQ (range.interval, c.interval);
        EXPECT_FALSE (range.symmetricSkew);
        // Asked of the range, not the parameter, because the parameter also snaps to its step:
        // release would give 310 instead of 309.5.
        EXPECT_NEAR (range.convertFrom0to1 (0.5f), c.midpoint, 0.001f);
        EXPECT_FLOAT_EQ (p->get(), c.defaultValue);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (t.get (c.id).getDefaultValue()), c.defaultValue);

        EXPECT_EQ (p->getName (100), c.name);
        EXPECT_EQ (p->getLabel(), c.name);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
    }
}

TEST (OrvixParams, SwitchesAndChoiceDefaultOffAndStereo)
{
    ParamsTree t;
    for (auto* id : { "easy_power", "easy_vocal", "auto_makeup", "ext-side-chain" })
    {
        SCOPED_TRACE (id);
        auto* p = dynamic_cast<juce::AudioParameterBool*> (&t.get (id));
        ASSERT_NE (p, nullptr);
        EXPECT_FALSE (p->get());
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_EQ (p->getLabel(), p->getName (100));
        EXPECT_EQ (p->getCurrentValueAsText(), "Off");
    }
    EXPECT_EQ (t.get ("easy_power").getName (100), "Easy Mode");
    EXPECT_EQ (t.get ("ext-side-chain").getName (100), "Ext SC");

    auto* processing = dynamic_cast<juce::AudioParameterChoice*> (&t.get ("sc_processing"));
    ASSERT_NE (processing, nullptr);
    EXPECT_EQ (processing->choices, juce::StringArray ({ "Stereo", "Mid Only", "Side Only", "Mid to Side", "Side to Mid" }));
    EXPECT_EQ (processing->getIndex(), 0);
    EXPECT_EQ (processing->getName (100), "Processing");
    // Five choices lie evenly on 0 to 1, so index 3 is the normalised value 0.75.
    EXPECT_EQ (t.get ("sc_processing").getText (processing->convertTo0to1 (3.0f), 128), "Mid to Side");
}

TEST (OrvixParams, SideChainBandsAreAutomatableWhereTheProductWantsIt)
{
    struct Case
    {
        const char* id;
        bool automatable;
    };

    // The outer bands automate their slope but not type, gain or Q; the middle band is the other
    // way round.
    const Case cases[] = {
        { "SC_Lo_used", false },
        { "SC_Lo_powered", true },
        { "SC_Lo_type", false },
        { "SC_Lo_slope", true },
        { "SC_Lo_freq", true },
        { "SC_Lo_gain", false },
        { "SC_Lo_q", false },
        { "SC_Mid_type", true },
        { "SC_Mid_slope", false },
        { "SC_Mid_gain", true },
        { "SC_Mid_q", true },
        { "SC_Hi_type", false },
        { "SC_Hi_slope", true },
        { "SC_Hi_gain", false },
        { "SC_Hi_q", false },
    };

    ParamsTree t;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (t.get (c.id).isAutomatable(), c.automatable);
    }
    EXPECT_EQ (t.get ("SC_Mid_freq").getName (100), "SC Mid Freq");
}

TEST (OrvixParams, HostTextsShowTheDecimalsOfTheStep)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    // Conversion snaps to the step first, so a release of 309.5 is shown as 310. Trailing zeros
    // are dropped: 4.5, not 4.50.
    const Case cases[] = {
        { "ratio", 4.01f, "4.01" },
        { "ratio", 4.0f, "4" },
        { "ratio", 4.5f, "4.5" },
        { "threshold", -18.0f, "-18" },
        { "attack", 0.25f, "0.25" },
        { "attack", 250.0f, "250" },
        { "release", 309.5f, "310" },
        { "make_up", 0.0f, "0" },
        { "dry_wet", 100.0f, "100" },
    };

    ParamsTree t;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.value));
        auto& p = t.get (c.id);
        // Hosts ask through the VST3 wrapper with a maximum of 128 characters.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 128), c.text);
        // A maximum length of 0 means no limit, not an empty text.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 0), c.text);
    }

    // The host's text comes back as the same value.
    auto& ratio = t.get ("ratio");
    EXPECT_FLOAT_EQ (ratio.convertFrom0to1 (ratio.getValueForText ("4.01")), 4.01f);
}

TEST (OrvixParams, FormatParameterValueFitsTheMaximumLength)
{
    struct Case
    {
        float value;
        int maximumLength, decimals;
        const char* text;
    };

    // A text that is too long loses decimals by rounding, not by cutting: 2499.6 in four
    // characters reads 2500, where a cut would read 2499. A tiny negative value reads 0, without a
    // minus sign.
    const Case cases[] = {
        { 4.5f, 128, 3, "4.5" },
        { 24.0f, 128, 2, "24" },
        { 0.25f, 128, 2, "0.25" },
        { -0.001f, 128, 2, "0" },
        { 4.0099999f, 0, 2, "4.01" },
        { 4.0099999f, 3, 2, "4" },
        { 123.45f, 4, 2, "123" },
        { 2500.0f, 3, 0, "2500" }, // the whole number stays whole: a cut one would read as another value
        { -2500.0f, 3, 0, "-2500" },
        { 2499.6f, 4, 1, "2500" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (formatParameterValue (c.value, c.maximumLength, c.decimals), c.text);
    }

    EXPECT_EQ (decimalPlacesOfStep (1.0f), 0);
    EXPECT_EQ (decimalPlacesOfStep (0.01f), 2);
    EXPECT_EQ (decimalPlacesOfStep (0.001f), 3);
    EXPECT_EQ (decimalPlacesOfStep (0.5f), 1);
    // A step of 0 means a continuous range, which has no decimals to derive, so two are used.
    EXPECT_EQ (decimalPlacesOfStep (0.0f), 2);
}

TEST (OrvixParams, SuffixGoesOnIdAndName)
{
    const auto p = makeRatioParameter ("_B");
    EXPECT_EQ (p->getParameterID(), "ratio_B");
    EXPECT_EQ (p->getName (100), "Ratio_B");
    // JUCE orders Audio Unit parameters by their version hint, so another value could change the
    // order hosts see.
    EXPECT_EQ (p->getVersionHint(), 1);

    const auto choice = makeSideChainProcessingParameter ("2");
    EXPECT_EQ (choice->getParameterID(), "sc_processing2");
}
