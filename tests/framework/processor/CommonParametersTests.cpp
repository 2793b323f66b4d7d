/*
 * Pins the parameter tree that cmn::createCommonParameters lays out, and the law that turns a
 * level value into a gain. Tests on live parameters build a fresh CommonTree and look parameters
 * up by id, so no state passes between them. The gain test calls its free function directly and
 * needs no tree.
 */
#include <framework/processor/CommonParameters.h>
#include <support/NullProcessor.h>

#include "TestProduct.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** A parameter tree built from the common layout, as the processor builds "params". */
struct CommonTree
{
    orvix::test::NullProcessor owner;
    // Needs owner built first, since the tree keeps a reference to it and adds the parameters to
    // it; members are built in declaration order.
    juce::AudioProcessorValueTreeState tree { owner, nullptr, "params", cmn::createCommonParameters() };

    // The id must be in the layout: getParameter returns null for an unknown one, and this
    // dereferences it.
    juce::RangedAudioParameter& get (const char* id) { return *tree.getParameter (id); }
};
} // namespace

TEST (CommonParameters, LayoutPutsCommonParametersFirstThenTheProducts)
{
    CommonTree t;
    juce::StringArray ids;
    for (auto* p : t.owner.getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());

    EXPECT_EQ (ids, juce::StringArray ({ "in_level", "bypass", "out_level", "threshold", "mix", "punch" }));

    auto& in = t.get ("in_level");
    EXPECT_EQ (in.getName (100), "Input");
    EXPECT_EQ (t.get ("out_level").getName (100), "Output");
    EXPECT_EQ (t.get ("bypass").getName (100), "Bypass");
    EXPECT_EQ (in.getCategory(), juce::AudioProcessorParameter::inputGain);
    EXPECT_EQ (t.get ("out_level").getCategory(), juce::AudioProcessorParameter::outputGain);
    EXPECT_TRUE (in.isAutomatable());
    EXPECT_FALSE (in.isMetaParameter());
    EXPECT_EQ (in.getLabel(), "");
    EXPECT_FLOAT_EQ (in.getDefaultValue(), 0.7408182f);
    EXPECT_FLOAT_EQ (t.get ("out_level").getValue(), 0.7408182f);
    EXPECT_EQ (t.get ("bypass").getValue(), 0.0f);
    EXPECT_EQ (t.get ("bypass").getCurrentValueAsText(), "Off");
}

TEST (CommonParameters, LevelRangeOnlyLimitsValues)
{
    CommonTree t;
    const auto& range = t.get ("in_level").getNormalisableRange();
    for (float v : { -0.5f, 0.0f, 0.25f, 0.7408182f, 1.0f, 3.0f })
    {
        SCOPED_TRACE (v);
        const float limited = juce::jlimit (0.0f, 1.0f, v);
        EXPECT_EQ (range.convertTo0to1 (v), limited);
        EXPECT_EQ (range.snapToLegalValue (v), limited);
        EXPECT_EQ (range.convertFrom0to1 (limited), limited); // JUCE asserts on inputs outside 0..1
    }
}

TEST (CommonParameters, LevelValueToGainFollowsTheLevelLaw)
{
    struct Case
    {
        float value, gain;
    };
    // The expected gains follow dB = 20 * (ln value + 0.3): 1.0 gives 6 dB, a gain of 10^0.3 =
    // 1.9952623, and exp (-1.3) gives -20 dB. Below -100 dB, and for negative or NaN values, the
    // gain is 0.
    const Case cases[] = {
        { std::exp (-0.3f), 1.0f },          // 0 dB
        { 1.0f, 1.9952623f },                // +6 dB
        { std::exp (-1.3f), 0.1f },          // -20 dB
        { 0.0049917f, 1.0e-5f },             // just above -100 dB
        { std::exp (-5.3f) * 0.999f, 0.0f }, // below -100 dB
        { 0.004f, 0.0f },
        { 0.0f, 0.0f },
        { -1.0f, 0.0f },
        { std::nanf (""), 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // The fixed 1e-7 leaves some tolerance where the expected gain is 0, yet still tells 1e-5
        // from 0.
        EXPECT_NEAR (cmn::levelValueToGain (c.value), c.gain, c.gain * 1.0e-5f + 1.0e-7f);
    }
}

TEST (CommonParameters, BypassTexts)
{
    CommonTree t;
    auto& bypass = t.get ("bypass");
    EXPECT_EQ (bypass.getText (1.0f, 2), "On");
    EXPECT_EQ (bypass.getText (0.0f, 100), "Off");

    // Of these texts just the spellings "On" and "on" switch bypass on; matching does not ignore
    // case in general.
    const std::pair<const char*, float> cases[] = { { "On", 1.0f }, { "on", 1.0f }, { "ON", 0.0f }, { "1", 0.0f }, { "true", 0.0f }, { "Off", 0.0f }, { "", 0.0f } };
    for (const auto& [text, value] : cases)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (bypass.getValueForText (text), value);
    }
}
