/*
 * Drives rotary knobs, switches and static indicators against a processor's parameters and
 * compares what they show with what the parameters hold. The fixture owns the processor and a bare
 * parent panel; the tests build controls as locals, feed them hand-made mouse events or parameter
 * changes, and read the outcome back. Where a change may travel through the message queue,
 * messages are pumped before the check. The value bubble and the cached image strips are shared
 * between controls, so their tests depend on the order of presses, releases and destruction.
 */
#include "EditorTestProcessor.h"

#include <framework/editor/ParamControlStatic.h>
#include <framework/editor/ParamRotaryKnob.h>
#include <framework/editor/ParamSwitch.h>

#include <gtest/gtest.h>

using namespace cmn;
using namespace orvix::test;

namespace
{
/** Counts the host-visible change gestures of one parameter. */
struct GestureCounter : juce::AudioProcessorListener
{
    // Registers itself by pointer, so the counter must be destroyed before the processor. Gestures
    // made before this point are not counted, which keeps a preparatory double-click out of the
    // totals.
    explicit GestureCounter (juce::AudioProcessor& p, int index)
        : processor (p), parameterIndex (index) { processor.addListener (this); }
    ~GestureCounter() override { processor.removeListener (this); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins += index == parameterIndex ? 1 : 0; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends += index == parameterIndex ? 1 : 0; }

    juce::AudioProcessor& processor;
    int parameterIndex;
    int begins = 0, ends = 0;
};

// Builds a left-button event at the component's centre, with the press position and time equal to
// the event's own, so it reads as a press without movement. A 60 by 60 component gives (30, 30).
juce::MouseEvent mouseEventFor (juce::Component& c, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> centre = c.getLocalBounds().getCentre().toFloat();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, centre, now, clicks, false);
}

// Calls the handlers directly, so the component needs no window and no hit test takes place.
// Whatever the handlers post is still pending when this returns.
void click (juce::Component& c, int clicks = 1)
{
    c.mouseDown (mouseEventFor (c, clicks));
    c.mouseUp (mouseEventFor (c, clicks));
}

class ParamControls : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& param (const char* id) { return processor.parameter (id); }
    int indexOf (const char* id) { return param (id).getParameterIndex(); }
    // Gives the value in the parameter's own units, not the normalised 0 to 1 value. The id must
    // exist, since the lookup gives null for an unknown one.
    float plainValue (const char* id) { return processor.params.getRawParameterValue (id)->load(); }

    EditorTestProcessor processor;
    juce::Component panel;
};
} // namespace

TEST_F (ParamControls, KnobTextBoxFollowsTheDesignArea)
{
    // The sign of the design origin selects the side: a negative y (-15) puts the box below, a
    // negative x (-20) to the right.
    const struct
    {
        const char* name;
        ControlImageStrip* skin;
        juce::Slider::TextEntryBoxPosition expected;
    } cases[] = {
        { "no skin", nullptr, juce::Slider::NoTextBox },
        { "design (3, -15)", new ControlImageStrip (6, {}, { 3, -15, 125, 125 }), juce::Slider::TextBoxBelow },
        { "design (-20, 5)", new ControlImageStrip (6, {}, { -20, 5, 100, 100 }), juce::Slider::TextBoxRight },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ParamRotaryKnob knob (&processor, param (EditorTestIds::threshold), c.skin);
        EXPECT_EQ (knob.getSlider().getTextBoxPosition(), c.expected);
    }
}

TEST_F (ParamControls, KnobWithTextBoxBelowLaysItOutUnderTheKnob)
{
    ParamRotaryKnob knob (&processor, param (EditorTestIds::threshold), new ControlImageStrip (6, {}, { 3, -15, 125, 125 }));
    knob.setSize (120, 120);
    auto& slider = knob.getSlider();
    const auto layout = slider.getLookAndFeel().getSliderLayout (slider);
    // The 60 by 20 box is centred, (120 - 60) / 2 = 30, and sits on the bottom edge at 120 - 20 =
    // 100. The knob gets the 100 pixels left above it.
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (30, 100, 60, 20));
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 120, 100));
}

