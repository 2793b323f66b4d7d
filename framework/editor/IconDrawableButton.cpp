/*
 * Leaves all painting to whichever look-and-feel is current, so the class holds no drawing code or
 * state of its own.
 */
#include "IconDrawableButton.h"

namespace cmn
{
IconDrawableButton::IconDrawableButton()
    : juce::DrawableButton ({}, juce::DrawableButton::ImageOnButtonBackground)
{
}

void IconDrawableButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    getLookAndFeel().drawDrawableButton (g, *this, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}
} // namespace cmn
