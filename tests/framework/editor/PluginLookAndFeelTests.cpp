#include "framework/editor/PluginLookAndFeel.h"
#include "framework/editor/PluginLookAndFeel_DocWindowButton.h"

#include "support/NullProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <thread>

namespace
{
juce::Image blankImage (int w, int h)
{
    // A software image gives plain pixel access on each platform. It starts fully transparent, so
    // an alpha of 0 later means that nothing was drawn there.
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

/** True when two colours differ by at most tolerance in every channel (semi-transparent pixels are stored premultiplied). */
bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    // The channels are bytes but are promoted to int before subtracting, so 10 - 12 is -2 and does
    // not wrap around.
    return std::abs (a.getAlpha() - b.getAlpha()) <= tolerance && std::abs (a.getRed() - b.getRed()) <= tolerance
           && std::abs (a.getGreen() - b.getGreen()) <= tolerance && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// A macro and not a function, so a failure names the line of the test. The arguments are evaluated
// again for the message when the check fails, so they must be repeatable.
#define EXPECT_COLOUR_NEAR(actual, expected) \
    EXPECT_TRUE (near (actual, expected)) << (actual).toDisplayString (true) << " vs " << (expected).toDisplayString (true)

struct LookAndFeelTest : ::testing::Test
{
    cmn::PluginLookAndFeel lf;
};

using orvix::test::NullProcessor;

struct NullEditor : juce::AudioProcessorEditor
{
    explicit NullEditor (juce::AudioProcessor& p)
        : juce::AudioProcessorEditor (p) {}
};

/** Stands in for the level faders' volume slider. */
struct ThumbSlider : juce::Slider, cmn::PluginLookAndFeel::ThumbImageSlider
{
    // Returns the member by reference, so a test can swap the thumb and the look sees the new one
    // on its next call.
    const juce::Image& getThumbImage() const override { return thumb; }
    juce::Image thumb;
};
} // namespace

TEST_F (LookAndFeelTest, FontsAreTheEmbeddedRoboto)
{
    EXPECT_EQ (lf.mainFont.getTypefaceName(), "Roboto");
    EXPECT_EQ (lf.mainFont.getTypefaceStyle(), "Regular");
    EXPECT_EQ (lf.boldFont.getTypefaceName(), "Roboto");
    EXPECT_EQ (lf.boldFont.getTypefaceStyle(), "Bold");
    EXPECT_EQ (lf.mainFont.getHeight(), 16.0f);
    EXPECT_EQ (lf.boldFont.getHeight(), 16.0f);
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (12.0f))->getName(), "Roboto"); // the look's default sans serif
    EXPECT_EQ (lf.findColour (juce::ComboBox::backgroundColourId), lf.backgroundColour);
}

TEST_F (LookAndFeelTest, SizesFollowTheSixteenPixelFont)
{
    // 16 x 1.8 = 28.8, rounded to 29.
    EXPECT_EQ (lf.getStandardHeight(), 29);
    EXPECT_EQ (lf.getAlertWindowButtonHeight(), 29);
    EXPECT_EQ (cmn::PluginLookAndFeel::getScaledFontHeight (2.5f), 40);
    EXPECT_EQ (cmn::PluginLookAndFeel::getScaledFontHeight (1.8f), 29);

    juce::TextButton button ("Apply");
    // The font is 0.6 of the button height but no taller than the main font: 20 gives 12, while 40
    // would give 24 and is held at 16.
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 20).getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 40).getHeight(), 16.0f);
    const auto textWidth = lf.getTextButtonFont (button, 20).getStringWidthFloat ("Apply");
    // The padding beside the text equals the button height, 20 px here.
    EXPECT_EQ (lf.getTextButtonWidthToFitText (button, 20), (int) std::ceil (textWidth) + 20);
}

