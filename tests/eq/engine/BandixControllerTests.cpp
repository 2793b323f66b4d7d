/*
 * Checks how band settings are turned into parameter values, first through the free functions that
 * resolve type, gain and slope, then through the controller that applies them. In the controller
 * tests, setBand writes the resolved settings to the parameters, from where they reach the
 * processor, and hands the previous settings back in the caller's struct. Parameter values can be
 * read at once, whereas the state trees are read after flushStates.
 */
#include "EqTestTrees.h"

#include <eq/engine/SideChainBandIds.h>
#include <eq/engine/BandixController.h>

#include <gtest/gtest.h>

using orvix::test::EqTestTrees;

TEST (BandixController, AutomaticTypeFollowsFrequency)
{
    const std::pair<float, bdx::FilterType> cases[] = {
        { 19.9f, bdx::FilterType::HighPass },
        { 20.0f, bdx::FilterType::LowShelf },
        { 49.9f, bdx::FilterType::LowShelf },
        { 50.0f, bdx::FilterType::Peak },
        { 4999.0f, bdx::FilterType::Peak },
        { 5000.0f, bdx::FilterType::HighShelf },
        { 15000.0f, bdx::FilterType::LowPass },
    };
    // Each limit belongs to the range above it: 19.9 Hz gives a high-pass, but exactly 20 Hz
    // already gives a low shelf.
    for (const auto& [freq, type] : cases)
        EXPECT_EQ (bdx::resolveFilterType (bdx::automaticFilterType, freq), (int) type) << freq;

    // An explicit type ignores the frequency. Automatic choice would give a high-pass at 10 Hz.
    EXPECT_EQ (bdx::resolveFilterType ((int) bdx::FilterType::Notch, 10.0f), (int) bdx::FilterType::Notch);
}

TEST (BandixController, GainIsAdjustedForTheTypeAndClamped)
{
    struct Case
    {
        bdx::FilterType type;
        float gain, expected;
    };
    const Case cases[] = {
        { bdx::FilterType::LowShelf, 20.0f, 30.0f },
        { bdx::FilterType::HighShelf, -4.0f, -8.0f },
        { bdx::FilterType::HighPass, 12.0f, 0.0f },
        { bdx::FilterType::TiltShelf, 6.0f, 0.0f },
        { bdx::FilterType::Peak, -40.0f, -30.0f },
        { bdx::FilterType::Peak, 7.5f, 7.5f },
    };
    // Shelf gains are doubled before the clamp: 20 dB becomes 40 and is limited to 30, and -4 dB
    // becomes -8. High-pass and tilt shelf end at zero, while a peak is just clamped.
    for (const auto& c : cases)
        EXPECT_EQ (bdx::adjustBandGain ((int) c.type, c.gain, -30.0f, 30.0f), c.expected) << (int) c.type << " " << c.gain;
}

TEST (BandixController, SlopeMapsToFirstChoiceNotBelowIt)
{
    // An exact choice keeps its index, so 12 gives 1, and 13 moves up to 2. Slopes beyond the last
    // choice stay at index 6.
    const std::pair<float, int> cases[] = { { 0.0f, 0 }, { 6.0f, 0 }, { 12.0f, 1 }, { 13.0f, 2 }, { 72.0f, 5 }, { 73.0f, 6 }, { 100.0f, 6 } };
    for (const auto& [slope, index] : cases)
        EXPECT_EQ (bdx::slopeChoiceIndex (slope), index) << slope;
}

class BandixControllerTrees : public ::testing::Test
{
protected:
    float band (int b, const char* suffix) { return EqTestTrees::get (trees.params, makeBandParamId (suffix, (unsigned) b)); }

    // The trees must be declared before the controller, which is built from them; members are
    // destroyed in reverse, so the controller goes first.
    EqTestTrees trees;
    std::unique_ptr<bdx::BandixController<float>> controller = makeSideChainEq (trees.params, trees.otherState);
};