// The expected frame is the skewed proportion times 126, rounded up, so half a frame of travel
// already shows frame 1. The value 10.0 lies at half the travel and gives 63; on a linear scale
// from 0.01 to 250 it would come to about 5.04 and give frame 6.
TEST_F (ParamControls, KnobFrameFollowsTheSkewedValueRoundedUp)
{
    ParamRotaryKnob knob (&processor, param (EditorTestIds::attack), new ControlImageStrip (6, {}, { 0, 0, 140, 140 }));
    auto& slider = dynamic_cast<ParamRotaryKnob::KnobSlider&> (knob.getSlider());
    EXPECT_DOUBLE_EQ (slider.getSkewFactor(), param (EditorTestIds::attack).getNormalisableRange().skew);

    const struct
    {
        double value;
        int frame;
    } cases[] = { { 0.01, 0 }, { 250.0, 126 }, { slider.proportionOfLengthToValue (0.5 / 126.0), 1 }, { 10.0, 63 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        slider.setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (slider.getFrameForValue(), c.frame);
    }
    // Checks the last case of the table, so 10.0 has to stay last. getValue is normalised and is
    // converted back through the parameter's range first.
    EXPECT_NEAR (param (EditorTestIds::attack).convertFrom0to1 (param (EditorTestIds::attack).getValue()), 10.0f, 0.01f);
}

TEST_F (ParamControls, OnOffKnobFlipsWithOneClickInOneGesture)
{
    ParamRotaryKnob knob (&processor, param (EditorTestIds::power), nullptr);
    panel.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 60, 60);
    GestureCounter gestures (processor, indexOf (EditorTestIds::power));

    click (knob.getSlider());
    ASSERT_TRUE (pumpUntil ([&] { return plainValue (EditorTestIds::power) == 1.0f; }));
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    click (knob.getSlider());
    ASSERT_TRUE (pumpUntil ([&] { return plainValue (EditorTestIds::power) == 0.0f; }));
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
}

TEST_F (ParamControls, OnOffKnobDoesNotDragWhileItFlips)
{
    ParamRotaryKnob knob (&processor, param (EditorTestIds::power), nullptr);
    panel.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 60, 60);
    auto& slider = knob.getSlider();

    // An earlier double-click went through the ordinary slider press.
    slider.mouseDown (mouseEventFor (slider, 2));
    slider.mouseUp (mouseEventFor (slider, 2));
    pumpMessages();
    // Read back rather than assumed, since the double-click may have changed the value; the final
    // check is 1 - before, whichever way it went.
    const auto before = plainValue (EditorTestIds::power);

    GestureCounter gestures (processor, indexOf (EditorTestIds::power));
    // The later events derive from this press and keep its press position, so together they look
    // like one continuous drag. The loop goes from y = 25 to -195 in 45 steps, far enough to carry
    // an ordinary vertical drag well away from its start.
    const auto press = mouseEventFor (slider, 1);
    slider.mouseDown (press);
    for (float y = 25.0f; y > -200.0f; y -= 5.0f)
        slider.mouseDrag (press.withNewPosition (juce::Point<float> (30.0f, y)));
    slider.mouseUp (press.withNewPosition (juce::Point<float> (30.0f, -200.0f)));
    ASSERT_TRUE (pumpUntil ([&] { return plainValue (EditorTestIds::power) != before; }));
    // Pumping once more gives a late second change, such as a flip back, the chance to show before
    // the checks below.
    pumpMessages();
    EXPECT_EQ (plainValue (EditorTestIds::power), 1.0f - before);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}