TEST (PluginLookAndFeel, PopupItemSizeLowersATallFontToTheStandardHeight)
{
    // The 24 px font is too tall for an item of 30, which has room for 30 / 1.5 = 20, so the
    // lowering rule comes into play.
    struct TallMenuFont : cmn::PluginLookAndFeel
    {
        juce::Font getPopupMenuFont() override { return mainFont.withHeight (24.0f); }
    } lf;

    int w = 0, h = 0;
    lf.getIdealPopupMenuItemSize ("Preset", false, 30, w, h);
    EXPECT_EQ (h, 30);
    // Measured with the lowered 20 px font; the extra 60 is twice the item height.
    EXPECT_EQ (w, (int) std::ceil (lf.mainFont.withHeight (20.0f).getStringWidthFloat ("Preset")) + 60);

    lf.getIdealPopupMenuItemSize ("Preset", false, 0, w, h);
    EXPECT_EQ (h, 36); // 24 x 1.5 without a standard height

    // A separator takes a tenth of the standard height, 30 / 10 = 3, or 10 when no standard height
    // is given.
    lf.getIdealPopupMenuItemSize ({}, true, 30, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 3);
    lf.getIdealPopupMenuItemSize ({}, true, 0, w, h);
    EXPECT_EQ (h, 10);
}

TEST_F (LookAndFeelTest, TooltipOpensAwayFromTheNearestScreenCorner)
{
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    const auto textWidth = lf.mainFont.getStringWidthFloat ("Knee Depth");
    struct Case
    {
        juce::Point<int> pointer;
        bool left, above;
    };
    // One pointer in each quarter of the screen, whose centre is (960, 540). At (1800, 1000) the
    // tip lies left and above, with its right edge at 1788 and its bottom at 994.
    for (auto k : { Case { { 100, 100 }, false, false }, Case { { 1800, 100 }, true, false },
                    Case { { 100, 1000 }, false, true }, Case { { 1800, 1000 }, true, true } })
    {
        SCOPED_TRACE (k.pointer.toString());
        const auto r = lf.getTooltipBounds ("Knee Depth", k.pointer, screen);
        // The text width is fractional and the bounds are whole pixels, hence the tolerance.
        EXPECT_NEAR (r.getWidth(), textWidth + 14.0f, 1.5f);
        EXPECT_EQ (r.getHeight(), (int) (lf.mainFont.getHeight() + 6.0f));
        if (k.left)
            EXPECT_EQ (r.getRight(), k.pointer.x - 12);
        else
            EXPECT_EQ (r.getX(), k.pointer.x + 24);
        if (k.above)
            EXPECT_EQ (r.getBottom(), k.pointer.y - 6);
        else
            EXPECT_EQ (r.getY(), k.pointer.y + 6);
    }
    // The last pixel of the screen is the hardest case for keeping the tip inside.
    EXPECT_TRUE (screen.contains (lf.getTooltipBounds ("Knee Depth", { 1919, 1079 }, screen)));
}

TEST_F (LookAndFeelTest, ButtonBackgroundFollowsItsState)
{
    juce::TextButton button ("b");
    button.setSize (100, 30);
    // The state is passed as flags, so hover and press need no real mouse. Each call paints on a
    // new image, so nothing shows through from an earlier state.
    auto paint = [&] (bool over, bool down) {
        auto image = blankImage (100, 30);
        juce::Graphics g (image);
        lf.drawButtonBackground (g, button, juce::Colours::red, over, down);
        return image;
    };

    const auto normal = lf.buttonColour.withMultipliedSaturation (0.9f);
    EXPECT_COLOUR_NEAR (paint (false, false).getPixelAt (50, 15), normal);
    EXPECT_COLOUR_NEAR (paint (true, false).getPixelAt (50, 15), lf.buttonOverColour.withMultipliedSaturation (0.9f).contrasting (0.05f));
    EXPECT_COLOUR_NEAR (paint (true, true).getPixelAt (50, 15), lf.buttonDownColour.withMultipliedSaturation (0.9f).contrasting (0.2f));

    auto unconnected = paint (false, false);
    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    auto connected = paint (false, false);
    // A rounded corner covers pixel (1, 1) only partly. Connecting the left edge squares that
    // corner, which raises the alpha there.
    EXPECT_GT (connected.getPixelAt (1, 1).getAlpha(), unconnected.getPixelAt (1, 1).getAlpha()); // square corner on the left
    EXPECT_EQ (connected.getPixelAt (99, 0).getAlpha(), 0);                                       // still rounded on the right
    EXPECT_COLOUR_NEAR (connected.getPixelAt (50, 15), normal);

    button.setEnabled (false);
    // A disabled button keeps its colour at half the alpha.
    EXPECT_COLOUR_NEAR (paint (false, false).getPixelAt (50, 15), normal.withMultipliedAlpha (0.5f));
}

