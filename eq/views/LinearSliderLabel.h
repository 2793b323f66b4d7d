#pragma once

#include "TextLabel.h"

namespace bdx
{
/** A row of up to three scale texts (left, centre, right) placed beside a bar slider. */
class LinearSliderLabel : public juce::Component
{
public:
    /** One text is centred; two go left and right; three left, centre and right; any other count shows nothing. */
    LinearSliderLabel (const juce::StringArray& texts, ViewStyle& style, float alpha);

    void setFontScale (float scale);
    void setBackgroundColour (juce::Colour colour);

    void paint (juce::Graphics&) override;
    void resized() override;

    TextLabel* getLeftLabel() const noexcept { return left.get(); }
    TextLabel* getCentreLabel() const noexcept { return centre.get(); }
    TextLabel* getRightLabel() const noexcept { return right.get(); }

private:
    std::unique_ptr<TextLabel> left, centre, right;
    ViewStyle& style;
    juce::Colour backgroundColour { 0x00000000 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinearSliderLabel)
};
} // namespace bdx
