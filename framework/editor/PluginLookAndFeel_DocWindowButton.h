#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** A close, minimise or maximise button of a window title bar, painted in the shared palette when its
    window uses the shared look-and-feel. */
class PluginLookAndFeel_DocWindowButton : public juce::Button
{
public:
    PluginLookAndFeel_DocWindowButton (int buttonType, const juce::String& name, juce::Colour colour,
                                       const juce::Path& normalShape, const juce::Path& toggledShape);

    int getButtonType() const noexcept { return buttonType; }

    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

private:
    const int buttonType;
    const juce::Colour colour;
    const juce::Path normalShape, toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLookAndFeel_DocWindowButton)
};
} // namespace cmn
