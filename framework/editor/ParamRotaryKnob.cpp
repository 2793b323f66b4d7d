/*
 * Ties a slider to a parameter, draws it as a strip frame and shows its value in a text box or a
 * bubble. Changes of the value arrive at the slider, whose listener call refreshes an open bubble.
 * That bubble is shared by the whole process: a press on a knob deletes it and makes a new one if
 * the knob has no text box, a release starts its hide timer, and the timer or a knob's destructor
 * removes it. It holds a plain pointer to its knob, so it must not outlive that knob.
 */
#include "ParamRotaryKnob.h"

#include <framework/processor/PluginProcessor.h>

#include <cmath>
#include <limits>
#include <utility>

namespace cmn
{
namespace
{
/** The one value bubble of all rotary knobs; null when none is shown. */
std::unique_ptr<ParamRotaryKnob::PopupDisplayComponent> sharedBubble;

void deleteSharedBubble()
{
    // Moved out first, so that anything the bubble's destructor triggers sees no bubble.
    auto bubble = std::move (sharedBubble);
    bubble.reset();
}

juce::Slider::TextEntryBoxPosition textBoxPositionFor (const ControlImageStrip* skin)
{
    if (skin == nullptr)
        return juce::Slider::NoTextBox;
    const auto design = skin->getDesignArea();
    // The larger offset decides: x 20 and y 5 put the box on the right, while equal offsets put it
    // below.
    return std::abs (design.getY()) < std::abs (design.getX()) ? juce::Slider::TextBoxRight : juce::Slider::TextBoxBelow;
}
} // namespace

//==============================================================================
ParamRotaryKnob::ParamRotaryKnob (PluginProcessor* ownerProcessor, juce::RangedAudioParameter& parameter, ControlImageStrip* ownedSkin)
    : ParamControlBase (ownerProcessor, ownedSkin),
      parameterId (parameter.getParameterID()),
      parameterName (parameter.getName (64))
{
    slider = std::make_unique<KnobSlider> (*this, textBoxPositionFor (skin.get()));

    // An id that the tree does not hold leaves the slider unattached.
    if (owner != nullptr && owner->params.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<cmn::SliderAttachment> (owner->params, parameterId, *slider);

    addAndMakeVisible (*slider, 0);
    // Added after the attachment, so that a value set while attaching does not take over a bubble
    // that another knob has open.
    slider->addListener (this);
}

ParamRotaryKnob::~ParamRotaryKnob()
{
    // The bubble goes first because its callbacks reach the slider through its owner pointer; the
    // attachment goes before the slider it was given.
    deleteSharedBubble();
    slider->removeListener (this);
    attachment.reset();
    slider.reset();
}

juce::Slider& ParamRotaryKnob::getSlider() noexcept
{
    return *slider;
}

ParamRotaryKnob::PopupDisplayComponent* ParamRotaryKnob::getSharedBubble()
{
    return sharedBubble.get();
}

void ParamRotaryKnob::resized()
{
    slider->setBounds (getLocalBounds());
}

void ParamRotaryKnob::sliderValueChanged (juce::Slider* changed)
{
    if (changed == slider.get())
        updatePopupText (slider->getTextFromValue (slider->getValue()));
}

void ParamRotaryKnob::updatePopupText (const juce::String& text)
{
    if (sharedBubble == nullptr)
        return;
    sharedBubble->setText (text);
    // The owner moves along with the text, so that a number typed into the bubble goes to the knob
    // whose value it shows.
    sharedBubble->setOwner (*this);
    sharedBubble->repaint();
}

//==============================================================================
ParamRotaryKnob::KnobSlider::KnobSlider (ParamRotaryKnob& owner, juce::Slider::TextEntryBoxPosition textBoxPosition)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, textBoxPosition), knob (owner)
{
    setLookAndFeel (&lookAndFeel);
    setOpaque (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ParamRotaryKnob::KnobSlider::~KnobSlider()
{
    // The look-and-feel is a member and dies before the slider's base class, which must not be
    // left pointing to it.
    setLookAndFeel (nullptr);
}

bool ParamRotaryKnob::KnobSlider::isTwoValued() const
{
    const auto interval = getInterval();
    // A range of 0 to 1 in steps of 1 gives 1 and counts as two-valued; 0 to 2 gives 2 and does
    // not. An interval of 0 means a continuous range and is ruled out before the division.
    // Rounding absorbs small errors in the quotient.
    return interval > 0.0 && juce::roundToInt ((getMaximum() - getMinimum()) / interval) == 1;
}

void ParamRotaryKnob::KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    deleteSharedBubble();

    // The second press of a double click has a click count of 2 and takes the slider's ordinary
    // path instead of flipping again.
    pressIsToggle = isEnabled() && e.getNumberOfClicks() == 1 && isTwoValued();
    if (pressIsToggle)
    {
        // A flip rather than a drag; posted so that it runs outside the press, as one host gesture.
        juce::Component::SafePointer<juce::Slider> safeThis (this);
        // The knob may be deleted before the message runs; the safe pointer is then null and
        // nothing happens.
        juce::MessageManager::callAsync ([safeThis] {
            if (auto* s = safeThis.getComponent())
            {
                const juce::Slider::ScopedDragNotification gesture (*s);
                // Sent synchronously, so that the change falls between the start and the end of
                // the gesture. A value other than the minimum goes to the minimum.
                s->setValue (s->getValue() == s->getMinimum() ? s->getMaximum() : s->getMinimum(), juce::sendNotificationSync);
            }
        });
    }
    else
    {
        juce::Slider::mouseDown (e);
    }

    // A knob with a text box shows its value there and needs no bubble.
    if (sharedBubble == nullptr && getTextBoxPosition() == juce::Slider::NoTextBox)
    {
        auto* parent = knob.getParentComponent();
        // The bubble becomes a child of the knob's parent, since the knob's own bounds would clip
        // it. A knob without a parent gets a desktop window instead.
        sharedBubble = std::make_unique<PopupDisplayComponent> (knob, knob.bubbleAbove, parent == nullptr);
        if (parent != nullptr)
            parent->addAndMakeVisible (*sharedBubble);
        else
            sharedBubble->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                                        | juce::ComponentPeer::windowIgnoresKeyPresses);
        knob.updatePopupText (getTextFromValue (getValue()));
        sharedBubble->setVisible (true);
    }

    if (sharedBubble != nullptr)
        sharedBubble->stopHideTimer(); // stays while the knob is held
}

void ParamRotaryKnob::KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    // The slider was not told of a press that flips, so it must not get that press's drag or
    // release either.
    if (! pressIsToggle)
        juce::Slider::mouseDrag (e);
}

