/*
 * Drives mtr::MeterEditor from a fake source whose snapshot the tests write by hand. One group
 * gives the meter no render manager and reads the bars' bounds and values directly; the Gpu group
 * shows it in a window, captures a rendered frame and probes single pixels. In both, a test
 * changes the source first and calls update() before it looks, because update() carries the
 * source's channel count and values into the bars.
 */
#include "PanelTestSupport.h"

#include <editor/MeterEditor.h>

#include <gtest/gtest.h>

using namespace orvix::test;

namespace
{
/** A meter view shown in a window with a render manager; bars 144 high make 2 pixels per dB over 0 … -72. */
struct GpuMeter
{
    GpuMeter (bool reversed, int channels)
        : source (reversed)
    {
        source.channels = channels;
        // Everything starts at -100 dB, empty for a level meter, so a test has to write just the
        // values it is about.
        source.setAll (-100.0f);
        auto view = std::make_unique<mtr::MeterEditor> (window.manager.get(), &source);
        // Taken before the view moves into the window; from then on this pointer does not own it.
        meter = view.get();
        meter->meterColour = juce::Colour (0xff141009);
        meter->marginLeft = meter->marginRight = 3.0f;
        // A width of 28 with margins of 3 puts a single bar at x 3 to 24, and two bars at 3 to 12
        // and 15 to 24. The pixel probes at x 14, 8 and 20 rest on this.
        window.show (std::move (view), { 0, 0, 28, 144 });
    }

    /** The next frame once the view shows the source's current values. */
    juce::Image frameAfterUpdate()
    {
        // The first update finds the new channel count and makes empty bars; the second gives them
        // the source's values.
        meter->update();
        meter->update();
        return GLTestHarness::captureFrame (*window.manager);
    }

    // Declared before the window so that it is destroyed after it: the view in the window holds a
    // pointer to this source.
    FakeMeterSource source;
    GpuWindow window { 40, 160 };
    mtr::MeterEditor* meter = nullptr;
};

const juce::Colour barBackground (0xff24201a); // 0xff141009 brightened by the bars' rule
const juce::Colour overMark (0xffff0000);

// Red must lead both other channels by more than 60, which the bar background (36, 32, 26) cannot
// do.
bool isReddish (juce::Colour c)
{
    return c.getRed() > 120 && c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60;
}
} // namespace

TEST (MeterEditor, BarsShareTheWidthBetweenTheMarginsWithGapsOfTwo)
{
    struct Case
    {
        int channels, width;
        std::vector<juce::Rectangle<int>> bars;
    };
    // For two channels, 28 less both margins leaves 22, less the gap of 2 leaves 20, so the bars
    // are 10 wide and the second starts at 3 + 10 + 2 = 15. In the last case the margins alone
    // exceed the width of 4, so the widths stop at zero instead of going negative.
    const Case cases[] = {
        { 2, 28, { { 3, 0, 10, 100 }, { 15, 0, 10, 100 } } },
        { 1, 28, { { 3, 0, 22, 100 } } },
        { 3, 4, { { 3, 0, 0, 100 }, { 3, 0, 0, 100 }, { 3, 0, 0, 100 } } }, // no room: zero widths, no crash
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channels);
        FakeMeterSource source (false);
        source.channels = c.channels;
        // Without a render manager the layout and the values can still be read; nothing is drawn
        // here.
        mtr::MeterEditor meter (nullptr, &source);
        meter.marginLeft = meter.marginRight = 3.0f;
        meter.setBounds (0, 0, c.width, 100);
        meter.update();
        // An assertion, because the loop below dereferences getBar (i) for this many bars.
        ASSERT_EQ (meter.getNumBars(), c.channels);
        for (int i = 0; i < c.channels; ++i)
            EXPECT_EQ (meter.getBar (i)->getBounds(), c.bars[(size_t) i]);
    }
}

