/*
 * Lays out one analyser display inside a panel and draws the decibel and frequency labels in the
 * margins beside and below it. resized() reserves each margin according to the display's two grid
 * flags, and paint() reads the same flags again together with the bounds that came out, so a
 * changed flag needs a new layout as well as a repaint. The labels are placed from the display's
 * plot area, moved into the panel's coordinates.
 */
#include "SpectrumPanel.h"

#include "PluginLookAndFeel.h"

#include <framework/processor/PluginProcessor.h>

#include <cmath>

namespace cmn
{
SpectrumPanel::SpectrumPanel (PluginEditor& owner)
    : PluginPanel (owner),
      display (std::make_unique<SpectrumComp> (owner))
{
    addAndMakeVisible (*display);
    setOpaque (true);
    setSize (250, 250);
}

SpectrumPanel::~SpectrumPanel()
{
    display.reset();
}

void SpectrumPanel::resized()
{
    // The margins are limited to the panel's own size, so a panel narrower than 24 pixels gives
    // the display a width of 0 and not a negative one.
    const int left = display->showDbGrid ? juce::jmin (getWidth(), 24) : 0;
    const int bottom = display->showFrequencyGrid ? juce::jmin (getHeight(), 20) : 0;
    display->setBounds (left, 0, getWidth() - left, getHeight() - bottom);
}

void SpectrumPanel::paint (juce::Graphics& g)
{
    auto& editorLookAndFeel = *PluginLookAndFeel::getInstance();
    g.fillAll (editorLookAndFeel.panelColour);
    g.setFont (editorLookAndFeel.mainFont.withHeight (13.0f));
    const auto labelColour = juce::Colour (0xffc0c0c0).withAlpha ((juce::uint8) 0x99);
    g.setColour (labelColour);

    const auto bounds = display->getBounds();
    const auto plot = display->getPlotArea().translated (bounds.getX(), bounds.getY());

    if (display->showDbGrid)
    {
        for (const auto& line : display->getDbGridLines())
        {
            // Even levels get a label: -6 is drawn, -3 is skipped. The remainder of a negative odd
            // number is -1, hence the test against 0.
            if (juce::roundToInt (line.level) % 2 != 0)
                continue;
            int top = juce::roundToInt (line.y - 6.0f) + bounds.getY();
            top = juce::jmin (juce::jmax (top, plot.getY()), plot.getBottom());
            // Without the frequency labels there is no bottom margin, so the 13 pixels of text
            // have to end inside the plot.
            if (! display->showFrequencyGrid)
                top = juce::jmin (top, plot.getBottom() - 13);
            g.drawFittedText (line.label, bounds.getX() - 24, top, 22, 13, juce::Justification::centredRight, 1);
        }
    }

    if (display->showFrequencyGrid)
    {
        const auto& table = display->getProcessor().analyserGridFrequencies;
        // The last frequency of the table gets no label, and an empty table draws none.
        for (int i = 0; i + 1 < table.size(); ++i)
        {
            const float f = table[i];
            const auto text = f < 1000.0f ? juce::String (f, 0) + " Hz" : juce::String (f / 1000.0f, 1) + " kHz";
            // Three decades from 20 Hz to 20 kHz map to 0..1: 200 Hz gives 1/3. In a plot 300 wide
            // that starts at x = 24, its 50 pixel text box starts at 24 + 100 - 25 = 99, centred
            // on the grid position.
            const double t = f > 0.01f ? std::log (f / 20.0) / std::log (1000.0) : 0.0;
            const int x = juce::jmax (bounds.getX(), juce::roundToInt (plot.getX() + plot.getWidth() * t - 25.0));
            g.drawFittedText (text, x, bounds.getBottom(), 50, 13, juce::Justification::centred, 1);
        }
        g.setColour (labelColour.withAlpha ((juce::uint8) 0x80));
        g.fillRect (bounds.getX(), bounds.getBottom(), bounds.getWidth(), 1);
    }
}
} // namespace cmn
