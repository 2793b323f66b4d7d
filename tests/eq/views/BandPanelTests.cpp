#include "ChartTestSupport.h"

#include <eq/views/BandPanel.h>
#include <eq/views/CurveMapping.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace orvix::test;

namespace
{
/** Band 0 as a +12 dB peak at 1 kHz in a layer of 800 x 300 with the panel's insets. */
struct BandLayerFixture : ChartFixture
{
    BandLayerFixture()
    {
        setPeak (0, 1000.0f, 12.0f);
        layer.setInsets (14.0f, 14.0f, 0.0f, 0.0f);
        layer.setBounds (0, 0, 800, 300);
        pumpUntil ([this] { return ! layer.isUpdatePending(); });
    }

    juce::Image snapshot()
    {
        pumpUntil ([this] { return ! layer.isUpdatePending(); });
        return layer.createComponentSnapshot (layer.getLocalBounds(), true, 1.0f);
    }

    juce::Rectangle<float> area() const { return layer.getCurveArea (layer.getLocalBounds().toFloat()); }
    int peakColumn() const { return juce::roundToInt (bdx::frequencyToX (area(), 1000.0f)); }

    bdx::BandPanel layer { 0, *controller, style };
};
} // namespace

TEST (BandPanel, PeakReachesItsGainRowAndRunsOffTheTopOfASmallerRange)
{
    BandLayerFixture f;
    f.setGlobal ("selected_band_idx", 1.0f); // no area, curve and marker only

    // 30 dB: +12 dB lies 12/30 of the half height above the middle.
    f.layer.setRangeDb (30.0f);
    auto image = f.snapshot();
    const auto expectedY = bdx::levelToY (f.area(), 12.0f, 30.0f);
    const auto top = topmostPaintedRow (image, f.peakColumn());
    EXPECT_NEAR ((float) top, expectedY, 2.0f);
    EXPECT_EQ (image.getPixelAt (f.peakColumn(), (int) expectedY - 4).getAlpha(), 0);

    // 6 dB: the peak is far above the layer; the curve leaves through the top edge, unclipped by
    // the curve area's inset.
    f.layer.setRangeDb (6.0f);
    image = f.snapshot();
    EXPECT_EQ (topmostPaintedRow (image, f.peakColumn()), -1);
    int paintedInTopRow = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        paintedInTopRow += image.getPixelAt (x, 0).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (paintedInTopRow, 0);
}

TEST (BandPanel, AreaShowsWhileSelectedOrHighlightedAndSwitchedOn)
{
    struct Case
    {
        float selectedBand, highlightedBand, powered;
        int areaAlpha;
    };
    const Case cases[] = {
        { 0.0f, -1.0f, 1.0f, 32 }, // selected: 1/8
        { 0.0f, 0.0f, 1.0f, 64 },  // selected and highlighted: 1/4
        { 1.0f, 0.0f, 1.0f, 32 },  // highlighted only: 1/8
        { 1.0f, -1.0f, 1.0f, 0 },  // neither
        { 0.0f, 0.0f, 0.0f, 0 },   // switched off: never an area
    };

    BandLayerFixture f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.selectedBand) + " " + juce::String (c.highlightedBand) + " " + juce::String (c.powered));
        f.setGlobal ("selected_band_idx", c.selectedBand);
        f.setGlobal ("highlighted_band_idx", c.highlightedBand);
        f.setBand (0, "powered", c.powered);
        const auto image = f.snapshot();

        EXPECT_NEAR (f.layer.getAlpha(), c.powered != 0.0f ? 1.0f : 0.25f, 0.005f);

        // Under the peak, between the curve and the 0 dB line, away from the marker.
        const auto x = juce::roundToInt (bdx::frequencyToX (f.area(), 1150.0f));
        const auto y = juce::roundToInt (bdx::levelToY (f.area(), 2.0f, 30.0f));
        EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), c.areaAlpha);
        if (c.areaAlpha > 0)
        {
            // The band's colour, within what premultiplying at a low alpha leaves of it.
            const auto pixel = image.getPixelAt (x, y);
            const auto band = f.style.bandColours[0];
            EXPECT_NEAR (pixel.getRed(), band.getRed(), 8);
            EXPECT_NEAR (pixel.getGreen(), band.getGreen(), 8);
            EXPECT_NEAR (pixel.getBlue(), band.getBlue(), 8);
        }

        // Nothing below the 0 dB line for a peak.
        EXPECT_EQ (image.getPixelAt (x, juce::roundToInt (bdx::levelToY (f.area(), -3.0f, 30.0f))).getAlpha(), 0);
    }
}