TEST_F (LookAndFeelTest, DrawableButtonWithoutOpacityDrawsAPlateOnlyWhenActive)
{
    // The button is given no image, so its centre pixel shows the plate or nothing.
    juce::DrawableButton button ("icon", juce::DrawableButton::ImageFitted);
    button.setSize (40, 40);
    auto centre = [&] (bool over, bool down) {
        auto image = blankImage (40, 40);
        juce::Graphics g (image);
        lf.drawDrawableButton (g, button, over, down);
        return image.getPixelAt (20, 20);
    };

    EXPECT_EQ (centre (false, false).getAlpha(), 0);
    EXPECT_EQ (centre (true, false), lf.buttonOverColour);
    EXPECT_EQ (centre (false, true), lf.buttonDownColour);
    button.setToggleState (true, juce::dontSendNotification);
    // A toggled button looks pressed even without the mouse.
    EXPECT_EQ (centre (false, false), lf.buttonDownColour);

    button.setToggleState (false, juce::dontSendNotification);
    button.setOpaque (true);
    // An opaque button has to fill its area, so it gets a plate while idle too.
    EXPECT_EQ (centre (false, false), lf.buttonColour);
}

TEST_F (LookAndFeelTest, HighlightedPopupItemIsBrightenedMenuOverColour)
{
    auto image = blankImage (200, 30);
    {
        // The block ends the drawing context before the pixels are read.
        juce::Graphics g (image);
        lf.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, true, true, false, false, "A", {}, nullptr, nullptr);
    }
    // x = 150 is well to the right of the single letter, so the probe hits the highlight and not
    // the text.
    EXPECT_EQ (image.getPixelAt (150, 3).getARGB(), 0xff2a353fu);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0); // one pixel left free around the item

    auto inactive = blankImage (200, 30);
    {
        juce::Graphics g (inactive);
        lf.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, false, true, false, false, "A", {}, nullptr, nullptr);
    }
    EXPECT_EQ (inactive.getPixelAt (150, 3).getAlpha(), 0); // an inactive item is never highlighted
}

