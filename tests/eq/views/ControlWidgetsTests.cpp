/*
 * Tests the combo box, the two-part switch and the icon button mainly by drawing them into images
 * and measuring pixels. Small helpers compare colours within a tolerance, compare whole areas
 * exactly and find the bounds of text or icons on a face. The drawing tests set the state without
 * notification and take a new snapshot after each change, since an image doesn't follow its
 * component. The parameter tests bind a widget to a WidgetTestProcessor through an attachment, act
 * on the widget, run the message loop and then expect the new value within exactly one gesture.
 */
#include "WidgetTestSupport.h"
#include "eq/views/ControlColours.h"
#include "framework/editor/ControlAttachments.h"
#include "eq/views/PathButton.h"
#include "eq/views/RegularCombobox.h"
#include "eq/views/SwitchButton.h"

#include <gtest/gtest.h>

#include <climits>

using namespace orvix::test;

namespace
{
// Compares red, green and blue separately and ignores alpha, so a caller that cares about
// transparency has to check it as well.
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// The largest difference in any one colour channel, again without alpha. Transparent black and
// opaque black therefore count as equal.
int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
}

// With the default scale of 1, a pixel's coordinates in the image are the component's own.
juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds());
}

// Exact comparison, alpha included, of the given area only; the sizes of the two images are not
// compared.
bool sameImages (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** Bounds of the pixels that differ from the first pixel of their row (faces are vertical gradients). */
juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area)
{
    // Starts from impossible extremes: right stays at -1 when nothing differs, which is how the
    // return line recognises an area without ink.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    // The reference is the first pixel of each row, so the area has to start on bare face, left of
    // the text or icon. Differences up to 6 are ignored.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (channelDistance (image.getPixelAt (x, y), image.getPixelAt (area.getX(), y)) > 6)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    // The maxima are the last inked pixels, while a rectangle's right and bottom lie one past
    // them, hence the + 1.
    return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1);
}
} // namespace

TEST (RegularCombobox, DisabledBoxDrawsArrowAndTextInTheDisabledColour)
{
    bdx::ViewStyle style (14.0f);
    bdx::RegularCombobox box ({ "Peak", "RMS" }, style, nullptr);
    box.setSize (120, 24);
    box.setSelectedId (1, juce::dontSendNotification);
    // Taken from the same function the expectations below rely on, so the test follows the style
    // and holds no colour values of its own.
    const auto c = bdx::makeControlColours (style, false, false);

    // The arrow strip starts at 120 - 24 + 3; its triangle spans y 8.4 to 15.6 around x 109.5.
    auto check = [&] (bool enabled) {
        box.setEnabled (enabled);
        const auto image = snapshot (box);
        // Bare face between text and arrow, in the same row as the arrow pixel because the face's
        // colour changes from row to row.
        const auto face = image.getPixelAt (90, 10);
        const auto arrowColour = enabled ? c.getTextColour (true, false, false) : c.textDisabled;
        // The arrow colour is blended over the face first, so the check also holds for a
        // translucent colour.
        EXPECT_TRUE (near (image.getPixelAt (109, 10), face.overlaidWith (arrowColour), 3))
            << image.getPixelAt (109, 10).toDisplayString (true) << " over " << face.toDisplayString (true);

        // The text's darkest ink: no further from the face than the text colour itself.
        int strongest = 0;
        // Stops at x = 93, short of the arrow strip at 99, so that only text is measured. Each
        // pixel is compared with the face at the start of its own row.
        for (int y = 2; y < 22; ++y)
            for (int x = 2; x < 94; ++x)
                strongest = std::max (strongest, channelDistance (image.getPixelAt (x, y), image.getPixelAt (2, y)));
        // The second value is the contrast the full text colour would have. Soft glyph edges only
        // lower the contrast, so no ink should exceed it by more than rounding.
        const auto textColour = c.getTextColour (enabled, false, false);
        return std::pair { strongest, channelDistance (face.overlaidWith (textColour), face) };
    };

    const auto [disabledInk, disabledLimit] = check (false);
    // The lower limit proves that some text was drawn at all; without it an empty box would pass.
    EXPECT_GT (disabledInk, 3);
    EXPECT_LE (disabledInk, disabledLimit + 3);
    const auto [enabledInk, enabledLimit] = check (true);
    // Enabled ink has to be stronger than the disabled colour could produce, which shows that the
    // text really changes with the state.
    EXPECT_GT (enabledInk, disabledLimit + 3);
    EXPECT_LE (enabledInk, enabledLimit + 3);
}

