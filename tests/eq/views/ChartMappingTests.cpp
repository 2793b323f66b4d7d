/*
 * Checks the geometry of the equaliser chart in two stages. The first tests call the mapping,
 * padding and grid functions on plain rectangles and compare the results with numbers worked out
 * by hand. The later ones build panels on a ChartFixture and read back either the pixels of a
 * snapshot or the bounds, insets and ranges of the layers. The line-drawing test finds its columns
 * with frequencyToX, so it builds on the mapping tested first. A parameter change reaches an
 * existing panel at a frame tick, so the last test runs the message loop before it looks.
 */
#include "ChartTestSupport.h"

#include <eq/views/BandixPanel.h>
#include <eq/views/CurveMapping.h>
#include <eq/views/FrequencyGrid.h>
#include <eq/views/GridPanel.h>
#include <eq/views/Padding.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace orvix::test;

TEST (CurveMapping, FrequencyAndLevelAxes)
{
    // Neither origin is zero and the sides differ, so a mapping that forgets the offset or mixes
    // up width and height gives wrong numbers.
    const juce::Rectangle<float> area (10.0f, 20.0f, 1000.0f, 200.0f);

    // Frequency: logarithmic from 10 Hz at the left edge to 22 kHz at the right edge.
    EXPECT_FLOAT_EQ (bdx::frequencyToX (area, 10.0f), 10.0f);
    // The span is ln (22000 / 10) = ln 2200, about 7.696, so one octave above the left edge is
    // 0.0901 of the width: x is about 100.1.
    EXPECT_FLOAT_EQ (bdx::frequencyToX (area, 20.0f), 10.0f + 1000.0f * std::log (2.0f) / std::log (2200.0f));
    EXPECT_FLOAT_EQ (bdx::frequencyToX (area, 22000.0f), 1010.0f);
    // The inverse is checked by a round trip, with a tolerance because log and exp in float don't
    // cancel exactly.
    EXPECT_NEAR (bdx::xToFrequency (area, bdx::frequencyToX (area, 1234.0f)), 1234.0f, 0.01f);

    // Response points: 0 at the left edge, 799 at the right edge.
    EXPECT_FLOAT_EQ (bdx::responsePointToX (area, 0), 10.0f);
    EXPECT_FLOAT_EQ (bdx::responsePointToX (area, 799), 1010.0f);

    // Level: 0 dB in the middle, +-range at the edges, symmetric.
    EXPECT_FLOAT_EQ (bdx::levelToY (area, 0.0f, 12.0f), 120.0f);
    // Positive levels lie above the middle, where y is smaller. Half the height is 100 px for 12
    // dB, so +12 dB gives 120 - 100 = 20 and -6 dB gives 120 + 50 = 170.
    EXPECT_FLOAT_EQ (bdx::levelToY (area, 12.0f, 12.0f), 20.0f);
    EXPECT_FLOAT_EQ (bdx::levelToY (area, -6.0f, 12.0f), 170.0f);
    // The other direction with another range: 75 px above the middle is 75 / 100 of 30 dB.
    EXPECT_FLOAT_EQ (bdx::yToLevel (area, 45.0f, 30.0f), 22.5f);
}

TEST (CurveMapping, InsetsAreLimitedToWhatIsLeft)
{
    bdx::Padding<float> padding;
    // The two vertical insets come first, then left and right: 100 - 3 - 4 leaves a width of 93,
    // and 60 - 14 - 14 a height of 32.
    padding.setInsets (14.0f, 14.0f, 3.0f, 4.0f);
    EXPECT_EQ (padding.getCurveArea ({ 0.0f, 0.0f, 100.0f, 60.0f }), juce::Rectangle<float> (3.0f, 14.0f, 93.0f, 32.0f));

    // Top takes what it can, bottom gets the rest; the same across.
    EXPECT_EQ (padding.getCurveArea ({ 0.0f, 0.0f, 5.0f, 20.0f }), juce::Rectangle<float> (3.0f, 14.0f, 0.0f, 0.0f));
    // Here even the first inset on each axis is cut down, left from 3 to 2 and top from 14 to 10.
    // The area ends up empty at the far corner and its size never goes negative.
    EXPECT_EQ (padding.getCurveArea ({ 0.0f, 0.0f, 2.0f, 10.0f }), juce::Rectangle<float> (2.0f, 10.0f, 0.0f, 0.0f));
}