TEST_F (ParamControls, ThreeValueKnobIsNotToggledByAClick)
{
    ParamRotaryKnob knob (&processor, param (EditorTestIds::mode), nullptr);
    panel.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 60, 60);
    click (knob.getSlider());
    // Without pumping, a toggle still waiting in the queue would go unseen and the check would
    // pass for the wrong reason.
    pumpMessages();
    EXPECT_EQ (plainValue (EditorTestIds::mode), 0.0f);
}

TEST_F (ParamControls, BubbleShowsWhileHeldHidesLaterAndMovesToTheNextKnob)
{
    ParamRotaryKnob first (&processor, param (EditorTestIds::threshold), nullptr);
    ParamRotaryKnob second (&processor, param (EditorTestIds::mode), nullptr);
    panel.setSize (400, 300);
    panel.addAndMakeVisible (first);
    panel.addAndMakeVisible (second);
    first.setBounds (50, 150, 60, 60);
    second.setBounds (250, 150, 60, 60);

    first.getSlider().mouseDown (mouseEventFor (first.getSlider(), 1));
    // One bubble serves all knobs and is reached through a static call. It becomes a child of the
    // pressed knob's parent, so both knobs are placed in the panel.
    auto* bubble = ParamRotaryKnob::getSharedBubble();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->getParentComponent(), &panel);
    EXPECT_EQ (bubble->getOwner(), &first);
    EXPECT_EQ (bubble->getText(), first.getSlider().getTextFromValue (-20.0));
    // The bubble has to stay while the button is down, so the hide timer may start with the
    // release but not before.
    EXPECT_FALSE (bubble->isHideTimerRunning());

    first.getSlider().setValue (-30.0, juce::sendNotificationSync); // the bubble follows the value
    EXPECT_EQ (bubble->getText(), first.getSlider().getTextFromValue (-30.0));

    first.getSlider().mouseUp (mouseEventFor (first.getSlider(), 1));
    EXPECT_TRUE (bubble->isHideTimerRunning());

    // Another knob's press replaces it.
    second.getSlider().mouseDown (mouseEventFor (second.getSlider(), 1));
    // Fetched again because the second press may have replaced the object the earlier pointer
    // refers to.
    bubble = ParamRotaryKnob::getSharedBubble();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->getOwner(), &second);
    second.getSlider().mouseUp (mouseEventFor (second.getSlider(), 1));

    EXPECT_TRUE (pumpUntil ([] { return ParamRotaryKnob::getSharedBubble() == nullptr; }, 4000));
}

