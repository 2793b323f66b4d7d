/*
 * Builds a strip with a caption and three sliders for the knee parameters, and ties the sliders to
 * the parameter state reached through the owner editor. The constructor makes the sliders from a
 * table, resized shares out the width from left to right, and paint draws the caption in the space
 * that resized reserved.
 */
#include "AdvParamsPanel.h"

#include "DisplaySourceHost.h"
#include "OrvixDisplaySources.h"

#include <compressor/OrvixParams.h>
#include <framework/editor/PluginLookAndFeel.h>

AdvParamsPanel::AdvParamsPanel (cmn::PluginEditor& ownerEditor)
{
    setOpaque (true);
    style.setColourScheme (1);
    style.fontHeight.store (14.0f);
    style.accentColour = juce::Colour (0xff42a2c8);
    style.barAlpha = 0.75f;
    style.barAlphaOver = 1.0f;

    struct Row
    {
        std::unique_ptr<bdx::LinearSlider>& slider;
        const char* name;
        const char* tooltip;
        const char* parameterId;
        bool decibels;
    };
    // Each row refers to the member pointer itself, so the loop below fills the three slider
    // members, which resized then relies on being set.
    const Row rows[] = {
        { depthSlider, "Depth", "Knee Depth", OrvixParamIds::kneeDepth, false },
        { slopeSlider, "Slope", "Knee Slope", OrvixParamIds::kneeSlope, false },
        { rangeSlider, "Range", "Knee Range", OrvixParamIds::kneeRange, true },
    };

    const auto background = style.getColourScheme().getBackgroundColour();
    auto& params = DisplaySourceHost::getViewServices (ownerEditor).sources->getParameters();
    for (const auto& row : rows)
    {
        row.slider = std::make_unique<bdx::LinearSlider> (row.name, style);
        row.slider->backgroundColour = background;
        row.slider->setOpaque (background.getAlpha() > 0);
        if (row.decibels)
            row.slider->valueTextMode = 1;
        row.slider->setTooltip (row.tooltip);
        // A parameter that does not exist leaves its slider visible but unattached.
        if (params.getParameter (row.parameterId) != nullptr)
            attachments.add (std::make_unique<cmn::SliderAttachment> (params, row.parameterId, row.slider->slider));
        addAndMakeVisible (*row.slider);
    }
}

// The attachments are tied to the inner sliders, so they have to go before the sliders do.
AdvParamsPanel::~AdvParamsPanel()
{
    attachments.clear();
    rangeSlider = nullptr;
    slopeSlider = nullptr;
    depthSlider = nullptr;
}

void AdvParamsPanel::paint (juce::Graphics& g)
{
    const auto& lf = *cmn::PluginLookAndFeel::getInstance();
    const int w = getWidth(), h = getHeight();
    g.setColour (lf.barColour);
    g.fillRect (0, 0, w, h);
    const int line = juce::jmin (h, 1);
    g.setColour (juce::Colour (0x40747175));
    g.fillRect (0, 0, w, line);

    // At a height of 41 the line takes 1 and c is 40: the box starts at x 20, y 11, is 20 high and
    // ends 20 short of the caption width.
    const int c = h - line;
    g.setFont (juce::Font (19.0f));
    g.setColour (lf.textColour.withAlpha ((juce::uint8) 0x80));
    const juce::Rectangle<float> box ((float) c / 2.0f, (float) line + (float) c / 4.0f,
                                      juce::jmax (0.0f, (float) (juce::jmin (w, captionWidth) - c)), juce::jmax (0.0f, (float) c / 2.0f));
    g.drawText ("Knee:", box, juce::Justification::centredRight, true);
}

void AdvParamsPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    captionWidth = juce::jmin (w, maxCaptionWidth);
    int rest = w - captionWidth;
    int x = captionWidth;
    // The font height of 14 gives 23.8, rounded to 24 pixels.
    const int s = juce::roundToInt (1.7f * style.fontHeight.load());
    const int y = (h - s) / 2;
    // x plus rest stays equal to the panel width, so sliders that no longer fit shrink to zero
    // width instead of running past the edge.
    for (auto* slider : { depthSlider.get(), slopeSlider.get(), rangeSlider.get() })
    {
        const int sw = juce::jmin (rest, sliderWidth);
        slider->setBounds (x, y, sw, s);
        const int gap = juce::jmin (rest - sw, sliderGap);
        x += sw + gap;
        rest -= sw + gap;
    }
}
