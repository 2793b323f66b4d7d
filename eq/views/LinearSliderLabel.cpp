/*
 * Builds one to three labels that all fill the same bounds, so only their justification sets them
 * left, centre or right. The count of texts decides which label pointers are set; the others stay
 * null, and code that walks them has to test for that.
 */
#include "LinearSliderLabel.h"

namespace bdx
{
LinearSliderLabel::LinearSliderLabel (const juce::StringArray& texts, ViewStyle& s, float alpha)
    : style (s)
{
    // The label becomes a child before its pointer is handed back; moving the pointer leaves the
    // label at its address, so the parent's link to it stays valid.
    auto make = [&] (const juce::String& text, juce::Justification justification) {
        auto label = std::make_unique<TextLabel> (style, text);
        label->setJustificationType (justification);
        label->getLabelLookAndFeel().alpha = alpha;
        addAndMakeVisible (*label);
        return label;
    };

    const auto toLeft = juce::Justification::centredLeft, centred = juce::Justification::centred, toRight = juce::Justification::centredRight;
    if (texts.size() == 1)
    {
        this->centre = make (texts[0], centred);
    }
    else if (texts.size() == 2)
    {
        this->left = make (texts[0], toLeft);
        this->right = make (texts[1], toRight);
    }
    else if (texts.size() == 3)
    {
        this->left = make (texts[0], toLeft);
        this->centre = make (texts[1], centred);
        this->right = make (texts[2], toRight);
    }

    setBackgroundColour (juce::Colour (0x00000000));
}

void LinearSliderLabel::setFontScale (float scale)
{
    for (auto* label : { left.get(), centre.get(), right.get() })
        if (label != nullptr)
            label->getLabelLookAndFeel().fontScale = scale;
}

void LinearSliderLabel::setBackgroundColour (juce::Colour colour)
{
    backgroundColour = colour;
    setOpaque (colour.getAlpha() != 0);
    repaint();
}

void LinearSliderLabel::paint (juce::Graphics& g)
{
    if (backgroundColour.getAlpha() != 0)
        g.fillAll (backgroundColour);
}

void LinearSliderLabel::resized()
{
    // Each label gets the full width, not a third, so long neighbouring texts can overlap.
    for (auto* label : { left.get(), centre.get(), right.get() })
        if (label != nullptr)
            label->setBounds (getLocalBounds());
}
} // namespace bdx
