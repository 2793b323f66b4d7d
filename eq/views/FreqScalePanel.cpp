/*
 * Draws a row of frequency labels from positions worked out once, in the constructor, as fractions
 * of the width. Painting multiplies them by the current width, so a resize needs no new grid,
 * while colours and font height are read from the style on each paint.
 */
#include "FreqScalePanel.h"

#include "CurveMapping.h"
#include "FrequencyGrid.h"

#include <cmath>

namespace bdx
{
FreqScalePanel::FreqScalePanel (BandixController<float>& c, ViewStyle& s, const juce::StringArray& l)
    : controller (c),
      style (s),
      labels (l),
      frequencyRangeHz (lowestChartHz, highestChartHz)
{
    juce::ignoreUnused (controller);
    setOpaque (true);
    buildFrequencyGrid (frequencyRangeHz, labels, labelPositions, intermediatePositions);
    setInterceptsMouseClicks (false, true);
}

FreqScalePanel::~FreqScalePanel()
{
    cancelPendingUpdate();
}

void FreqScalePanel::handleAsyncUpdate()
{
    repaint();
}

void FreqScalePanel::paint (juce::Graphics& g)
{
    g.fillAll (style.getColourScheme().getBackgroundColour());

    const juce::Font font (1.25f * style.fontHeight.load());
    g.setFont (font);
    g.setColour (juce::Colour (0xff747175));

    // Labels are placed over the whole width: the panel gives this layer no side insets, so each
    // label sits under its grid line.
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Positions and labels share an index, as buildFrequencyGrid adds one position per label in
    // order.
    for (int i = 0; i < labelPositions.size(); ++i)
    {
        const auto text = labels[i];
        // The text width is rounded up before the margin is added: 20.3 becomes 21, then 26.25, so
        // the box starts 13.125 left of its line.
        const auto boxWidth = (float) (int) std::ceil (font.getStringWidthFloat (text)) * 1.25f;
        const auto x = labelPositions[i] * w - boxWidth / 2.0f;
        g.drawText (text, juce::Rectangle<float> (x, 0.0f, boxWidth, h), juce::Justification::centred, true);
    }
}
} // namespace bdx
