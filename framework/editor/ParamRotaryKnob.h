#pragma once

#include "ControlAttachments.h"
#include "ParamControlBase.h"
#include "PluginLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
/** A rotary image-strip knob bound to a parameter: paints the frame matching its value, shows the value in a
    text box placed from the skin's design area, flips two-valued parameters with one click and, without a text
    box, shows the value in a bubble shared by all knobs while it is held. */
class ParamRotaryKnob : public ParamControlBase, private juce::Slider::Listener
{
public:
    ParamRotaryKnob (PluginProcessor* owner, juce::RangedAudioParameter& parameter, ControlImageStrip* skin);
    ~ParamRotaryKnob() override;

    void resized() override;
    void paint (juce::Graphics&) override {}

    /** Shows the text in the shared bubble, if one is open, and makes this knob its owner. */
    void updatePopupText (const juce::String& text);

    juce::Slider& getSlider() noexcept;
    const juce::String& getParameterId() const noexcept { return parameterId; }

    /** 0x00ffffff and -1 stand for the look-and-feel's own text colour and height. Call lookAndFeelChanged()
        on the slider afterwards so that its text box is rebuilt. */
    void setValueTextColour (juce::Colour colour) noexcept { valueTextColour = colour; }
    void setValueTextHeight (float height) noexcept { valueTextHeight = height; }
    juce::Colour getValueTextColour() const noexcept { return valueTextColour; }
    float getValueTextHeight() const noexcept { return valueTextHeight; }
    int getBubbleHoldMs() const noexcept { return bubbleHoldMs; }
    void setBubbleAbove (bool shouldBeAbove) noexcept { bubbleAbove = shouldBeAbove; }

    class KnobSlider;
    class PopupDisplayComponent;

    /** The shared value bubble, null when none is shown. */
    static PopupDisplayComponent* getSharedBubble();

private:
    void sliderValueChanged (juce::Slider* slider) override;

    std::unique_ptr<KnobSlider> slider;
    juce::Colour valueTextColour { 0x00ffffff };
    float valueTextHeight = -1.0f;
    int bubbleHoldMs = 2000;
    juce::String parameterId;
    juce::String parameterName;
    std::unique_ptr<cmn::SliderAttachment> attachment;
    bool bubbleAbove = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamRotaryKnob)
};

/** The knob's slider: rotary drag, its skin's frames, and the one-click toggle of two-valued parameters. */
class ParamRotaryKnob::KnobSlider : public juce::Slider
{
public:
    KnobSlider (ParamRotaryKnob& knob, juce::Slider::TextEntryBoxPosition textBoxPosition);
    ~KnobSlider() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    /** The parameter's text-to-value conversion; a text that reads as no finite number ("nan", "inf"), or
        that holds no number and names no value of the parameter ("abc", "-"), gives the current value, so
        that the value stays and the box shows it again. */
    double getValueFromText (const juce::String& text) override;

    ParamRotaryKnob& getKnob() noexcept { return knob; }
    /** The strip frame shown for the current value: rounded up, so a value just above the start shows frame 1. */
    int getFrameForValue() const;

    /** Text-box layout and font of the knob slider. */
    class KnobSliderLookAndFeel : public PluginLookAndFeel
    {
    public:
        juce::Slider::SliderLayout getSliderLayout (juce::Slider& slider) override;
        juce::Label* createSliderTextBox (juce::Slider& slider) override;
        juce::Font getLabelFont (juce::Label& label) override;
    };

private:
    bool isTwoValued() const;

    ParamRotaryKnob& knob;
    KnobSliderLookAndFeel lookAndFeel;
    /** The current press flips the value; it must not also drag it. */
    bool pressIsToggle = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSlider)
};

/** The value bubble shown beside a knob without a text box; a click on its text edits the value. */
class ParamRotaryKnob::PopupDisplayComponent : public juce::BubbleComponent, private juce::Timer
{
public:
    PopupDisplayComponent (ParamRotaryKnob& owner, bool placeAbove, bool onDesktop);
    ~PopupDisplayComponent() override;

    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics&, int, int) override {}
    void resized() override;
    bool canModalEventBeSentToComponent (const juce::Component* target) override;

    void setOwner (ParamRotaryKnob& newOwner) noexcept { owner = &newOwner; }
    ParamRotaryKnob* getOwner() const noexcept { return owner; }
    void setText (const juce::String& text);
    const juce::String& getText() const noexcept { return currentText; }
    juce::Label& getLabel() noexcept { return label; }

    void startHideTimer() { startTimer (owner->getBubbleHoldMs()); }
    void stopHideTimer() { stopTimer(); }
    bool isHideTimerRunning() const { return isTimerRunning(); }

    /** The bubble's outline and fill. */
    class PopupLookAndFeel : public PluginLookAndFeel
    {
    public:
        void drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                         const juce::Rectangle<float>& body) override;
    };

private:
    void timerCallback() override;

    juce::Label label;
    ParamRotaryKnob* owner;
    juce::Font font;
    juce::String currentText;
    PopupLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupDisplayComponent)
};
} // namespace cmn