TEST_F (BandixControllerTrees, SetBandWritesParametersAndReturnsThePreviousSettings)
{
    bdx::BandSettings s;
    s.used = false; // a set band is always used
    s.powered = false;
    s.type = bdx::automaticFilterType;
    s.freq = 30.0f;
    s.gain = 5.0f;
    s.q = 2.0f;
    s.slope = 13.0f;
    // Automatic type at 30 Hz resolves to a low shelf, which doubles the gain from 5 to 10 dB, and
    // slope 13 becomes choice 2. The struct is overwritten with the band's previous settings, so
    // it can't be reused for a second call as it stands.
    ASSERT_TRUE (controller->setBand (1, s, false));

    EXPECT_EQ (band (1, "used"), 1.0f);
    EXPECT_EQ (band (1, "powered"), 0.0f);
    EXPECT_EQ (band (1, "type"), (float) bdx::FilterType::LowShelf);
    EXPECT_NEAR (band (1, "freq"), 30.0f, 0.05f);
    EXPECT_NEAR (band (1, "gain"), 10.0f, 0.01f);
    EXPECT_NEAR (band (1, "q"), 2.0f, 0.001f);
    EXPECT_EQ (band (1, "slope"), 2.0f);
    EXPECT_EQ (band (0, "used"), 0.0f);

    // The caller gets the defaults back; the controller keeps the resolved settings.
    EXPECT_EQ (s.type, 0);
    EXPECT_EQ (s.freq, 1000.0f);
    EXPECT_EQ (controller->bandSettings[1].type, (int) bdx::FilterType::LowShelf);
    EXPECT_EQ (controller->bandSettings[1].gain, 10.0f);

    // The processor hears the changes at once.
    EXPECT_TRUE (controller->processor->bands[1].used.load());
    EXPECT_TRUE (controller->processor->bands[1].off.load());

    // Nothing is selected without select.
    EXPECT_EQ (EqTestTrees::get (trees.otherState, "highlighted_band_idx"), -1.0f);
}

TEST_F (BandixControllerTrees, SelectWritesTheViewParameters)
{
    bdx::BandSettings s;
    ASSERT_TRUE (controller->setBand (2, s, true));
    EXPECT_EQ (EqTestTrees::get (trees.otherState, "selected_band_idx"), 2.0f);
    EXPECT_EQ (trees.otherState.getParameter ("selected_band_idx")->getValue(), 2.0f / 15.0f);
    EXPECT_EQ (EqTestTrees::get (trees.otherState, "highlighted_band_idx"), 2.0f);
    // A normalised value of 1 means that band 2, the last one, is the top of this parameter's
    // range.
    EXPECT_EQ (trees.otherState.getParameter ("highlighted_band_idx")->getValue(), 1.0f);
}

// Valid bands are 0 to 2. A refused call must also leave the caller's struct alone, which the
// unchanged 300 Hz shows, and must ignore the request to select.
TEST_F (BandixControllerTrees, BandIndexOutsideTheBandsChangesNothing)
{
    bdx::BandSettings s;
    s.freq = 300.0f;
    EXPECT_FALSE (controller->setBand (3, s, true));
    EXPECT_FALSE (controller->setBand (-1, s, true));
    EXPECT_EQ (s.freq, 300.0f);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (band (b, "used"), 0.0f);
    EXPECT_EQ (EqTestTrees::get (trees.otherState, "selected_band_idx"), 0.0f);
}

TEST_F (BandixControllerTrees, NonNumbersBecomeDefaults)
{
    bdx::BandSettings s;
    s.freq = std::numeric_limits<float>::quiet_NaN();
    // Infinity falls back to the default of 0 dB; it is not clamped to the largest gain.
    s.gain = std::numeric_limits<float>::infinity();
    ASSERT_TRUE (controller->setBand (0, s, false));
    EXPECT_NEAR (band (0, "freq"), 1000.0f, 0.05f);
    EXPECT_EQ (band (0, "gain"), 0.0f);
}

// The second edit changes type, frequency, gain and power together. A single undo has to bring
// back all four, and must stop at the first edit without running on to the defaults.
TEST_F (BandixControllerTrees, OneUndoStepRestoresTheWholeBand)
{
    bdx::BandSettings first;
    first.freq = 200.0f;
    first.gain = 6.0f;
    controller->setBand (0, first, false);
    controller->flushStates();

    bdx::BandSettings second;
    second.type = (int) bdx::FilterType::HighShelf;
    second.freq = 8000.0f;
    second.gain = -3.0f;
    second.powered = false;
    controller->setBand (0, second, false);
    controller->flushStates();
    ASSERT_NEAR (band (0, "freq"), 8000.0f, 0.1f);

    ASSERT_TRUE (trees.undoManager.undo());
    EXPECT_NEAR (band (0, "freq"), 200.0f, 0.05f);
    EXPECT_NEAR (band (0, "gain"), 6.0f, 0.01f);
    EXPECT_EQ (band (0, "type"), 0.0f);
    EXPECT_EQ (band (0, "powered"), 1.0f);
}

// The values are read from the tree children, not from the parameters, since JUCE copies parameter
// values into its state tree later unless they are flushed.
TEST_F (BandixControllerTrees, FlushStatesWritesValuesIntoTheTrees)
{
    bdx::BandSettings s;
    s.freq = 440.0f;
    controller->setBand (1, s, true);
    controller->flushStates();

    const auto state = trees.params.state.getChildWithProperty ("id", "SC_Mid_freq");
    ASSERT_TRUE (state.isValid());
    EXPECT_NEAR ((float) state.getProperty ("value"), 440.0f, 0.05f);
    EXPECT_EQ ((float) trees.otherState.state.getChildWithProperty ("id", "selected_band_idx").getProperty ("value"), 1.0f);
}