TEST (BandPanel, AMovedCurveRepaintsWhereItWasAndWhereItIsNotTheWholeChart)
{
    // With and without the area under the curve (selected or not).
    for (const auto selectedBand : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (selectedBand);
        BandLayerFixture f;
        f.setGlobal ("selected_band_idx", selectedBand);
        f.snapshot();

        ScreenModel screen (f.layer);
        f.setBand (0, "freq", 3000.0f);
        f.setBand (0, "gain", -12.0f); // from above the 0 dB line to below it
        // Each turn paints the asked areas from a whole picture: slow under sanitizers, so a generous wait.
        ASSERT_TRUE (pumpUntil ([&] {
            screen.paintAskedAreas();
            return ! f.layer.isUpdatePending();
        }, 10000));

        EXPECT_EQ (screen.countStalePixels(), 0);
        // Peaks of 12 dB either side of the 0 dB line in a 30 dB range: a strip of the chart, not all of it.
        EXPECT_GT (screen.getAskedPixels(), 0);
        EXPECT_LT (screen.getAskedPixels(), 800 * 300 / 2);
    }
}

TEST (BandPanel, VisibleOnlyWhileUsedAndKeepsFollowingItsBand)
{
    ChartFixture f;
    bdx::BandPanel layer (1, *f.controller, f.style);
    layer.setInsets (14.0f, 14.0f, 0.0f, 0.0f);
    layer.setBounds (0, 0, 800, 300);
    EXPECT_FALSE (layer.isVisible());

    f.setPeak (1, 1000.0f, 12.0f);
    ASSERT_TRUE (pumpUntil ([&] { return layer.isVisible(); }));

    // Hidden, it keeps its curve up to date: moved to 100 Hz, shown again, it peaks there.
    f.setBand (1, "used", 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return ! layer.isVisible(); }));
    f.setBand (1, "freq", 100.0f);
    pumpUntil ([&] { return ! layer.isUpdatePending(); });
    f.setBand (1, "used", 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return layer.isVisible(); }));

    const auto image = layer.createComponentSnapshot (layer.getLocalBounds(), true, 1.0f);
    const auto area = layer.getCurveArea (layer.getLocalBounds().toFloat());
    EXPECT_NEAR ((float) topmostPaintedRow (image, juce::roundToInt (bdx::frequencyToX (area, 100.0f))),
                 bdx::levelToY (area, 12.0f, 30.0f), 2.0f);
    EXPECT_NEAR ((float) topmostPaintedRow (image, juce::roundToInt (bdx::frequencyToX (area, 1000.0f))),
                 bdx::levelToY (area, 0.0f, 30.0f), 2.0f);
}

TEST (BandPanel, MarkerRunsFromTheCurveToTheHandle)
{
    struct Case
    {
        const char* name;
        int type;
        float gainDb;
        bool handleOnCurve; // else at half the gain: a tilt shelf's curve passes 0 dB at its frequency
    };
    const Case cases[] = {
        { "Tilt Shelf +12", 7, 12.0f, false },
        { "Low Shelf +12", 1, 12.0f, true },
        { "Low Pass", 2, 0.0f, true },
        { "Type 8 -10: the type list ends at Tilt Shelf", 8, -10.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BandLayerFixture f;
        f.setGlobal ("selected_band_idx", 1.0f); // no area, curve and marker only
        f.setBand (0, "type", (float) c.type);
        f.setBand (0, "gain", c.gainDb);
        const auto image = f.snapshot();

        // In the band's column nothing is painted beyond the curve and the handle's level.
        const auto curveDb = f.controller->processor->bands[0].staticStage.getMagnitudeDb (1000.0f);
        const auto handleDb = c.handleOnCurve ? curveDb : c.gainDb / 2.0f;
        const auto column = f.peakColumn();
        auto bottom = image.getHeight() - 1;
        while (bottom >= 0 && image.getPixelAt (column, bottom).getAlpha() == 0)
            --bottom;
        EXPECT_NEAR ((float) topmostPaintedRow (image, column), bdx::levelToY (f.area(), juce::jmax (curveDb, handleDb), 30.0f), 3.0f);
        EXPECT_NEAR ((float) bottom, bdx::levelToY (f.area(), juce::jmin (curveDb, handleDb), 30.0f), 3.0f);
    }
}