TEST_F (ParamControls, TextThatIsNoFiniteNumberIsRefusedByTheBoxAndTheBubble)
{
    ParamRotaryKnob boxed (&processor, param (EditorTestIds::threshold), new ControlImageStrip (6, {}, { 3, -15, 125, 125 }));
    ParamRotaryKnob bare (&processor, param (EditorTestIds::attack), nullptr);
    ParamRotaryKnob onOff (&processor, param (EditorTestIds::power), new ControlImageStrip (6, {}, { 3, -15, 125, 125 }));
    panel.setSize (400, 300);
    panel.addAndMakeVisible (boxed);
    panel.addAndMakeVisible (bare);
    panel.addAndMakeVisible (onOff);
    boxed.setBounds (0, 0, 120, 120);
    bare.setBounds (250, 150, 60, 60);
    onOff.setBounds (130, 0, 120, 120);

    // Slider gives no direct access to its text box, a Label child, so it is found by type. The
    // result is null for a knob without a box.
    auto textBoxOf = [] (ParamRotaryKnob& knob) -> juce::Label* {
        for (auto* child : knob.getSlider().getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return nullptr;
    };
    auto* box = textBoxOf (boxed);
    ASSERT_NE (box, nullptr);

    // Held down until the end of the test: a release would start the hide timer, and the bubble's
    // label could vanish while messages are pumped below.
    bare.getSlider().mouseDown (mouseEventFor (bare.getSlider(), 1));
    auto* bubble = ParamRotaryKnob::getSharedBubble();
    ASSERT_NE (bubble, nullptr);

    // Without a number the conversion reads 0: a typo would set a threshold of 0 dB.
    for (const auto* text : { "nan", "inf", "-inf", "1e999", "NaN", "abc", "-", "", "  ", "dB" })
    {
        SCOPED_TRACE (text);
        const auto threshold = plainValue (EditorTestIds::threshold);
        // Acts like a finished edit: the label's listeners run before setText returns, so the
        // value and the restored text can be read at once.
        box->setText (text, juce::sendNotificationSync);
        EXPECT_EQ (plainValue (EditorTestIds::threshold), threshold);
        EXPECT_EQ (box->getText(), boxed.getSlider().getTextFromValue (threshold)) << "the box shows the value again";

        const auto attack = plainValue (EditorTestIds::attack);
        bubble->getLabel().setText (text, juce::sendNotificationSync);
        EXPECT_EQ (plainValue (EditorTestIds::attack), attack);
        EXPECT_EQ (bubble->getLabel().getText(), bare.getSlider().getTextFromValue (attack));
    }

    // A number still goes through, and so does a word that names a value of the parameter.
    box->setText ("-30", juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (plainValue (EditorTestIds::threshold), -30.0f);
    auto* onOffBox = textBoxOf (onOff);
    ASSERT_NE (onOffBox, nullptr);
    onOffBox->setText ("on", juce::sendNotificationSync);
    EXPECT_TRUE (pumpUntil ([&] { return plainValue (EditorTestIds::power) == 1.0f; }));
    onOffBox->setText ("OFF", juce::sendNotificationSync);
    EXPECT_TRUE (pumpUntil ([&] { return plainValue (EditorTestIds::power) == 0.0f; }));
    bare.getSlider().mouseUp (mouseEventFor (bare.getSlider(), 1));
}

TEST_F (ParamControls, KnobWithATextBoxShowsNoBubble)
{
    ParamRotaryKnob knob (&processor, param (EditorTestIds::threshold), new ControlImageStrip (6, {}, { 3, -15, 125, 125 }));
    panel.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 120, 120);
    click (knob.getSlider());
    EXPECT_EQ (ParamRotaryKnob::getSharedBubble(), nullptr);
}

TEST_F (ParamControls, SwitchFollowsTheParameterBothWaysAndClicksInOneGesture)
{
    ParamSwitch control (&processor, param (EditorTestIds::power), new ControlImageStrip (4));
    panel.addAndMakeVisible (control);
    control.setBounds (0, 0, 60, 80);
    auto& button = control.getButton();
    EXPECT_EQ (button.getName(), EditorTestIds::power);

    // Set on the message thread, so the button is expected to follow at once, without pumping.
    // Ending on 0 gives the click below a value to change.
    param (EditorTestIds::power).setValueNotifyingHost (1.0f);
    EXPECT_TRUE (button.getToggleState());
    param (EditorTestIds::power).setValueNotifyingHost (0.0f);
    EXPECT_FALSE (button.getToggleState());

    GestureCounter gestures (processor, indexOf (EditorTestIds::power));
    // triggerClick posts the click as a message, so nothing changes until the pump runs.
    button.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return plainValue (EditorTestIds::power) == 1.0f; }));
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    control.setTooltip ("Auto MakeUp");
    EXPECT_EQ (button.getTooltip(), "Auto MakeUp");
}