TEST (CurveMapping, FlatResponseIsATwoPointPath)
{
    // All zeros is 0 dB throughout. With an area 799 wide, the 800 points lie exactly one pixel
    // apart.
    std::array<float, bdx::numResponsePoints> flat {};
    juce::Path path;
    bdx::buildCurvePath (path, { 0.0f, 0.0f, 799.0f, 100.0f }, flat.data(), 30.0f);

    juce::Path::Iterator it (path);
    std::vector<juce::Point<float>> points;
    while (it.next())
        points.emplace_back (it.x1, it.y1);
    // Stops here on a wrong count, because the lines below index the vector directly.
    ASSERT_EQ (points.size(), 2u);
    EXPECT_EQ (points[0], juce::Point<float> (0.0f, 50.0f));
    EXPECT_EQ (points[1], juce::Point<float> (799.0f, 50.0f));

    // Steps of less than 1/8 pixel are dropped, larger ones kept.
    std::array<float, bdx::numResponsePoints> ramp {};
    // 50 px stand for 30 dB, so 0.003 dB is 0.005 px and it takes about 25 points to climb 1/8
    // pixel. The whole ramp rises roughly 4 px, which leaves some 32 points, under the limit of
    // 40.
    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = (float) k * 0.003f; // 0.005 px per point at 30 dB over 100 px
    juce::Path thinned;
    bdx::buildCurvePath (thinned, { 0.0f, 0.0f, 799.0f, 100.0f }, ramp.data(), 30.0f);
    int count = 0;
    for (juce::Path::Iterator i (thinned); i.next();)
        ++count;
    EXPECT_GT (count, 2);
    EXPECT_LT (count, 800 / 20);
}

