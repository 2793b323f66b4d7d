#include "ChartTestSupport.h"

#include <eq/engine/DisplayFrequencies.h>
#include <eq/views/BandPanel.h>
#include <eq/views/CurveMapping.h>
#include <eq/views/ResponcesPanel.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace orvix::test;

namespace
{
struct SummedLayerFixture : ChartFixture
{
    SummedLayerFixture()
    {
        layer.setInsets (14.0f, 14.0f, 0.0f, 0.0f);
        layer.setRangeDb (30.0f);
    }

    void setRouting (int band, int routing) { controller->processor->bandRouting[(size_t) band].store (routing); }

    int pixelsOfRouting (int routing)
    {
        const auto image = layer.createComponentSnapshot (layer.getLocalBounds(), true, 1.0f);
        return countPixels (image, scheme().getRoutingColour (routing), image.getBounds());
    }

    const bdx::ColourScheme& scheme() const { return style.getColourScheme(); }

    bdx::ResponcesPanel layer { *controller, style };
};
} // namespace

TEST (ResponcesPanel, OneCurvePerRoutingInItsSchemeColour)
{
    SummedLayerFixture f;
    f.style.setColourScheme (1);
    f.layer.setBounds (0, 0, 800, 300);
    f.setRouting (0, 1);
    f.setRouting (1, 2);
    f.setPeak (0, 200.0f, 12.0f);
    f.setPeak (1, 5000.0f, -12.0f);

    EXPECT_EQ (f.scheme().getRoutingColour (1), juce::Colour (0xfffc12c5));
    EXPECT_EQ (f.scheme().getRoutingColour (2), juce::Colour (0xff17fff4));
    ASSERT_TRUE (pumpUntil ([&] { return f.pixelsOfRouting (1) > 100 && f.pixelsOfRouting (2) > 100; }, 1000));
    EXPECT_EQ (f.pixelsOfRouting (0), 0);

    // The Left curve lifts at 200 Hz, the Right one dips at 5 kHz: each sum holds only its own band.
    const auto image = f.layer.createComponentSnapshot (f.layer.getLocalBounds(), true, 1.0f);
    const auto leftColour = f.scheme().getRoutingColour (1);
    EXPECT_GT (countPixels (image, leftColour, { 0, 0, 800, 140 }), 0);
    EXPECT_EQ (countPixels (image, leftColour, { 0, 160, 800, 140 }), 0);

    // Switching the Right routing's only band off removes its curve.
    f.setBand (1, "powered", 0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return f.pixelsOfRouting (2) == 0; }, 1000));
    EXPECT_GT (f.pixelsOfRouting (1), 100);

    // A band moved to Stereo shows in colour 16 once it is on again.
    f.setRouting (1, 0);
    f.setBand (1, "powered", 1.0f);
    EXPECT_TRUE (pumpUntil ([&] { return f.pixelsOfRouting (0) > 100; }, 1000));
}