TEST_F (LookAndFeelTest, AlertBoxWarningIconAndTextPlacement)
{
    juce::AlertWindow alert ("Title", "WWWW", juce::MessageBoxIconType::WarningIcon);
    alert.setSize (400, 200);
    juce::AttributedString text;
    text.append ("WWWW", lf.mainFont, lf.textColour);
    juce::TextLayout layout;
    layout.createLayout (text, 200.0f);

    auto image = blankImage (400, 200);
    {
        juce::Graphics g (image);
        lf.drawAlertBox (g, alert, { 0, 0, 400, 100 }, layout);
    }
    // A 110 px triangle on (20, 20): its bottom edge runs along y = 130.
    const auto icon = lf.backgroundColour.overlaidWith (juce::Colour (0x66ff2a00));
    // Two points just above the base, near the left and right corners, show how wide the triangle
    // is. The two probes after them lie below the base and above the tip, where the plain
    // background must remain.
    EXPECT_COLOUR_NEAR (image.getPixelAt (30, 127), icon);
    EXPECT_COLOUR_NEAR (image.getPixelAt (120, 127), icon);
    EXPECT_EQ (image.getPixelAt (30, 135), lf.backgroundColour);
    EXPECT_EQ (image.getPixelAt (75, 15), lf.backgroundColour);

    // Starts at the image width, so finding no bright text at all fails the upper bound below. The
    // 0.8 threshold must leave out the icon, which shares these rows.
    int firstTextX = 400;
    for (int y = 30; y < 60; ++y)
        for (int x = 0; x < 400; ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                firstTextX = juce::jmin (firstTextX, x);
    EXPECT_GE (firstTextX, 91);
    EXPECT_LT (firstTextX, 95);
}

TEST_F (LookAndFeelTest, ComboBoxMenuOpensInsideTheEnclosingEditor)
{
    NullProcessor processor;
    NullEditor editor (processor);
    juce::ComboBox box;
    juce::Label label;
    editor.addAndMakeVisible (box);
    EXPECT_EQ (lf.getOptionsForComboBoxPopupMenu (box, label).getParentComponent(), &editor);

    juce::Component plain;
    // Adding the box to another parent takes it out of the editor, so the same box now has no
    // editor above it.
    plain.addAndMakeVisible (box);
    EXPECT_EQ (lf.getOptionsForComboBoxPopupMenu (box, label).getParentComponent(), nullptr);
}

TEST_F (LookAndFeelTest, ImageThumbRadiusFollowsTheImageAndFallsBackWithoutOne)
{
    ThumbSlider fader;
    fader.setSliderStyle (juce::Slider::LinearHorizontal);
    fader.setSize (200, 30);
    // For a plain thumb the radius is half the short side but at most 12: 30 / 2 = 15 becomes 12,
    // and the 16 px wide slider below gives 8.
    EXPECT_EQ (lf.getSliderThumbRadius (fader), 12); // no thumb decoded: the ordinary rule

    fader.thumb = juce::Image (juce::Image::ARGB, 63, 74, true);
    // The image is scaled to the slider's height with its proportions kept: 63 x 30 / 74 is about
    // 25.5, and half of that rounds to 13.
    EXPECT_EQ (lf.getSliderThumbRadius (fader), 13); // 63 x 30 / 74 / 2

    fader.thumb = {};
    fader.setLookAndFeel (&lf);
    fader.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    auto image = fader.createComponentSnapshot (fader.getLocalBounds()); // lays out and paints without a thumb
    EXPECT_TRUE (image.isValid());
    fader.setLookAndFeel (nullptr);

    juce::Slider plain (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    plain.setSize (16, 200);
    EXPECT_EQ (lf.getSliderThumbRadius (plain), 8);
}

TEST_F (LookAndFeelTest, TitleBarWithoutAnIconTakesNoIconSpace)
{
    juce::DocumentWindow window ("Orvix", lf.frameColour, juce::DocumentWindow::allButtons, false);
    window.setLookAndFeel (&lf);
    auto paint = [&] (const juce::Image* icon) {
        auto image = blankImage (300, 30);
        juce::Graphics g (image);
        lf.drawDocumentWindowTitleBar (window, g, 300, 30, 0, 300, icon, true);
        return image;
    };

    const auto none = paint (nullptr);
    // A pointer to an image without pixels is not null, so the title bar has to test the image as
    // well as the pointer.
    const juce::Image undecodable;
    const auto broken = paint (&undecodable);
    // Scans column by column, so the first hit is the left edge of the title text; -1 stands for
    // no hit.
    auto firstTextColumn = [] (const juce::Image& image) {
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.6f)
                    return x;
        return -1;
    };
    EXPECT_EQ (firstTextColumn (none), firstTextColumn (broken));
    EXPECT_LT (firstTextColumn (none), 4);
    EXPECT_EQ (none.getPixelAt (290, 2), lf.frameColour.darker (0.2f)); // a window off screen is inactive

    // The icon is transparent, so the scan still finds the title text, now pushed to the right by
    // the icon's space.
    juce::Image icon (juce::Image::ARGB, 20, 10, true); // 19 px high in a 30 px bar: 38 + 4 px wide
    EXPECT_GT (firstTextColumn (paint (&icon)), 40);
    window.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, TitleBarButtonsUseThePaletteOfTheirWindow)
{
    juce::DocumentWindow window ("Orvix", lf.frameColour, juce::DocumentWindow::allButtons, false);
    window.setLookAndFeel (&lf);
    auto paint = [] (juce::Button& button, bool over, bool down) {
        button.setSize (100, 100);
        button.setEnabled (true); // an inactive window disables its title-bar buttons
        auto image = blankImage (100, 100);
        juce::Graphics g (image);
        // Painted directly, without the window. The cast throws for a button of another class,
        // which is why the loop below checks the type first.
        dynamic_cast<cmn::PluginLookAndFeel_DocWindowButton&> (button).paintButton (g, over, down);
        return image;
    };

    struct Case
    {
        juce::Button* button;
        juce::Colour overBackground;
    };
    // Close and minimise differ only in the background under the mouse; the icon rules are the
    // same for both.
    for (auto k : { Case { window.getCloseButton(), lf.warningColour }, Case { window.getMinimiseButton(), lf.frameOverColour } })
    {
        ASSERT_NE (dynamic_cast<cmn::PluginLookAndFeel_DocWindowButton*> (k.button), nullptr);
        SCOPED_TRACE (k.button->getName());
        auto rest = paint (*k.button, false, false);
        // The corner pixel shows the background and the centre pixel the icon.
        EXPECT_EQ (rest.getPixelAt (1, 1), lf.frameColour);
        EXPECT_COLOUR_NEAR (rest.getPixelAt (50, 50), lf.iconColour);
        auto over = paint (*k.button, true, false);
        EXPECT_EQ (over.getPixelAt (1, 1), k.overBackground);
        EXPECT_COLOUR_NEAR (over.getPixelAt (50, 50), lf.textColour);
        // While pressed, the icon is the text colour at alpha 0x99 over the hover background, so
        // the expected value is blended the same way.
        EXPECT_COLOUR_NEAR (paint (*k.button, true, true).getPixelAt (50, 50), k.overBackground.overlaidWith (lf.textColour.withAlpha ((juce::uint8) 0x99)));
    }

    auto* maximise = window.getMaximiseButton();
    ASSERT_NE (maximise, nullptr);
    const auto square = paint (*maximise, false, false);
    EXPECT_EQ (square.getPixelAt (50, 50), lf.frameColour); // an outlined square: hollow centre
    EXPECT_COLOUR_NEAR (square.getPixelAt (38, 45), lf.iconColour);
    maximise->setToggleState (true, juce::dontSendNotification);
    const auto frames = paint (*maximise, false, false);
    // The same point lay on the outline before; switching the toggle state changes the icon to the
    // two frames.
    EXPECT_EQ (frames.getPixelAt (38, 45), lf.frameColour); // the gap between the open frame and its square
    window.setLookAndFeel (nullptr);

    // Outside a window of this look the button keeps its own colour on grey.
    std::unique_ptr<juce::Button> close (lf.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    const auto plain = paint (*close, false, false);
    EXPECT_EQ (plain.getPixelAt (1, 1), juce::Colour (0xff808080));
    EXPECT_COLOUR_NEAR (plain.getPixelAt (50, 50), juce::Colour (0xff9a131d));
    // The button codes are single bits with close = 4, so 5 names no single button and yields
    // nullptr.
    EXPECT_EQ (lf.createDocumentWindowButton (juce::DocumentWindow::closeButton + 1), nullptr);
}

TEST (PluginLookAndFeelInstance, FirstCallsFromSeveralThreadsShareOneInstance)
{
    // getInstance() makes an instance if there is none, so this line works in either case and
    // leaves none behind for the threads to find.
    delete cmn::PluginLookAndFeel::getInstance(); // start without one

    // Holds the threads back until they have all been started, so that their first calls fall as
    // close together as possible.
    std::atomic<bool> go { false };
    // Each thread writes its own element and the test reads them after the joins, so the array
    // needs no lock.
    std::array<cmn::PluginLookAndFeel*, 4> seen {};
    std::vector<std::thread> threads;
    for (auto& s : seen)
        threads.emplace_back ([&go, &s] {
                                  while (! go.load())
                                      std::this_thread::yield();
                                  s = cmn::PluginLookAndFeel::getInstance(); });
    go = true;
    for (auto& t : threads)
        t.join();

    ASSERT_NE (seen[0], nullptr);
    for (auto* s : seen)
        EXPECT_EQ (s, seen[0]);

    // Marks the old instance. A new object may get the same address, so the default accent colour,
    // and not the pointer, proves that it was made afresh.
    seen[0]->accentColour = juce::Colours::red;
    delete seen[0];
    auto* fresh = cmn::PluginLookAndFeel::getInstance();
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->accentColour, juce::Colour (0xff276899));
    EXPECT_EQ (fresh, cmn::PluginLookAndFeel::getInstance());
}
