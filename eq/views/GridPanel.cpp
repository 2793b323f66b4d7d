#include "GridPanel.h"

#include "CurveMapping.h"
#include "FrequencyGrid.h"

namespace bdx
{
namespace
{
const juce::Colour gridEdgeColour { 0x1a747175 };
const juce::Colour verticalLineColour { 0x80747175 };
const juce::Colour horizontalLineColour { 0xcc747175 };
} // namespace

GridPanel::GridPanel (BandixController<float>& c, ViewStyle& s, const juce::Array<float>& fractions,
                      const juce::StringArray& l)
    : controller (c),
      style (s),
      levelFractions (fractions),
      labels (l),
      frequencyRangeHz (lowestChartHz, highestChartHz)
{
    juce::ignoreUnused (controller, style);
    buildFrequencyGrid (frequencyRangeHz, labels, labelPositions, intermediatePositions);
    setInterceptsMouseClicks (false, true);
    // The band layers above are transparent, so every repaint of a moving curve paints the grid under it
    // again: from a picture of it, not line by line through two gradients.
    setBufferedToImage (true);
}

GridPanel::~GridPanel()
{
    cancelPendingUpdate();
}

void GridPanel::setRangeDb (float newRangeDb)
{
    rangeDb.exchange (newRangeDb);
    triggerAsyncUpdate();
}

void GridPanel::handleAsyncUpdate()
{
    repaint();
}

void GridPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto area = getCurveArea (getLocalBounds().toFloat());

    // Vertical lines run over the full height, fading out towards both ends.
    juce::ColourGradient vertical (gridEdgeColour, 0.0f, 0.0f, gridEdgeColour, 0.0f, h, false);
    vertical.addColour (0.2, verticalLineColour);
    vertical.addColour (0.8, verticalLineColour);
    g.setGradientFill (vertical);

    for (const auto* positions : { &labelPositions, &intermediatePositions })
        for (auto p : *positions)
        {
            const auto x = area.getX() + area.getWidth() * p;
            g.drawLine (x, 0.0f, x, h, 1.0f);
        }

    juce::ColourGradient horizontal (gridEdgeColour, 0.0f, 0.0f, gridEdgeColour, w, 0.0f, false);
    horizontal.addColour (0.15, horizontalLineColour);
    horizontal.addColour (0.85, horizontalLineColour);
    g.setGradientFill (horizontal);

    for (auto q : levelFractions)
    {
        const auto y = area.getY() + area.getHeight() * q;
        g.drawLine (0.0f, y, w, y, 1.0f);
    }
}
} // namespace bdx