TEST_F (ParamControls, SwitchPaintsTheFrameOfItsStateDimmedWhenHovered)
{
    ParamSwitch control (&processor, param (EditorTestIds::power), new ControlImageStrip (4, {}, { 0, 0, 60, 80 }));
    control.setBounds (0, 0, 60, 80);
    auto& button = control.getButton();

    // Draws a frame straight from the skin as the reference. The current colour's alpha acts as
    // the opacity of the drawn image: 255 is full strength, 230 about 90 percent, the dimming
    // expected under the mouse.
    auto expected = [&] (int frame, juce::uint8 alpha) {
        juce::Image image (juce::Image::ARGB, 60, 80, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::black.withAlpha (alpha));
        control.getSkin()->drawFrame (g, frame, image.getBounds().toFloat());
        return image;
    };
    // Allows a difference of 2 per channel, since painting through a snapshot can round
    // differently from drawing directly. Both pictures must have the same size, as the loops run
    // over the first.
    auto matches = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                if (std::abs (p.getAlpha() - q.getAlpha()) > 2 || std::abs (p.getRed() - q.getRed()) > 2
                    || std::abs (p.getGreen() - q.getGreen()) > 2 || std::abs (p.getBlue() - q.getBlue()) > 2)
                    return false;
            }
        return true;
    };
    auto shown = [&] { return control.createComponentSnapshot (control.getLocalBounds()); };

    EXPECT_TRUE (matches (shown(), expected (0, 255)));
    param (EditorTestIds::power).setValueNotifyingHost (1.0f);
    EXPECT_TRUE (matches (shown(), expected (1, 255)));
    // Guards the comparison itself: if frames 0 and 1 looked alike, the check before it would
    // prove nothing.
    EXPECT_FALSE (matches (shown(), expected (0, 255)));
    button.setState (juce::Button::buttonOver);
    EXPECT_TRUE (matches (shown(), expected (1, 230)));
}

TEST_F (ParamControls, StaticIndicatorClampsItsFrameIndex)
{
    ParamControlStatic indicator (&processor, new ControlImageStrip (12));
    EXPECT_EQ (indicator.getFrameIndex(), -1);
    const struct
    {
        // The strip offers frames 0 to 2 here: 7 is pulled down to 2, -4 up to 0, and 1 and 2 pass
        // unchanged.
        int requested, shown;
    } cases[] = { { 7, 2 }, { -4, 0 }, { 1, 1 }, { 2, 2 } };
    for (const auto& c : cases)
    {
        indicator.setFrameIndex (c.requested);
        EXPECT_EQ (indicator.getFrameIndex(), c.shown) << c.requested;
    }

    // Without an image the indicator stays a plain blue box.
    ParamControlStatic plain (&processor, nullptr);
    EXPECT_TRUE (plain.isOpaque());
    plain.setBounds (0, 0, 10, 10);
    plain.setFrameIndex (1);
    EXPECT_EQ (plain.createComponentSnapshot (plain.getLocalBounds()).getPixelAt (5, 5), juce::Colour (0xff0000ff));
}

TEST_F (ParamControls, KnobsOnOneStripShareItAndLeaveItForTheNextOnes)
{
    const void* pixels = nullptr;
    {
        ParamRotaryKnob first (&processor, param (EditorTestIds::threshold), new ControlImageStrip (7, {}, { 0, 0, 133, 133 }));
        {
            ParamRotaryKnob second (&processor, param (EditorTestIds::attack), new ControlImageStrip (7, {}, { 0, 0, 133, 133 }));
            // Compares the identity of the pixel data, not its contents, so two equal copies would
            // fail.
            EXPECT_EQ (first.getSkin()->getStrip()->getImage().getPixelData(), second.getSkin()->getStrip()->getImage().getPixelData());
            EXPECT_EQ (ImageStrip::getCachedUseCount (7), 2);
        }
        EXPECT_TRUE (ImageStrip::isImageCached (7));
        pixels = first.getSkin()->getStrip()->getImage().getPixelData();
    }
    // Both knobs have let go of the strip, yet its decoded image stays cached, so the next knob
    // gets the same pixel data.
    EXPECT_EQ (ImageStrip::getCachedUseCount (7), 0);
    ParamRotaryKnob later (&processor, param (EditorTestIds::threshold), new ControlImageStrip (7, {}, { 0, 0, 133, 133 }));
    EXPECT_EQ (later.getSkin()->getStrip()->getImage().getPixelData(), pixels) << "decoded once per process";
}
