/*
 * Checks how a dragger's knob looks and how it answers a press, with no window involved. drawKnob
 * has the button's look and feel paint straight into an image, so hover and press are plain
 * arguments, while colour, kind, mark, label and toggle state must be set on the dragger
 * beforehand. Two tests read pixels from such images. The last one sets the position before the
 * bounds, then calls the mouse handlers directly and counts the callbacks.
 */
#include "ChartTestSupport.h"

#include <eq/views/Dragger.h>

#include <gtest/gtest.h>

using namespace orvix::test;

namespace
{
/** Draws a dragger's 40 x 40 knob in the given state into a fresh transparent image. */
juce::Image drawKnob (bdx::Dragger& dragger, bool highlighted, bool down)
{
    dragger.button.setSize (40, 40);
    // The image starts fully transparent, so an alpha of 0 later means that nothing was painted
    // there.
    juce::Image image (juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    dragger.button.getLookAndFeel().drawToggleButton (g, dragger.button, highlighted, down);
    return image;
}
} // namespace

TEST (Dragger, KnobShowsItsStateInHaloAndBody)
{
    const juce::Colour bandColour (0xff3091e3);
    struct Case
    {
        const char* name;
        int kind;
        bool highlighted, down, toggled, marked;
        int haloAlpha;
        juce::Colour body;
        juce::Point<int> haloPixel;
    };
    // The samples lie on the middle column, above the body. The square's is lower than the ring's
    // because its body only begins at row 10.
    const juce::Point<int> ringHalo (20, 2), squareHalo (20, 7);
    const Case cases[] = {
        { "ring at rest", 0, false, false, false, false, 0, bandColour, ringHalo },
        { "ring under the mouse", 0, true, false, false, false, 128, bandColour.brighter (0.4f), ringHalo },
        { "ring pressed", 0, false, true, false, false, 255, bandColour.darker (0.4f), ringHalo },
        { "ring selected", 0, false, false, true, false, 255, bandColour.darker (0.4f), ringHalo },
        { "ring marked", 0, false, false, false, true, 128, bandColour, ringHalo },
        { "square under the mouse", 1, true, false, false, false, 128, bandColour, squareHalo },
        { "square selected", 1, false, false, true, false, 255, bandColour, squareHalo },
        { "diamond selected", 2, false, false, true, false, 255, bandColour, { 20, 3 } },
    };

    ChartFixture f;
    const auto textColour = f.style.getColourScheme().getTextColour();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bdx::Dragger dragger (f.style);
        dragger.colour = bandColour;
        dragger.kind = c.kind;
        dragger.marked = c.marked;
        dragger.button.setToggleState (c.toggled, juce::dontSendNotification);

        const auto image = drawKnob (dragger, c.highlighted, c.down);
        EXPECT_EQ (image.getPixelAt (20, 20), c.body);

        const auto halo = image.getPixelAt (c.haloPixel.x, c.haloPixel.y);
        // Half of 255 is 127.5, so a half-strength halo may round either way. Its colour is
        // compared only at full alpha, since premultiplied storage rounds the channels of
        // translucent pixels.
        EXPECT_NEAR (halo.getAlpha(), c.haloAlpha, 1);
        if (c.haloAlpha == 255)
        {
            EXPECT_EQ (halo, textColour);
        }
    }

    // The ring's two-pixel rim is the darker colour in every state.
    bdx::Dragger ring (f.style);
    ring.colour = bandColour;
    // Hovering is the telling state: the body is brighter then, so the darker colour at row 5 must
    // be the rim's. Pressed, both would be the same colour.
    EXPECT_EQ (drawKnob (ring, true, false).getPixelAt (20, 5), bandColour.darker (0.4f));
}

TEST (Dragger, LabelContrastsWithTheKnob)
{
    ChartFixture f;
    for (auto [colour, white] : { std::pair { juce::Colour (0xff0b54bf), true }, std::pair { juce::Colour (0xffc0ff14), false } })
    {
        bdx::Dragger dragger (f.style);
        // A square body fills the whole counted area, with no rim or transparent corner to disturb
        // the counts.
        dragger.kind = 1;
        dragger.colour = colour;
        dragger.label = 'M';
        const auto image = drawKnob (dragger, false, false);

        const auto body = juce::Rectangle<int> (10, 10, 20, 20);
        EXPECT_GT (countPixels (image, white ? juce::Colours::white : juce::Colours::black, body), 5) << colour.toString();
        EXPECT_EQ (countPixels (image, white ? juce::Colours::black : juce::Colours::white, body), 0) << colour.toString();

        dragger.label = ' ';
        // With a blank label all 400 pixels have the band's colour, so the white or black counted
        // above came from the letter.
        EXPECT_EQ (countPixels (drawKnob (dragger, false, false), colour, body), 20 * 20);
    }
}

TEST (Dragger, KnobCentresOnItsPositionAndPressSwitchesItOn)
{
    ChartFixture f;
    bdx::Dragger dragger (f.style);
    dragger.sizeFactor.store (1.25f);
    // Each margin is 8.75, half of 1.25 x 14 = 17.5, which leaves room for half a knob beyond its
    // centre.
    dragger.rightMargin = dragger.topMargin = dragger.bottomMargin = 0.625f * 14.0f;

    // x = 0 on the left edge (half the knob outside); y = 1 with the knob's top on the top edge.
    dragger.x.store (0.0f);
    dragger.y.store (1.0f);
    dragger.setBounds (0, 0, 400, 200);
    EXPECT_EQ (dragger.button.getBounds().getCentreX(), 0);
    EXPECT_EQ (dragger.button.getY(), 0);

    int clicks = 0, stateChanges = 0;
    dragger.onClick = [&] { ++clicks; };
    dragger.onStateChange = [&] { ++stateChanges; };

    const auto press = [&] {
        const auto at = dragger.button.getBounds().getCentre().toFloat();
        // The events go to the dragger, not to its button. Press and release share one point, so
        // this is a click without a drag.
        dragger.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &dragger, &dragger, juce::Time::getCurrentTime(), at,
                                             juce::Time::getCurrentTime(), 1, false));
        dragger.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                           &dragger, &dragger, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false));
    };

    press();
    EXPECT_TRUE (dragger.button.getToggleState());
    EXPECT_FALSE (dragger.pressed);
    EXPECT_EQ (clicks, 1);
    EXPECT_GE (stateChanges, 1);

    // Already on: the press changes nothing, so no click action runs.
    press();
    EXPECT_EQ (clicks, 1);
}