void ParamRotaryKnob::KnobSlider::mouseUp (const juce::MouseEvent& e)
{
    // Reads and clears the flag in one step, so that the next press starts afresh.
    if (! std::exchange (pressIsToggle, false))
        juce::Slider::mouseUp (e);
    if (sharedBubble != nullptr)
        sharedBubble->startHideTimer();
}

int ParamRotaryKnob::KnobSlider::getFrameForValue() const
{
    const auto* skin = knob.getSkin();
    const auto numFrames = skin != nullptr ? skin->getNumFrames() : 0;
    if (numFrames <= 0)
        return -1;
    const auto proportion = juce::jlimit (0.0, 1.0, const_cast<KnobSlider*> (this)->valueToProportionOfLength (getValue()));
    // With 64 frames, a proportion of 0.5 gives 31.5 and so frame 32, and 0.001 gives 0.063 and so
    // frame 1. Frame 0 is left to the very start of the range.
    return juce::jlimit (0, numFrames - 1, (int) std::ceil ((double) (numFrames - 1) * proportion));
}

void ParamRotaryKnob::KnobSlider::paint (juce::Graphics& g)
{
    const auto* skin = knob.getSkin();
    if (skin == nullptr || ! skin->hasImage())
    {
        juce::Slider::paint (g);
        return;
    }

    const bool isHovered = isMouseOverOrDragging() && isEnabled();
    // JUCE draws images with the alpha of the current colour: 230 of 255 makes a hovered knob
    // about 90 percent opaque.
    g.setColour (juce::Colour (0xffc0c0c0).withAlpha ((juce::uint8) (isHovered ? 230 : 255)));
    skin->drawFrame (g, getFrameForValue(), getLocalBounds().toFloat());
}

