#pragma once

#include "TextLabel.h"

#include <friz/friz.h>

namespace bdx
{
/** A horizontal bar slider that shows its name at rest and its value while the pointer is on it; after
    the pointer leaves, the value stays a third of a second and then cross-fades into the name. Owners
    attach parameters to the inner slider. [message thread] */
class LinearSlider : public juce::Component,
                     public juce::SettableTooltipClient
{
public:
    /** Draws the track as a pressed face and the value bar in the accent colour. */
    class LinearSliderLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        LinearSliderLookAndFeel (LinearSlider& owner, ViewStyle& style);

        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                               float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;

    private:
        LinearSlider& owner;
        ViewStyle& style;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinearSliderLookAndFeel)
    };

    static constexpr int fadeAnimationId = 1;

    /** The animation controller defaults to friz's timer; tests pass a controller they step themselves. */
    LinearSlider (const juce::String& name, ViewStyle& style, std::unique_ptr<friz::Controller> animationController = nullptr);
    ~LinearSlider() override;

    /** The text for the inner slider's current value. */
    juce::String getValueText (juce::Slider&) const;

    TextLabel& getNameLabel() noexcept { return nameLabel; }
    TextLabel& getValueLabel() noexcept { return valueLabel; }
    friz::Animator& getAnimator() noexcept { return animator; }
    /** True while the value fades into the name. */
    bool isFading();

    void paint (juce::Graphics&) override;
    void resized() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** When set, it alone makes the value text. */
    std::function<juce::String (double)> textFromValue;
    /** Fills the bounds when not transparent; owners make the slider opaque with it. */
    juce::Colour backgroundColour { 0x00000000 };
    /** 0 plain, 1 decibels. */
    int valueTextMode = 0;
    /** The inner slider: owners attach their parameter to it. */
    juce::Slider slider;

private:
    void showValueText();
    void setLabelAlphas (float valueAlpha);

    ViewStyle& style;
    LinearSliderLookAndFeel sliderLookAndFeel;
    TextLabel nameLabel;
    TextLabel valueLabel;
    friz::Animator animator; // after the labels: gone before them, so no fade update reaches a dead label

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinearSlider)
};
} // namespace bdx