TEST (MeterEditor, ChannelCountChangeRemakesTheBarsAndValuesFollowNextUpdate)
{
    FakeMeterSource source (false);
    source.setAll (-20.0f);
    mtr::MeterEditor meter (nullptr, &source);
    meter.setBounds (0, 0, 28, 100);

    meter.update();
    EXPECT_EQ (meter.getNumBars(), 0);
    EXPECT_FLOAT_EQ (meter.getReadoutDb(), -96.0f); // no channels: the level floor

    source.prepare (2, 48000.0);
    // The update that meets a new channel count makes the bars at -100 dB; the source's values
    // arrive with the one after.
    meter.update();
    ASSERT_EQ (meter.getNumBars(), 2);
    EXPECT_FLOAT_EQ (meter.getBar (1)->getValues().barDb, -100.0f); // made empty
    EXPECT_FALSE (meter.getBar (0)->isReversed());

    // Different fields on different channels, so that a mixed-up channel or field would show: peak
    // feeds barDb, level feeds fillDb, and clipCount keeps its name.
    source.snapshot.peak[1] = -3.5f;
    source.snapshot.level[0] = -30.0f;
    source.snapshot.clipCount[1] = 4;
    meter.update();
    EXPECT_FLOAT_EQ (meter.getBar (1)->getValues().barDb, -3.5f);
    EXPECT_FLOAT_EQ (meter.getBar (0)->getValues().fillDb, -30.0f);
    EXPECT_FLOAT_EQ (meter.getBar (1)->getValues().clipCount, 4.0f);
    EXPECT_FLOAT_EQ (meter.getReadoutDb(), -3.5f); // the highest level
}

TEST (MeterEditor, GainReductionReadoutIsTheLargestReduction)
{
    FakeMeterSource source (true);
    mtr::MeterEditor meter (nullptr, &source);
    meter.update();
    EXPECT_FLOAT_EQ (meter.getReadoutDb(), 0.0f); // no channels: nothing reduced

    source.channels = 2;
    source.setAll (0.0f);
    // Reductions are negative, so the largest one is the lowest value: of -2.0 and -6.2 the
    // readout takes -6.2.
    source.snapshot.peak[0] = -2.0f;
    source.snapshot.peak[1] = -6.2f;
    meter.update();
    meter.update();
    EXPECT_TRUE (meter.getBar (0)->isReversed());
    EXPECT_FLOAT_EQ (meter.getReadoutDb(), -6.2f);
}

TEST (MeterEditor, BarBevelIsDarkerLeftAndTopAndBrighterRightAndBottom)
{
    FakeMeterSource source (false);
    source.channels = 1;
    mtr::MeterEditor meter (nullptr, &source);
    meter.meterColour = juce::Colour (0xff141009);
    // The margins keep their defaults, and the probes at x 19 and y 39 count on the bar filling
    // the whole 20 by 40.
    meter.setBounds (0, 0, 20, 40);
    meter.update();
    auto& bar = *meter.getBar (0);
    const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);
    // The probes sit halfway along the edges, clear of the corners where two bevel sides meet. The
    // base colour (20, 16, 9) darkens to (16, 13, 7) and brightens to (50, 47, 41).
    EXPECT_EQ (image.getPixelAt (0, 20), juce::Colour (0xff100d07));
    EXPECT_EQ (image.getPixelAt (10, 0), juce::Colour (0xff100d07));
    EXPECT_EQ (image.getPixelAt (19, 20), juce::Colour (0xff322f29));
    EXPECT_EQ (image.getPixelAt (10, 39), juce::Colour (0xff322f29));
}

