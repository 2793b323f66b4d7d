#pragma once

#include "ViewStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace bdx
{
/** A two-segment switch: state off selects the first text, on the second; the selected segment is drawn
    pressed with a larger text. */
class SwitchButton : public juce::Button
{
public:
    SwitchButton (const juce::StringArray& segments, ViewStyle& style);

    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    /** When not transparent: the text of an unselected segment. */
    juce::Colour offTextColour { 0x00000000 };
    /** When not transparent: the text of the selected segment (owners use the accent colour). */
    juce::Colour onTextColour { 0x00000000 };
    juce::Colour backgroundColour { 0x00000000 };
    bool drawFaces = true;

private:
    ViewStyle& style;
    const juce::StringArray segments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchButton)
};
} // namespace bdx