TEST (ResponcesPanel, AMovedSumRepaintsWhereItWasAndWhereItIsNotTheWholeChart)
{
    SummedLayerFixture f;
    f.layer.setBounds (0, 0, 800, 300);
    f.layer.setVisible (true); // as in a display: an invisible component asks for no repaints
    f.setRouting (0, 0);
    f.setPeak (0, 1000.0f, 12.0f);
    const auto area = f.layer.getCurveArea (f.layer.getLocalBounds().toFloat());
    // The curve's painted row nearest the peak's level in the peak's column.
    const auto peakShowsAt = [&] (const juce::Image& image, float frequencyHz, float gainDb) {
        const auto x = juce::roundToInt (bdx::frequencyToX (area, frequencyHz));
        const auto y = juce::roundToInt (bdx::levelToY (area, gainDb, 30.0f));
        for (int dy = -2; dy <= 2; ++dy)
            if (image.getPixelAt (x, y + dy).getAlpha() > 0)
                return true;
        return false;
    };
    const auto snapshot = [&] { return f.layer.createComponentSnapshot (f.layer.getLocalBounds(), true, 1.0f); };
    // Each turn takes whole pictures: slow under sanitizers, so generous waits.
    ASSERT_TRUE (pumpUntil ([&] { return peakShowsAt (snapshot(), 1000.0f, 12.0f) && ! f.layer.isUpdatePending(); }, 10000));

    ScreenModel screen (f.layer);
    f.setBand (0, "freq", 3000.0f);
    f.setBand (0, "gain", -12.0f); // from above the 0 dB line to below it
    ASSERT_TRUE (pumpUntil ([&] {
        screen.paintAskedAreas();
        return peakShowsAt (snapshot(), 3000.0f, -12.0f) && ! f.layer.isUpdatePending();
    }, 10000));

    EXPECT_EQ (screen.countStalePixels(), 0);
    EXPECT_GT (screen.getAskedPixels(), 0);
    EXPECT_LT (screen.getAskedPixels(), 800 * 300 / 2);
}

TEST (ResponcesPanel, BuildsNoCurveWithoutAreaOrRange)
{
    SummedLayerFixture f;
    f.setPeak (0, 1000.0f, 12.0f);

    // Zero size, then width but no height below the insets: the worker keeps waking but builds nothing.
    f.layer.setBounds (0, 0, 0, 0);
    pumpFor (100);
    f.layer.setBounds (0, 0, 800, 28);
    pumpFor (100);

    // No range yet.
    f.layer.setRangeDb (0.0f);
    f.layer.setBounds (0, 0, 800, 300);
    pumpFor (150);
    EXPECT_EQ (f.pixelsOfRouting (0), 0);

    f.layer.setRangeDb (30.0f);
    EXPECT_TRUE (pumpUntil ([&] { return f.pixelsOfRouting (0) > 100; }, 1000));
}

TEST (ResponcesPanel, ComputesChangedBandsAndTellsTheirLayers)
{
    SummedLayerFixture f;
    f.setPeak (0, 1000.0f, 12.0f);
    f.setPeak (1, 5000.0f, -6.0f);
    bdx::BandPanel layer0 (0, *f.controller, f.style);
    f.layer.attachBandLayer (0, layer0);
    f.layer.setBounds (0, 0, 800, 300);
    layer0.setBounds (0, 0, 800, 300);

    // The worker computes the band's response from its filter and the band layer only draws it.
    auto& stage = f.controller->processor->bands[0].staticStage;
    ASSERT_TRUE (pumpUntil ([&] { return ! stage.hasResponseChanged() && ! layer0.isUpdatePending(); }, 1000));
    const auto peakOf = [&stage] {
        const bdx::SharedExclusiveLock::ScopedExclusive lock (stage.getResponseLock());
        const auto& response = stage.getResponseDb();
        const auto top = std::max_element (response.begin(), response.end());
        return std::pair { *top, bdx::displayFrequencies[(size_t) (top - response.begin())] };
    };
    EXPECT_NEAR (peakOf().first, 12.0f, 0.5f);
    EXPECT_NEAR (peakOf().second, 1000.0, 30.0);

    // Many changes between two ticks: the response follows the last of them.
    for (int i = 0; i < 200; ++i)
        f.setBand (0, "freq", 500.0f + (float) i);
    EXPECT_TRUE (pumpUntil ([&] { return ! stage.hasResponseChanged() && ! layer0.isUpdatePending(); }, 1000));
    EXPECT_NEAR (peakOf().first, 12.0f, 0.5f);
    EXPECT_NEAR (peakOf().second, 699.0, 20.0);

    // The summed curve is built from the band responses.
    EXPECT_TRUE (pumpUntil ([&] { return f.pixelsOfRouting (0) > 100; }, 1000));

    // The layer goes before the worker: stop the worker first.
    f.layer.stopThread (-1);
}