TEST (MeterEditorGpu, ReductionHangsFromTheTopByItsShareOfTheRange)
{
    GpuMeter m (true, 1);
    // For a reversed meter 0 dB is the empty state, so the -100 dB from the constructor has to be
    // replaced first.
    m.source.setAll (0.0f);
    m.source.snapshot.peak[0] = -6.0f; // 6 of 72 dB: the top 12 of 144 pixels
    m.source.snapshot.peakHold[0] = -6.0f;
    const auto frame = m.frameAfterUpdate();
    ASSERT_TRUE (frame.isValid());
    GLTestHarness::saveIfFailed (frame, "meter-reduction");

    const int x = 14;
    // The reduction ends at y 12; the probes at 10 and 14 keep two pixels away from that edge,
    // where blending could blur the colour.
    EXPECT_TRUE (isReddish (frame.getPixelAt (x, 1)));
    EXPECT_TRUE (isReddish (frame.getPixelAt (x, 10)));
    EXPECT_TRUE (GLTestHarness::isNear (frame.getPixelAt (x, 14), barBackground));
    EXPECT_TRUE (GLTestHarness::isNear (frame.getPixelAt (x, 100), barBackground));
}

TEST (MeterEditorGpu, HeldLevelAtOrAboveMinusTwoLightsTheOverMark)
{
    // The two held levels bracket the limit of -2 dB by half a decibel on either side.
    for (const auto& [holdDb, lit] : { std::pair { -1.5f, true }, std::pair { -2.5f, false } })
    {
        SCOPED_TRACE (holdDb);
        GpuMeter m (false, 2);
        m.source.snapshot.peakHold[0] = holdDb;
        const auto frame = m.frameAfterUpdate();
        ASSERT_TRUE (frame.isValid());
        GLTestHarness::saveIfFailed (frame, "meter-over");
        EXPECT_EQ (GLTestHarness::isNear (frame.getPixelAt (8, 1), overMark), lit);
        EXPECT_TRUE (GLTestHarness::isNear (frame.getPixelAt (20, 1), barBackground)); // the other channel's bar
        EXPECT_TRUE (GLTestHarness::isNear (frame.getPixelAt (8, 60), barBackground)); // the empty bar below
    }
}

TEST (MeterEditorGpu, LevelFillsFromTheBottomBrightOverDimBar)
{
    GpuMeter m (false, 1);
    m.source.snapshot.peak[0] = -36.0f;  // dim bar from y 72
    m.source.snapshot.level[0] = -54.0f; // bright fill from y 108
    const auto frame = m.frameAfterUpdate();
    ASSERT_TRUE (frame.isValid());
    GLTestHarness::saveIfFailed (frame, "meter-level");

    // Three zones from top to bottom: y 60 is above both levels, y 90 is between 72 and 108 where
    // the dim bar shows alone, and y 130 is under the bright fill.
    EXPECT_TRUE (GLTestHarness::isNear (frame.getPixelAt (14, 60), barBackground));
    const auto dim = frame.getPixelAt (14, 90), bright = frame.getPixelAt (14, 130);
    EXPECT_FALSE (GLTestHarness::isNear (dim, barBackground, 10));
    EXPECT_GT (bright.getGreen(), dim.getGreen() + 20);
}

TEST (MeterEditor, SourceThatLeavesTheSnapshotUntouchedShowsEmptyBars)
{
    // A level source before its first preparation reports one channel and fills nothing.
    struct Untouched final : mtr::IMeterProcessor
    {
        explicit Untouched (bool r)
            : IMeterProcessor (r) {}
        void prepare (int, double) override {}
        int getNumChannels() const override { return 1; }
        void updateChannel (int, float, float, float, float, int) override {}
        void advance (float, float, float) override {}
        // Writes nothing, so what the meter shows must come from the values it put into the
        // snapshot beforehand.
        void getSnapshot (mtr::MeterSnapshot&) const override {}
        float getLevel (int) const override { return -100.0f; }
    };
    for (const bool reversed : { false, true })
    {
        SCOPED_TRACE (reversed);
        Untouched source (reversed);
        mtr::MeterEditor meter (nullptr, &source);
        meter.update();
        meter.update();
        EXPECT_FLOAT_EQ (meter.getReadoutDb(), reversed ? 0.0f : -96.0f);
        // Bar and readout have different floors on a level meter, -100 and -96 dB; on a reversed
        // one both rest at 0.
        EXPECT_FLOAT_EQ (meter.getBar (0)->getValues().barDb, reversed ? 0.0f : -100.0f);
    }
}
