#include "ChartTestSupport.h"

#include <eq/views/ResponcesPanel.h>

#include <gtest/gtest.h>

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

TEST (ResponcesPanel, ComputesNothingWithoutAreaOrRange)
{
    SummedLayerFixture f;
    f.setPeak (0, 1000.0f, 12.0f);

    // Summing refreshes the band's response; until then the band reports a pending change.
    auto& stage = f.controller->processor->bands[0].activeStage;
    ASSERT_TRUE (stage.hasResponseChanged());
    const auto summed = [&] { return ! stage.hasResponseChanged(); };

    // Zero size: the worker keeps waking but sums nothing.
    f.layer.setBounds (0, 0, 0, 0);
    pumpFor (200);
    EXPECT_FALSE (summed());

    // Width but no height below the insets.
    f.layer.setBounds (0, 0, 800, 28);
    pumpFor (100);
    EXPECT_FALSE (summed());

    // No range yet.
    f.layer.setRangeDb (0.0f);
    f.layer.setBounds (0, 0, 800, 300);
    pumpFor (100);
    EXPECT_FALSE (summed());

    f.layer.setRangeDb (30.0f);
    EXPECT_TRUE (pumpUntil (summed, 1000));
}
