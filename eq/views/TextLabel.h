#pragma once

#include "LabelLookAndFeel.h"

namespace bdx
{
/** A one-line text of the equaliser widgets that ignores the mouse. */
class TextLabel : public juce::Label
{
public:
    TextLabel (ViewStyle& style, const juce::String& text);
    ~TextLabel() override;

    /** Alpha, font scale and insets of the text. */
    LabelLookAndFeel& getLabelLookAndFeel() noexcept { return labelLookAndFeel; }

private:
    ViewStyle& style;
    LabelLookAndFeel labelLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextLabel)
};
} // namespace bdx