TEST (RegularCombobox, MenuIsNeverNarrowerThanTheBoxAndOpensInItsParent)
{
    bdx::ViewStyle style (14.0f);
    // Declared before the box, so both parents are destroyed after it.
    juce::Component panel, menuParent;
    bdx::RegularCombobox box ({ "Peak", "RMS", "Auto" }, style, &menuParent);
    panel.addAndMakeVisible (box);
    box.setSize (160, 24);
    auto& lf = box.getComboLookAndFeel();

    int w = 0, h = 0;
    lf.getIdealPopupMenuItemSize ("A", false, 24, w, h);
    // The short item is widened to the box's 160 px; the long one below keeps its greater width.
    EXPECT_EQ (w, 160);
    lf.getIdealPopupMenuItemSize ("A much longer item than the box is wide", false, 24, w, h);
    EXPECT_GT (w, 160);

    // The order of choice for the menu's parent: menuParent when the options name none, then, with
    // menuParent cleared, the parent in the options, and last the box's own parent.
    EXPECT_EQ (lf.getParentComponentForMenuOptions ({}), &menuParent);
    lf.menuParent = nullptr;
    juce::Component other;
    EXPECT_EQ (lf.getParentComponentForMenuOptions (juce::PopupMenu::Options().withParentComponent (&other)), &other);
    EXPECT_EQ (lf.getParentComponentForMenuOptions ({}), &panel);

    // Item ids are the index plus one, because a combo box uses id 0 for "nothing selected".
    EXPECT_EQ (box.getItemId (2), 3);
    EXPECT_EQ (box.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST (RegularCombobox, FollowsItsChoiceParameter)
{
    WidgetTestProcessor processor;
    bdx::ViewStyle style (14.0f);
    bdx::RegularCombobox box ({ "Peak", "RMS", "Auto" }, style, nullptr);
    // Declared after the processor and the box, so it detaches while both still exist.
    cmn::ComboBoxAttachment attachment (processor.parameters, "mode", box);
    GestureCounter gestures (processor.parameter ("mode"));

    // The default notification is asynchronous, so the parameter changes only once the messages
    // are pumped. Id 3 is the last choice, index 2, which is 1.0 as a normalised value.
    box.setSelectedId (3);
    pumpMessages (20);
    EXPECT_EQ (processor.parameter ("mode").getValue(), 1.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}

TEST (SwitchButton, OnStatePressesTheRightFaceWithALargerAccentText)
{
    bdx::ViewStyle style (14.0f);
    // Both sides carry the same text, so any difference in the size of the ink comes from the
    // state and not from the letters.
    bdx::SwitchButton button ({ "AA", "AA" }, style);
    button.onTextColour = style.accentColour;
    button.setSize (120, 30);
    button.setToggleState (true, juce::dontSendNotification);
    const auto image = snapshot (button);

    // The pressed face is the darker one.
    EXPECT_LT (image.getPixelAt (90, 3).getBrightness(), image.getPixelAt (30, 3).getBrightness());
    // Each half is 60 px wide. The areas stay 4 px inside it, which keeps borders and the middle
    // seam from counting as ink.
    const auto leftText = inkBounds (image, { 4, 4, 52, 22 });
    const auto rightText = inkBounds (image, { 64, 4, 52, 22 });
    ASSERT_FALSE (leftText.isEmpty());
    ASSERT_FALSE (rightText.isEmpty());
    // The text on the pressed side is 1.15 times as large; the tolerance of a pixel covers
    // rounding to whole rows.
    EXPECT_NEAR ((float) rightText.getHeight(), (float) leftText.getHeight() * 1.15f, 1.0f);
    EXPECT_GT (rightText.getWidth(), leftText.getWidth());

    bool accentFound = false;
    // Most glyph pixels may be blended with the face, so one pixel close to the accent colour is
    // enough.
    for (int y = rightText.getY(); y < rightText.getBottom(); ++y)
        for (int x = rightText.getX(); x < rightText.getRight(); ++x)
            accentFound = accentFound || near (image.getPixelAt (x, y), style.accentColour, 12);
    EXPECT_TRUE (accentFound);

    // Off presses the left half instead, so the order of brightness turns round.
    button.setToggleState (false, juce::dontSendNotification);
    const auto off = snapshot (button);
    EXPECT_GT (off.getPixelAt (90, 3).getBrightness(), off.getPixelAt (30, 3).getBrightness());
}

TEST (SwitchButton, DrawsAtMostTwoSegments)
{
    bdx::ViewStyle style (14.0f);
    auto paint = [&] (juce::StringArray segments) {
        bdx::SwitchButton button (segments, style);
        button.setSize (120, 30);
        return snapshot (button);
    };
    // The button without labels is the reference: a half that equals it has no text.
    const auto none = paint ({});
    const auto one = paint ({ "Int" });
    const auto two = paint ({ "Int", "Ext" });
    const auto three = paint ({ "Int", "Ext", "Mid" });

    const juce::Rectangle<int> left (0, 0, 60, 30), right (60, 0, 60, 30);
    // A single label goes to the left half and leaves the right one blank. A third label changes
    // nothing, so three segments look exactly like two.
    EXPECT_FALSE (sameImages (one, none, left));
    EXPECT_TRUE (sameImages (one, none, right));
    EXPECT_FALSE (sameImages (two, none, right));
    EXPECT_TRUE (sameImages (three, two, { 0, 0, 120, 30 }));
}

TEST (SwitchButton, ClickTogglesTheBoundParameter)
{
    WidgetTestProcessor processor;
    bdx::ViewStyle style (14.0f);
    bdx::SwitchButton button ({ "Int", "Ext" }, style);
    cmn::ButtonAttachment attachment (processor.parameters, "ext", button);
    GestureCounter gestures (processor.parameter ("ext"));
    // triggerClick only posts the click; it takes effect while the messages are pumped.
    button.triggerClick();
    pumpMessages (20);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (processor.parameter ("ext").getValue(), 1.0f);
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}

TEST (PathButton, EmptyPathDrawsOnlyTheFace)
{
    bdx::ViewStyle style (14.0f);
    bdx::PathButton button ("power", style);
    button.setSize (40, 30);
    button.setPathData (nullptr, 0, juce::Colours::white);
    EXPECT_TRUE (button.getPath().isEmpty());

    // The expected picture is the bare face drawn straight from the style on a transparent image
    // of the button's size. The inner scope ends the Graphics before the image is read.
    juce::Image face (juce::Image::ARGB, 40, 30, true);
    {
        juce::Graphics g (face);
        style.drawControlFace (g, { 0.0f, 0.0f, 40.0f, 30.0f }, bdx::makeControlColours (style, false, false));
    }
    EXPECT_TRUE (sameImages (snapshot (button), face, { 0, 0, 40, 30 }));
}

TEST (PathButton, DefaultInsetsGiveTheIconSeventyPercentOfItsSquare)
{
    bdx::ViewStyle style (14.0f);
    bdx::PathButton button ("power", style);
    // Without a face the background is transparent and reads as black, so the white icon stands
    // out for inkBounds.
    button.drawFace = false;
    button.setSize (100, 60);

    juce::Path square;
    // The square lies off the origin on purpose of the check: the icon is placed by the bounds of
    // its path, so the offset of 3 and 7 must not show in the result.
    square.addRectangle (3.0f, 7.0f, 10.0f, 10.0f);
    juce::MemoryOutputStream data;
    square.writePathToStream (data);
    button.setPathData (data.getData(), data.getDataSize(), juce::Colours::white);

    // The centred 60 px square shrinks to 42 px about its centre: (29, 9) to (71, 51).
    const auto ink = inkBounds (snapshot (button), { 0, 0, 100, 60 });
    EXPECT_NEAR (ink.getX(), 29, 1);
    EXPECT_NEAR (ink.getY(), 9, 1);
    EXPECT_NEAR (ink.getWidth(), 42, 1);
    EXPECT_NEAR (ink.getHeight(), 42, 1);

    // The 70 percent now applies to each side by itself: 100 gives 70 and 60 gives 42, so the
    // square becomes a wide rectangle.
    button.stretchIcon = true; // the whole button: 70 x 42 from (15, 9)
    const auto stretched = inkBounds (snapshot (button), { 0, 0, 100, 60 });
    EXPECT_NEAR (stretched.getX(), 15, 1);
    EXPECT_NEAR (stretched.getWidth(), 70, 1);
    EXPECT_NEAR (stretched.getHeight(), 42, 1);
}

TEST (PathButton, IconColourFollowsTheState)
{
    bdx::ViewStyle style (14.0f);
    bdx::PathButton button ("audition", style);
    button.drawFace = false;
    button.setSize (60, 60);
    juce::Path square;
    square.addRectangle (0.0f, 0.0f, 1.0f, 1.0f);
    juce::MemoryOutputStream data;
    square.writePathToStream (data);
    // Opaque colours come back from the image unchanged, which allows exact comparison. Pixel (30,
    // 30) is the centre of the button, well inside the icon.
    const juce::Colour rest (0xff102030), on (0xff00ff00);
    button.setPathData (data.getData(), data.getDataSize(), rest);
    button.onColour = on;

    EXPECT_EQ (snapshot (button).getPixelAt (30, 30), rest);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (snapshot (button).getPixelAt (30, 30), on);
    // The button is still toggled on here, so this also shows that the disabled colour takes
    // precedence over onColour.
    button.setEnabled (false);
    const auto disabled = bdx::makeControlColours (style, false, false).textDisabled;
    EXPECT_TRUE (near (snapshot (button).getPixelAt (30, 30), disabled, 5)) << snapshot (button).getPixelAt (30, 30).toDisplayString (true);
    // near ignores alpha, so the transparency of the disabled colour is compared separately.
    EXPECT_EQ (snapshot (button).getPixelAt (30, 30).getAlpha(), disabled.getAlpha());
}
