#pragma once

#include "ViewStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace bdx
{
/** Draws a text label of the equaliser widgets in the style's text colour, with its own alpha, font
    scale and insets. */
class LabelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    LabelLookAndFeel (ViewStyle& style, juce::Label& label);

    void drawLabel (juce::Graphics&, juce::Label&) override;

    /** Multiplies the text colour's alpha. */
    std::atomic<float> alpha { 1.0f };
    /** The font height is the style's font height times this. */
    std::atomic<float> fontScale { 1.0f };
    float leftInset = 0.0f, rightInset = 0.0f, topInset = 0.0f, bottomInset = 0.0f;

private:
    ViewStyle& style;
    juce::Label& label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelLookAndFeel)
};
} // namespace bdx