//==============================================================================
juce::Slider::SliderLayout ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto position = slider.getTextBoxPosition();
    if (position == juce::Slider::NoTextBox)
        return juce::LookAndFeel_V2::getSliderLayout (slider);

    const int w = slider.getWidth(), h = slider.getHeight();
    const bool horizontal = position == juce::Slider::TextBoxLeft || position == juce::Slider::TextBoxRight;

    // A box above or below leaves at least 15 pixels of height to the knob: a height of 60 keeps a
    // 20 pixel box, a height of 20 cuts it to 5, and a height of 10 gives -5, which becomes 0.
    auto boxHeight = juce::jmin (horizontal ? h : h - 15, slider.getTextBoxHeight());
    if (boxHeight < 1)
        boxHeight = 0;
    // A box at the side is narrowed twice: at a width of 120, a text box width of 80 becomes 60
    // here and 45 in the next step.
    auto boxWidth = juce::roundToInt (0.75 * juce::jmax (0, juce::jmin (horizontal ? w - 30 : w, slider.getTextBoxWidth())));
    if (horizontal)
        boxWidth = juce::roundToInt (0.75 * boxWidth);

    juce::Slider::SliderLayout layout;
    switch (position)
    {
        case juce::Slider::TextBoxLeft:
        {
            const auto boxRight = juce::jmin (w, boxWidth);
            layout.textBoxBounds = { 0, 0, boxWidth, boxHeight };
            layout.sliderBounds = { boxRight, 0, w - boxRight, h };
            break;
        }
        case juce::Slider::TextBoxRight:
            // Takes the knob as a square of side h at the left and centres the box in the rest:
            // with w 120, h 40 and a box width of 45 it starts at 58 and ends at 103. The slider
            // keeps the full area, so the box lies over it.
            layout.textBoxBounds = { w - (w - h - boxWidth) / 2 - boxWidth, (h - boxHeight) / 2, boxWidth, boxHeight };
            layout.sliderBounds = { 0, 0, w, h };
            break;
        case juce::Slider::TextBoxBelow:
            layout.textBoxBounds = { (w - boxWidth) / 2, h - boxHeight, boxWidth, boxHeight };
            // The slider gives up the box's height, limited to h so that its own height cannot
            // become negative.
            layout.sliderBounds = { 0, 0, w, h - juce::jmin (h, boxHeight) };
            break;
        case juce::Slider::TextBoxAbove:
        case juce::Slider::NoTextBox:
        default:
            layout.textBoxBounds = { 0, 0, boxWidth, boxHeight };
            layout.sliderBounds = { 0, 0, w, h };
            break;
    }
    return layout;
}

juce::Label* ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V2::createSliderTextBox (slider);
    auto font = PluginLookAndFeel::getInstance()->mainFont;
    label->setBorderSize ({});
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineWhenEditingColourId, PluginLookAndFeel::getInstance()->outlineColour);
    // The colour and height are read just here, while the box is being made; a slider of another
    // class keeps the main font.
    if (auto* knobSlider = dynamic_cast<KnobSlider*> (&slider))
    {
        const auto& knob = knobSlider->getKnob();
        if (knob.getValueTextColour() != juce::Colour (0x00ffffff))
            label->setColour (juce::Label::textColourId, knob.getValueTextColour());
        if (knob.getValueTextHeight() > 0.0f)
            font = font.withHeight (knob.getValueTextHeight());
    }
    label->setFont (font);
    label->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    return label;
}

// A text can be refused before or after the parameter's conversion, and a refusal returns the
// current value. "1e39" is finite as a double but beyond a float's limit of about 3.4e38, so it
// gives the maximum, and "-1e39" the minimum.
double ParamRotaryKnob::KnobSlider::getValueFromText (const juce::String& text)
{
    // Looked at before the parameter's conversion, which may limit an infinity to the range's end.
    const auto number = text.trim().getDoubleValue();
    if (! std::isfinite (number))
        return getValue();
    // The parameter reads a number in single precision: one beyond a float's reach would become an
    // infinity there, which it takes as no value at all. Such a number lies beyond the range's end.
    if (std::abs (number) > (double) std::numeric_limits<float>::max())
        return number > 0.0 ? getMaximum() : getMinimum();
    const auto value = juce::Slider::getValueFromText (text);
    if (! std::isfinite (value))
        return getValue();

    // The conversion reads a text without a number as 0: a typo ("x", "-", nothing) would move the threshold
    // to 0 dB. Such a text counts only when it is how the parameter names that value ("On", "off").
    const auto typed = text.trim();
    if (! typed.containsAnyOf ("0123456789") && ! getTextFromValue (value).trim().equalsIgnoreCase (typed))
        return getValue();
    return value;
}

juce::Font ParamRotaryKnob::KnobSlider::KnobSliderLookAndFeel::getLabelFont (juce::Label& label)
{
    // Returns the label's own font, so that the one chosen in createSliderTextBox is used for
    // drawing.
    return label.getFont();
}

