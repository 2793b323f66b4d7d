/*
 * Sets up a centred, click-through label with its own look-and-feel, which the destructor detaches
 * before that member is destroyed.
 */
#include "TextLabel.h"

namespace bdx
{
TextLabel::TextLabel (ViewStyle& s, const juce::String& text)
    : juce::Label ({}, text), style (s), labelLookAndFeel (s, *this)
{
    setJustificationType (juce::Justification::centred);
    setInterceptsMouseClicks (false, false);
    setLookAndFeel (&labelLookAndFeel);
}

TextLabel::~TextLabel()
{
    setLookAndFeel (nullptr);
}
} // namespace bdx
