/*
 * Checks the helpers that turn SVG data and embedded resources into drawables, build icon buttons
 * from them and resize images. The button tests judge mostly by painted pixels: a button is sized,
 * put into a state, drawn into an image and sampled at points whose place in the icon is known.
 * The resize tests feed in patterns whose correct average is known beforehand. Each test builds
 * its own inputs, so they can run in any order.
 */
#include <framework/editor/ImageHelpers.h>
#include <framework/processor/BinaryResources.h>

#include <gtest/gtest.h>

using namespace cmn;

namespace
{
// Left half black (recoloured per state), right half red (kept in every state).
const char* const twoColourSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">)"
                                 R"(<rect x="0" y="0" width="10" height="20" fill="#000000"/>)"
                                 R"(<rect x="10" y="0" width="10" height="20" fill="#ff0000"/></svg>)";

// Writes the mark FF FE, then each character low byte first, so '<' becomes 3C 00. The cast keeps
// 16 bits, so the text must have no characters beyond U+FFFF; the SVG used here is plain ASCII.
juce::MemoryBlock utf16LittleEndianWithBom (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.writeByte ((char) 0xff);
    out.writeByte ((char) 0xfe);
    for (auto c : text)
        out.writeShort ((short) c);
    return out.getMemoryBlock();
}

// Scale 1 makes image pixels match component coordinates, which the sampled positions rely on. The
// component needs a size first, or there is nothing to paint.
juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

void expectColourNear (juce::Colour expected, juce::Colour actual, int tolerance = 3)
{
    EXPECT_NEAR (expected.getAlpha(), actual.getAlpha(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (expected.getRed(), actual.getRed(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (expected.getGreen(), actual.getGreen(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (expected.getBlue(), actual.getBlue(), tolerance) << actual.toDisplayString (true);
}
} // namespace

TEST (ImageHelpers, SvgDataIsAcceptedOnlyWithAnSvgRoot)
{
    const juce::String utf8 (twoColourSvg);
    const auto utf16 = utf16LittleEndianWithBom (utf8);
    const juce::String html ("<html><body/></html>");
    // Cuts just before the second rect: the root is still an svg element, but it is never closed,
    // so the XML is incomplete.
    const juce::String broken = utf8.upToLastOccurrenceOf ("<rect", false, false);
    const auto* png = getBinaryResourceData (1);
    const auto pngSize = (size_t) getBinaryResourceStoredSize (1);
    // Stops here if the resource is absent; otherwise the PNG case would merely repeat the
    // null-data case.
    ASSERT_NE (png, nullptr);

    // The pointers borrow from the strings and blocks above, which must outlive the table. Null
    // data comes with a size of 10 and the zero size with a valid pointer, so each condition is
    // tested alone.
    const struct
    {
        const char* name;
        const void* data;
        size_t size;
        bool loads;
    } cases[] = {
        { "UTF-8", utf8.toRawUTF8(), utf8.getNumBytesAsUTF8(), true },
        { "UTF-16 LE with BOM", utf16.getData(), utf16.getSize(), true },
        { "PNG bytes", png, pngSize, false },
        { "HTML root", html.toRawUTF8(), html.getNumBytesAsUTF8(), false },
        { "unfinished SVG", broken.toRawUTF8(), broken.getNumBytesAsUTF8(), false },
        { "null data", nullptr, 10, false },
        { "no bytes", utf8.toRawUTF8(), 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (createDrawableFromSvgData (c.data, c.size) != nullptr, c.loads);
    }
}

TEST (ImageHelpers, EmbeddedIconsLoadAndMissingOrBitmapResourcesGiveNothing)
{
    for (int id : { 64008, 64012, 64020, 64030, 64032 })
        EXPECT_NE (loadDrawableResource (id), nullptr) << id;
    EXPECT_EQ (loadDrawableResource (1), nullptr);     // the PNG logo
    EXPECT_EQ (loadDrawableResource (64018), nullptr); // no such resource
}

TEST (ImageHelpers, IconButtonRecoloursBlackPerStateAndKeepsOtherColours)
{
    const auto icon = createDrawableFromSvgData (twoColourSvg, strlen (twoColourSvg));
    ASSERT_NE (icon, nullptr);
    // Neighbouring greys are 16 steps apart per channel, well over the tolerance of 3, so a colour
    // taken from the wrong state cannot pass.
    const juce::Colour normal (0xff101010), over (0xff202020), down (0xff303030), disabled (0xff404040), on (0xff505050);
    auto button = createDrawableButton (icon.get(), normal, over, down, disabled, on);
    button->setOpaque (false);
    button->setSize (80, 80); // the icon sits in (20, 20, 40, 40)

    const struct
    {
        const char* name;
        juce::Button::ButtonState state;
        bool toggled, enabled;
        juce::Colour expected;
    } states[] = {
        { "normal", juce::Button::buttonNormal, false, true, normal },
        { "over", juce::Button::buttonOver, false, true, over },
        { "down", juce::Button::buttonDown, false, true, down },
        { "toggled on", juce::Button::buttonNormal, true, true, on },
        { "disabled", juce::Button::buttonNormal, false, false, disabled },
    };
    for (const auto& s : states)
    {
        SCOPED_TRACE (s.name);
        // Every row sets all three properties, so nothing carries over: the disabled row also
        // clears the toggle left by the row before. The state comes last because a change of
        // enablement makes JUCE work it out again.
        button->setEnabled (s.enabled);
        button->setToggleState (s.toggled, juce::dontSendNotification);
        button->setState (s.state);
        const auto image = snapshot (*button);
        // The 20-unit icon is drawn 40 pixels wide from x 20, so its halves meet at x 40; x 30 and
        // x 50 are the middles of the black and red halves, clear of softened edges.
        expectColourNear (s.expected, image.getPixelAt (30, 40));
        expectColourNear (juce::Colour (0xffff0000), image.getPixelAt (50, 40));
    }
}

TEST (ImageHelpers, IconButtonWithoutIconHasNoImages)
{
    // This id has no resource, yet the caller still gets a button, only without a picture.
    auto button = createDrawableButton (64018, juce::Colours::white, juce::Colours::white, juce::Colours::white,
                                        juce::Colours::white, juce::Colours::white);
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getNormalImage(), nullptr);
}

TEST (ImageHelpers, SharedIconButtonShowsNoPlateAtRestAndTheIconColour)
{
    auto button = createIconButton (64012, 1.0f);
    ASSERT_NE (button->getNormalImage(), nullptr);
    button->setSize (60, 60);
    EXPECT_FALSE (button->isOpaque());
    EXPECT_EQ (button->findColour (juce::DrawableButton::backgroundOnColourId), juce::Colour (0xffff0000));
    EXPECT_EQ (button->getAlpha(), 1.0f);

    // The face comes from drawDrawableButton: nothing at all outside the icon at rest, where the text-button
    // background would paint an outlined plate.
    const auto image = snapshot (*button);
    for (auto p : { juce::Point<int> (2, 2), juce::Point<int> (30, 2), juce::Point<int> (2, 30), juce::Point<int> (57, 57) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();

    // Exact equality counts only fully covered pixels, since softened edges differ in alpha.
    // Asking for more than 20 avoids depending on the icon's shape.
    int iconPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            iconPixels += image.getPixelAt (x, y) == juce::Colour (0xff708499) ? 1 : 0;
    EXPECT_GT (iconPixels, 20);

    // JUCE keeps a component's alpha in 8 bits, so 0.5 comes back as about 0.502. Values above 1
    // are limited to 1.
    EXPECT_NEAR (createIconButton (64012, 0.5f)->getAlpha(), 0.5f, 0.01f);
    EXPECT_FLOAT_EQ (createIconButton (64012, 1.5f)->getAlpha(), 1.0f);
}

TEST (ImageHelpers, ResizeKeepsThePixelFormat)
{
    for (auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
    {
        SCOPED_TRACE ((int) format);
        juce::Image source (format, 200, 100, true);
        source.clear (source.getBounds(), juce::Colours::white);
        const auto result = resizeImageHighQuality (source, 30, 15);
        ASSERT_TRUE (result.isValid());
        EXPECT_EQ (result.getFormat(), format);
        EXPECT_EQ (result.getWidth(), 30);
        EXPECT_EQ (result.getHeight(), 15);
        // A uniform picture stays uniform; the resampler lets the outermost pixels fade a little.
        EXPECT_NEAR (result.getPixelAt (0, 0).getAlpha(), 255, 8);
        EXPECT_NEAR (result.getPixelAt (29, 14).getAlpha(), 255, 8);
        // The centre is away from the fading border, so its tolerance is tighter.
        EXPECT_NEAR (result.getPixelAt (15, 7).getBrightness(), 1.0f, 0.01f);
    }
}

TEST (ImageHelpers, ResizeOfAFineCheckerboardGivesEvenGrey)
{
    // One-pixel squares: a resampler without filtering shows moire or plain black and white here.
    juce::Image board (juce::Image::RGB, 256, 256, true);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            board.setPixelAt (x, y, ((x + y) & 1) != 0 ? juce::Colours::white : juce::Colours::black);

    // 64 is an exact quarter: taking every fourth pixel would hit one colour only. 120 is an
    // uneven ratio, and 30 by 15 shrinks the axes by different factors.
    for (auto size : { juce::Point<int> (120, 120), juce::Point<int> (30, 15), juce::Point<int> (64, 64) })
    {
        SCOPED_TRACE (size.toString());
        const auto result = resizeImageHighQuality (board, size.x, size.y);
        ASSERT_TRUE (result.isValid());
        // Skips the outermost pixels, which may fade. Black and white are equally frequent, so the
        // mean is 127.5, and red stands for all three channels.
        for (int y = 1; y < size.y - 1; ++y)
            for (int x = 1; x < size.x - 1; ++x)
                ASSERT_NEAR (result.getPixelAt (x, y).getRed(), 128, 24) << x << ", " << y;
    }
}

TEST (ImageHelpers, ResizeRejectsWhatItCannotMake)
{
    juce::Image source (juce::Image::ARGB, 20, 20, true);
    EXPECT_FALSE (resizeImageHighQuality ({}, 10, 10).isValid());
    EXPECT_FALSE (resizeImageHighQuality (source, 0, 10).isValid());
    EXPECT_FALSE (resizeImageHighQuality (source, 10, -1).isValid());

    // The same size is still a new image, not a second handle to the source.
    auto copy = resizeImageHighQuality (source, 20, 20);
    // The source starts fully transparent, so an opaque pixel appearing in it would reveal shared
    // pixel data.
    copy.setPixelAt (0, 0, juce::Colours::red);
    EXPECT_EQ (source.getPixelAt (0, 0).getAlpha(), 0);
}