//==============================================================================
ParamRotaryKnob::PopupDisplayComponent::PopupDisplayComponent (ParamRotaryKnob& ownerKnob, bool placeAbove, bool onDesktop)
    : owner (&ownerKnob), font (PluginLookAndFeel::getInstance()->boldFont)
{
    label.setJustificationType (juce::Justification::centred);
    label.setBorderSize ({});
    label.setFont (font);
    label.setEditable (true, false, false);
    // Looks up the owner at the time of the edit, because setOwner may have changed it since the
    // bubble was made.
    label.onTextChange = [this] {
        auto& s = owner->getSlider();
        // The slider takes the value at once and just its listeners are told later, so the next
        // line already reads the new value.
        s.setValue (s.getValueFromText (label.getText()), juce::sendNotificationAsync);
        setText (s.getTextFromValue (s.getValue())); // a refused text gives way to the value that stays
    };
    label.onEditorShow = [this] {
        // The bubble must not vanish while its text is being edited; closing the editor starts the
        // wait again.
        stopTimer();
        if (auto* editor = label.getCurrentTextEditor())
        {
            editor->setJustification (juce::Justification::centred);
            editor->applyFontToAllText (font);
            editor->setIndents (0, 0);
        }
    };
    label.onEditorHide = [this] { startHideTimer(); };
    addAndMakeVisible (label);

    // Clicks pass through the bubble itself but still reach the label inside it.
    setInterceptsMouseClicks (false, true);
    setAlwaysOnTop (true);
    setAllowedPlacement (placeAbove ? juce::BubbleComponent::above : juce::BubbleComponent::below);
    setLookAndFeel (&lookAndFeel);

    // A desktop window does not inherit the scale of the knob's parents, so it is applied here.
    if (onDesktop)
        setTransform (juce::AffineTransform::scale (juce::Component::getApproximateScaleFactorForComponent (&ownerKnob)));

    // Sizes and places the bubble through getContentSize and the allowed placement, so the font
    // and the placement must be set before.
    setPosition (&ownerKnob);
}

ParamRotaryKnob::PopupDisplayComponent::~PopupDisplayComponent()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void ParamRotaryKnob::PopupDisplayComponent::setText (const juce::String& text)
{
    // A notification here would run onTextChange and write the shown, perhaps rounded, text back
    // as a value.
    label.setText (text, juce::dontSendNotification);
    currentText = text;
}

void ParamRotaryKnob::PopupDisplayComponent::getContentSize (int& width, int& height)
{
    // Measured from a fixed text, so that the bubble keeps its size while the value changes.
    width = (int) std::ceil (font.getStringWidthFloat ("20000")) + 40;
    height = (int) (2.0f * font.getHeight());
}

void ParamRotaryKnob::PopupDisplayComponent::resized()
{
    int w = 0, h = 0;
    getContentSize (w, h);
    // Leaves 4 pixels free on each side: a content width of 80 in a bubble of 100 puts the label
    // at x 14 with a width of 72.
    label.setBounds ((getWidth() - w) / 2 + 4, (getHeight() - h) / 2 + 4, juce::jmax (0, w - 8), juce::jmax (0, h - 8));
    label.toFront (false);
}

bool ParamRotaryKnob::PopupDisplayComponent::canModalEventBeSentToComponent (const juce::Component* target)
{
    // While the bubble is modal, JUCE asks it which other components may still receive events;
    // labels may.
    return dynamic_cast<const juce::Label*> (target) != nullptr;
}

void ParamRotaryKnob::PopupDisplayComponent::timerCallback()
{
    stopTimer();
    // Deletes the bubble only while it is still the shared one, as the holder owns it.
    if (sharedBubble.get() == this)
        deleteSharedBubble(); // nothing of this object is touched after this
}

void ParamRotaryKnob::PopupDisplayComponent::PopupLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&,
                                                                           const juce::Point<float>& tip,
                                                                           const juce::Rectangle<float>& body)
{
    juce::Path bubble;
    // The half pixel inset keeps the 1 pixel outline inside the body. The arrow's base is at most
    // 15 and at most a fifth of either side: a body of 80 by 30 gives 6.
    bubble.addBubble (body.reduced (0.5f), body.getUnion ({ tip.x, tip.y, 1.0f, 1.0f }), tip, 5.0f,
                      juce::jmin (15.0f, body.getWidth() * 0.2f, body.getHeight() * 0.2f));
    if (bubble.isEmpty() || g.getClipBounds().isEmpty())
        return;
    g.setColour (PluginLookAndFeel::getInstance()->panelColour);
    g.fillPath (bubble);
    g.setColour (juce::Colour (0xffe28234));
    g.strokePath (bubble, juce::PathStrokeType (1.0f));
}
} // namespace cmn