TEST (FrequencyGrid, LinesAtEveryDecadeStepFrom20HzTo20kHz)
{
    const juce::StringArray labels { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" };
    juce::Array<float> labelled, unlabelled;
    bdx::buildFrequencyGrid ({ 10.0, 22000.0 }, labels, labelled, unlabelled);

    // Only the labelled positions are counted here; the set built below covers both arrays
    // together.
    ASSERT_EQ (labelled.size(), labels.size());
    EXPECT_NEAR (labelled[0], std::log (2.0f) / std::log (2200.0f), 1.0e-6f);
    EXPECT_NEAR (labelled[0], 0.0901f, 1.0e-4f);

    // Every position as a whole frequency in Hz.
    std::set<int> lines;
    // Positions are fractions of the logarithmic span, so 10 * 2200^p turns one back into Hz.
    // Rounding to whole Hz absorbs the float error and makes the values comparable as set members.
    for (const auto* positions : { &labelled, &unlabelled })
        for (auto p : *positions)
            lines.insert ((int) std::lround (10.0 * std::exp (std::log (2200.0) * p)));

    std::set<int> expected;
    for (int decade : { 10, 100, 1000 })
        for (int step = 2; step <= 9; ++step)
            expected.insert (step * decade);
    // The loops give 20 to 90, 200 to 900 and 2000 to 9000. The decade starts and the two lines
    // from 10 kHz up are added by hand, which makes 28 lines.
    expected.insert ({ 100, 1000, 10000, 20000 });
    expected.erase (10); // not a step of any decade shown: the first line is 20 Hz

    EXPECT_EQ (lines, expected);
    for (int none : { 15, 150, 1500, 15000 })
        EXPECT_EQ (lines.count (none), 0u) << none;
}

TEST (GridPanel, DrawsLinesAtTheirFrequenciesAndLevelFractions)
{
    ChartFixture f;
    const juce::StringArray labels { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" };
    const juce::Array<float> fractions { 0.0f, 0.5f, 1.0f };
    bdx::GridPanel grid (*f.controller, f.style, fractions, labels);
    grid.setInsets (14.0f, 14.0f, 0.0f, 0.0f);
    // 228 less the two insets of 14 leaves a curve area 200 high, so the fractions 0, 0.5 and 1
    // fall on rows 14, 114 and 214.
    grid.setBounds (0, 0, 1000, 228);

    const auto image = grid.createComponentSnapshot (grid.getLocalBounds(), true, 1.0f);
    const auto area = grid.getCurveArea (grid.getLocalBounds().toFloat());
    const auto midRow = 70; // between the level lines at 14 and 114

    struct Column
    {
        float hz;
        bool hasLine;
    };
    // Pairs frequencies that have a line with ones that lie well between two lines: 150 Hz is near
    // x = 352, while its neighbours 100 and 200 Hz are near 299 and 389.
    for (const auto& column : { Column { 100.0f, true }, Column { 150.0f, false }, Column { 1000.0f, true },
                                Column { 1500.0f, false }, Column { 20000.0f, true }, Column { 15.0f, false } })
    {
        SCOPED_TRACE (column.hz);
        const auto x = bdx::frequencyToX (area, column.hz);
        // A one-pixel line between pixel columns may spread over two of them.
        const auto alpha = juce::jmax (image.getPixelAt ((int) std::floor (x - 0.5f), midRow).getAlpha(),
                                       image.getPixelAt ((int) std::ceil (x - 0.5f), midRow).getAlpha());
        EXPECT_EQ (alpha > 0, column.hasLine);
    }

    // Level lines: across the whole width at each fraction of the curve area, nothing between.
    for (int y : { 14, 114, 214 })
        EXPECT_GT (image.getPixelAt (500, y).getAlpha() + image.getPixelAt (500, y - 1).getAlpha(), 0) << y;
    // Column 500 above is about 469 Hz, clear of the vertical lines at 400 and 500 Hz, so its
    // paint comes from the level lines. This pixel misses both kinds of line.
    EXPECT_EQ (image.getPixelAt ((int) bdx::frequencyToX (area, 150.0f), 64).getAlpha(), 0);
}

TEST (GridPanel, PaintsFromItsCachedPictureWhatItWouldDrawLineByLine)
{
    ChartFixture f;
    const juce::StringArray labels { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" };
    const juce::Array<float> fractions { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f };
    bdx::GridPanel cached (*f.controller, f.style, fractions, labels), direct (*f.controller, f.style, fractions, labels);
    // Switches buffering off for this grid alone; the other keeps what its constructor sets up.
    direct.setBufferedToImage (false);
    for (auto* grid : { &cached, &direct })
    {
        // The curve area is 152 high, so the lines at one and two thirds fall between pixel rows
        // and their soft edges are compared too.
        grid->setInsets (14.0f, 14.0f, 0.0f, 0.0f);
        grid->setBounds (0, 0, 640, 180);
    }

    // At 1.5 the snapshot is 960 x 270, so a picture kept at scale 1 and merely enlarged would
    // show up as differing pixels.
    for (const float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        const auto a = cached.createComponentSnapshot (cached.getLocalBounds(), true, scale);
        const auto b = direct.createComponentSnapshot (direct.getLocalBounds(), true, scale);
        // Both images are read with the same coordinates below, so unequal sizes end the test
        // first.
        ASSERT_EQ (a.getBounds(), b.getBounds());
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                // One step of difference in alpha or red is let through as rounding; a pixel
                // counts once even if both are off.
                differing += std::abs (p.getAlpha() - q.getAlpha()) > 1 || std::abs (p.getRed() - q.getRed()) > 1 ? 1 : 0;
            }
        EXPECT_EQ (differing, 0);
    }
}

TEST (BandixPanel, FrequencyScaleTakesTheBottomStrip)
{
    ChartFixture f;
    bdx::BandixPanel panel (nullptr, *f.controller, f.style);

    // fh 14: the scale is 21 pixels high; a lower panel is all scale.
    struct Case
    {
        int height, scaleTop, scaleHeight, chartHeight;
    };
    // One panel goes through all the heights in turn. In each case the chart ends where the scale
    // begins, so scaleTop equals chartHeight and the two heights add up to the panel's.
    for (const auto& c : { Case { 200, 179, 21, 179 }, Case { 21, 0, 21, 0 }, Case { 20, 0, 20, 0 }, Case { 0, 0, 0, 0 } })
    {
        SCOPED_TRACE (c.height);
        panel.setBounds (0, 0, 600, c.height);
        EXPECT_EQ (panel.getFreqScaleLayer()->getBounds(), juce::Rectangle<int> (0, c.scaleTop, 600, c.scaleHeight));
        EXPECT_EQ (panel.getGridLayer()->getBounds(), juce::Rectangle<int> (0, 0, 600, c.chartHeight));
        EXPECT_EQ (panel.getSummedLayer()->getBounds(), juce::Rectangle<int> (0, 0, 600, c.chartHeight));
        for (int band = 0; band < 3; ++band)
            EXPECT_EQ (panel.getBandLayer (band)->getBounds(), juce::Rectangle<int> (0, 0, 600, c.chartHeight));
        // The insets don't shrink with the panel: they stay at the style's 14 even when the layer
        // has no height.
        EXPECT_EQ (panel.getGridLayer()->topInset, 14.0f);
        EXPECT_EQ (panel.getFreqScaleLayer()->bottomInset, 14.0f);
        EXPECT_EQ (panel.getGridLayer()->leftInset, 0.0f);
    }
}

TEST (BandixPanel, MaximumDbSetsTheRangeOfEveryCurveLayer)
{
    ChartFixture f;
    // The value is a choice index, not decibels: 0, 1 and 2 stand for 6, 12 and 30 dB. No message
    // loop runs before the first checks, so the constructor itself has to read it.
    f.setGlobal ("maximum_db", 1.0f); // "12 dB" before the panel exists
    bdx::BandixPanel panel (nullptr, *f.controller, f.style);
    EXPECT_EQ (panel.getGridLayer()->getRangeDb(), 12.0f);
    EXPECT_EQ (panel.getSummedLayer()->getRangeDb(), 12.0f);

    for (auto [index, rangeDb] : { std::pair { 0.0f, 6.0f }, std::pair { 2.0f, 30.0f } })
    {
        f.setGlobal ("maximum_db", index);
        // Taken up at the next frame tick.
        EXPECT_TRUE (pumpUntil ([&, r = rangeDb] { return panel.getGridLayer()->getRangeDb() == r; }));
        // The wait above watches the grid only. The other layers are read without pumping again,
        // so they have to change in the same tick.
        EXPECT_EQ (panel.getGridLayer()->getRangeDb(), rangeDb);
        EXPECT_EQ (panel.getSummedLayer()->getRangeDb(), rangeDb);
        for (int band = 0; band < 3; ++band)
            EXPECT_EQ (panel.getBandLayer (band)->getRangeDb(), rangeDb);
    }

    // The curves are at 30 dB by now, yet the analyser's scale is still 0 to -72 dB: it doesn't
    // follow maximum_db.
    EXPECT_EQ (panel.getAnalyserTopDb(), 0.0f);
    EXPECT_EQ (panel.getAnalyserBottomDb(), -72.0f);
}
