#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** The close button of a dialog's title strip: a drawn cross on the frame colour. */
class DismissButton : public juce::Button
{
public:
    DismissButton();

    void clicked() override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Path cross;
    float dimmedAlpha = 0.6f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DismissButton)
};
} // namespace cmn
