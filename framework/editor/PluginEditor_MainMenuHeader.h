#pragma once

#include "PluginEditor.h"

namespace cmn
{
/** The main-menu drawer's title strip: the header colour with the product logo at its left. */
class PluginEditor::MainMenuHeader : public juce::Component
{
public:
    /** The logo is the base editor's (the processor's icon): the header is made while the editor is
        being constructed. Sized 250 x 60. */
    explicit MainMenuHeader (PluginEditor& editor);

    /** Where the logo goes: 30 px wide, up to 30 px high from 15 px down; empty without a logo. */
    juce::Rectangle<int> getLogoArea() const;
    /** The logo at the size it is drawn, resampled once per size; invalid without a logo. */
    const juce::Image& getScaledLogo() const noexcept { return scaledLogo; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Image logo;
    juce::Image scaledLogo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainMenuHeader)
};
} // namespace cmn
