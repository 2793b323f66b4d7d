/*
 * Lays two labels over an inner slider and cross-fades between them. The outer component receives
 * all mouse events, because the slider and the labels are kept from taking them, and hands each
 * one to the slider in the slider's own coordinates. After events that can change the value, the
 * handlers rebuild the value text from the slider. Entering shows the value at once; leaving
 * starts an animation whose updates set both label alphas together.
 */
#include "LinearSlider.h"

#include "ControlColours.h"

#include <cstdio>

namespace bdx
{
namespace
{
/** A number rounded to six significant digits, without trailing zeros, in exponent form when very
    small or large (printf's %g). */
juce::String generalForm (double x)
{
    // The longest %g output for a double, such as -1.23457e-308, has 13 characters, so 32 bytes
    // are enough.
    char text[32];
    std::snprintf (text, sizeof (text), "%g", x);
    return text;
}

juce::uint8 alphaByte (float alpha)
{
    // The end cases keep the product within a byte before the cast; in between, 0.2 becomes 51.
    if (alpha <= 0.0f)
        return 0;
    if (alpha >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (alpha * 255.0f);
}
} // namespace

LinearSlider::LinearSliderLookAndFeel::LinearSliderLookAndFeel (LinearSlider& o, ViewStyle& s)
    : owner (o), style (s)
{
}

juce::Slider::SliderLayout LinearSlider::LinearSliderLookAndFeel::getSliderLayout (juce::Slider& s)
{
    // No text box bounds are set, so the slider's track gets the whole component.
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = s.getLocalBounds();
    return layout;
}

void LinearSlider::LinearSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                              float, float, juce::Slider::SliderStyle, juce::Slider&)
{
    const juce::Rectangle<float> track ((float) x, (float) y, (float) width, (float) height);
    if (owner.backgroundColour.getAlpha() != 0)
    {
        g.setColour (owner.backgroundColour);
        g.fillRect (track);
    }

    // The hover state is asked of the owner, since the inner slider takes no mouse events itself.
    const bool isOver = owner.isMouseOver (true);
    auto c = makeControlColours (style, true, isOver);
    style.drawControlFace (g, track, c);

    // The bar reuses the track's colours except for the two face colours, which become the accent
    // colour at the bar's alpha.
    const auto t = c.edgeThickness;
    const auto a = alphaByte (isOver ? style.barAlphaOver : style.barAlpha);
    c.faceTop = style.accentColour.withAlpha (a);
    c.faceBottom = style.accentColour.darker (0.5f).withAlpha (a);
    // The bar lies inside the track's edge: with x 0, an edge of 1 and a slider position of 100,
    // it starts at 1, is 98 wide and ends at 99. Near the minimum the width stops at 0 instead of
    // going negative.
    const juce::Rectangle<float> bar ((float) x + t, (float) y + t, juce::jmax (juce::jmax (sliderPos, 0.0f) - 2.0f * t, 0.0f),
                                      juce::jmax ((float) height - 2.0f * t, 0.0f));
    style.drawControlFace (g, bar, c);
}

//==============================================================================
LinearSlider::LinearSlider (const juce::String& name, ViewStyle& s, std::unique_ptr<friz::Controller> animationController)
    : style (s),
      sliderLookAndFeel (*this, s),
      nameLabel (s, {}),
      valueLabel (s, {}),
      animator (std::move (animationController))
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setDoubleClickReturnValue (true, 0.0);
    slider.setInterceptsMouseClicks (false, false); // this component hands it the events
    slider.setLookAndFeel (&sliderLookAndFeel);
    addAndMakeVisible (slider);

    valueLabel.setText (getValueText (slider), juce::dontSendNotification);
    // This is the rest state that a finished fade also ends in: value hidden, name at full alpha.
    valueLabel.getLabelLookAndFeel().alpha = 0.0f;
    addAndMakeVisible (valueLabel);

    nameLabel.setText (name, juce::dontSendNotification);
    addAndMakeVisible (nameLabel);

    // The labels cover the slider, so children are shut out here; otherwise the topmost label
    // would get the events.
    setInterceptsMouseClicks (true, false);
}

LinearSlider::~LinearSlider()
{
    // The look-and-feel is declared after the slider and so destroyed before it; the slider must
    // let go of it first.
    slider.setLookAndFeel (nullptr);
    animator.cancelAllAnimations (false);
}

