#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A drawable button on a button background whose face is painted by the look-and-feel's drawDrawableButton
    (JUCE's own paints the text-button background for this style), keeping the style's icon placement. */
class IconDrawableButton : public juce::DrawableButton
{
public:
    IconDrawableButton();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconDrawableButton)
};
} // namespace cmn