juce::String LinearSlider::getValueText (juce::Slider& s) const
{
    const auto x = s.getValue();
    if (textFromValue)
        return textFromValue (x);

    // In decibel mode 3 becomes "+3 dB" if the slider's text is "3". Zero and negative values get
    // no plus, and a sign or unit already in the text is not doubled.
    if (valueTextMode == 1)
    {
        auto text = s.getTextFromValue (x);
        if (x > 0.0 && ! text.contains ("+"))
            text = "+" + text;
        if (! text.containsIgnoreCase ("db"))
            text << " dB";
        return text;
    }

    // Plain values are cut to fit a narrow bar: 0.7071 first becomes "0.70", still has its point
    // and is rebuilt as "0.707"; 12500 becomes "12.5K".
    auto text = s.getTextFromValue (x).substring (0, 4);
    if (x < 10000.0 && text.contains ("."))
        text = generalForm (x).substring (0, 5);
    if (x > 10000.0)
        text = generalForm (x / 1000.0).substring (0, 4) + "K";
    return text;
}

bool LinearSlider::isFading()
{
    // The animator may still hold a finished fade, or none at all; neither counts as fading.
    auto* fade = animator.getAnimation (fadeAnimationId);
    return fade != nullptr && ! fade->isFinished();
}

void LinearSlider::paint (juce::Graphics& g)
{
    if (backgroundColour.getAlpha() != 0)
        g.fillAll (backgroundColour);
}

void LinearSlider::resized()
{
    const auto area = getLocalBounds();
    slider.setBounds (area);
    valueLabel.setBounds (area);
    nameLabel.setBounds (area);
}

void LinearSlider::showValueText()
{
    valueLabel.setText (getValueText (slider), juce::dontSendNotification);
}

// Both alphas come from one number and add up to 1. Setting them does not redraw anything, hence
// the two repaints.
void LinearSlider::setLabelAlphas (float valueAlpha)
{
    valueLabel.getLabelLookAndFeel().alpha = valueAlpha;
    nameLabel.getLabelLookAndFeel().alpha = 1.0f - valueAlpha;
    valueLabel.repaint();
    nameLabel.repaint();
}

void LinearSlider::mouseMove (const juce::MouseEvent& e)
{
    slider.mouseMove (e.getEventRelativeTo (&slider));
}

void LinearSlider::mouseEnter (const juce::MouseEvent& e)
{
    setLabelAlphas (1.0f);
    slider.mouseEnter (e.getEventRelativeTo (&slider));
    showValueText();
    // A fade left running would lower the value's alpha again under the pointer.
    animator.cancelAnimation (fadeAnimationId, false);
}

void LinearSlider::mouseExit (const juce::MouseEvent& e)
{
    setLabelAlphas (1.0f);
    slider.mouseExit (e.getEventRelativeTo (&slider));
    // A fade already under way runs on instead of starting over.
    if (isFading())
        return;

    animator.cancelAnimation (fadeAnimationId, false); // a finished fade not yet collected
    // 1.5 down to 0: the value stays for the first third, then fades into the name.
    auto fade = friz::makeAnimation<friz::Linear> (fadeAnimationId, 1.5f, 0.0f, 1000);
    // Halfway, at 500 ms, the animated number is 0.75, so the value has alpha 0.75 and the name
    // 0.25. The callback holds this component, which is why the destructor cancels animations.
    fade->onUpdate ([this] (int, const friz::Animation<1>::ValueList& values) { setLabelAlphas (juce::jmin (values[0], 1.0f)); });
    animator.addAnimation (std::move (fade));
}

void LinearSlider::mouseDown (const juce::MouseEvent& e)
{
    slider.mouseDown (e.getEventRelativeTo (&slider));
    // The text is read after the slider has handled the event, so it shows the new value.
    showValueText();
}

void LinearSlider::mouseDrag (const juce::MouseEvent& e)
{
    slider.mouseDrag (e.getEventRelativeTo (&slider));
    showValueText();
}

void LinearSlider::mouseUp (const juce::MouseEvent& e)
{
    slider.mouseUp (e.getEventRelativeTo (&slider));
    showValueText();
}

void LinearSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    slider.mouseDoubleClick (e.getEventRelativeTo (&slider));
    showValueText();
}

void LinearSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    slider.mouseWheelMove (e.getEventRelativeTo (&slider), wheel);
    showValueText();
}
} // namespace bdx
