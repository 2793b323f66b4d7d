/*
 * Pins the colours of the view style and its two schemes, the colours derived from them for a
 * control's state, and the pixels that a painted control face ends up with. Data runs one way: a
 * ViewStyle holds the font height and the chosen scheme, makeControlColours combines it with the
 * down and over flags, and drawControlFace paints the result into an image. The painting tests
 * overwrite fields between the last two steps to look at fill, corners or edges apart. Every test
 * builds its own style, so none depends on another's scheme.
 */
#include "eq/views/ControlColours.h"

#include <gtest/gtest.h>

namespace
{
// Comparing packed numbers covers alpha as well as the three colour channels.
juce::uint32 argb (juce::Colour c)
{
    return c.getARGB();
}

/** Paints one face into a fresh image 100 x 40 and returns it. */
juce::Image paintFace (const bdx::ViewStyle& style, const bdx::ControlColours& colours)
{
    // Clearing to transparent matters: a pixel the face leaves out keeps alpha 0, which the corner
    // test reads.
    juce::Image image (juce::Image::ARGB, 100, 40, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    style.drawControlFace (g, { 0.0f, 0.0f, 100.0f, 40.0f }, colours);
    return image;
}
} // namespace

TEST (ViewStyle, StartsWithTheDefaultPaletteAndTheGivenFontHeight)
{
    bdx::ViewStyle style (14.0f);
    EXPECT_EQ (style.fontHeight.load(), 14.0f);
    EXPECT_EQ (style.getColourSchemeIndex(), 0);
    // Stops the test here on a wrong size, before index 15 is read.
    ASSERT_EQ (style.bandColours.size(), 16);
    EXPECT_EQ (argb (style.bandColours[0]), 0xff4bff32u);
    EXPECT_EQ (argb (style.bandColours[15]), 0xff4fc49bu);
    EXPECT_EQ (argb (style.popupOutline), 0xff818181u);
    // Contrasting lays white at 0.4 over this dark grey: 45 + 0.4 * (255 - 45) = 129, which is
    // 0x81.
    EXPECT_EQ (argb (juce::Colour (0xff2d2d2d).contrasting (0.4f)), argb (style.popupOutline));
    EXPECT_EQ (argb (juce::Colours::white.withAlpha (0.15f)), argb (style.popupHighlight));
}

TEST (ViewStyle, ColourSchemeAcceptsOnlyTheTwoSchemes)
{
    bdx::ViewStyle style (14.0f);
    style.setColourScheme (1);
    EXPECT_EQ (style.getColourSchemeIndex(), 1);
    EXPECT_EQ (argb (style.getColourScheme().getBackgroundColour()), 0xff141009u);
    // Starting from scheme 1 tells ignoring from the alternatives: clamping 2 and then -1, or
    // falling back to the default, would both end at 0.
    style.setColourScheme (2);
    style.setColourScheme (-1);
    EXPECT_EQ (style.getColourSchemeIndex(), 1);
    style.setColourScheme (0);
    EXPECT_EQ (argb (style.getColourScheme().getTextColour()), 0xff57606eu);
}

TEST (ColourSchemes, DarkColourFourIsTheDarkenedGrey)
{
    EXPECT_EQ (argb (juce::Colour (0xff57534d).withMultipliedBrightness (0.8f)), argb (bdx::colourSchemes[1].colours[4]));
    EXPECT_EQ (argb (bdx::colourSchemes[0].getRoutingColour (0)), 0xff4c72b0u);
    EXPECT_EQ (argb (bdx::colourSchemes[1].getRoutingColour (4)), 0xff003bffu);
}

TEST (ControlColours, FacesAndTextsForEveryStateInBothSchemes)
{
    struct Case
    {
        int scheme;
        bool down, over;
        juce::uint32 faceTop, faceBottom, text, textOver, textOn, textDisabled;
    };
    // Faces depend on the state and not on the scheme, and down wins over over: the third and
    // fourth rows share a face. The texts are the scheme's text colour at alpha 0x80, 0xbf, 0xff
    // and 0x40, about a half, three quarters, full and a quarter.
    const Case cases[] = {
        { 0, false, false, 0xff4a4a4a, 0xff3a3a3a, 0x8057606e, 0xbf57606e, 0xff57606e, 0x4057606e },
        { 0, false, true, 0xff404040, 0xff303030, 0x8057606e, 0xbf57606e, 0xff57606e, 0x4057606e },
        { 0, true, false, 0xff292929, 0xff1d1d1d, 0x8057606e, 0xbf57606e, 0xff57606e, 0x4057606e },
        { 1, true, true, 0xff292929, 0xff1d1d1d, 0x80f7f6f4, 0xbff7f6f4, 0xfff7f6f4, 0x40f7f6f4 },
        { 1, false, true, 0xff404040, 0xff303030, 0x80f7f6f4, 0xbff7f6f4, 0xfff7f6f4, 0x40f7f6f4 },
    };
    bdx::ViewStyle style (14.0f);
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "scheme " << k.scheme << " down " << k.down << " over " << k.over);
        style.setColourScheme (k.scheme);
        const auto c = bdx::makeControlColours (style, k.down, k.over);
        EXPECT_EQ (argb (c.faceTop), k.faceTop);
        EXPECT_EQ (argb (c.faceBottom), k.faceBottom);
        EXPECT_EQ (argb (c.text), k.text);
        EXPECT_EQ (argb (c.textOver), k.textOver);
        EXPECT_EQ (argb (c.textOn), k.textOn);
        EXPECT_EQ (argb (c.textDisabled), k.textDisabled);
        EXPECT_EQ (argb (c.lightEdge), 0xff5c5c5cu);
        EXPECT_EQ (argb (c.darkEdge), 0xff1d1d1du);
        EXPECT_FLOAT_EQ (c.edgeThickness, 0.84f);
        EXPECT_EQ (c.fontHeight, 14.0f);
    }
}

TEST (ControlColours, TextColourFollowsEnabledOnAndOver)
{
    bdx::ViewStyle style (14.0f);
    style.setColourScheme (1);
    const auto c = bdx::makeControlColours (style, false, false);
    struct Case
    {
        bool enabled, on, over;
        juce::uint32 expected;
    };
    // Disabled beats both other flags. On and over together give a shade lighter than textOn,
    // f8f7f6 instead of f7f6f4, which is not one of the stored text colours.
    const Case cases[] = {
        { false, true, true, 0x40f7f6f4 },
        { true, true, true, 0xfff8f7f6 },
        { true, true, false, 0xfff7f6f4 },
        { true, false, true, 0xbff7f6f4 },
        { true, false, false, 0x80f7f6f4 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "enabled " << k.enabled << " on " << k.on << " over " << k.over);
        EXPECT_EQ (argb (c.getTextColour (k.enabled, k.on, k.over)), k.expected);
    }
}

TEST (DrawControlFace, EqualColoursFillSolidOthersAVerticalGradient)
{
    bdx::ViewStyle style (14.0f);
    auto c = bdx::makeControlColours (style, false, false);
    // Without edges, rows close to the top and bottom show the fill alone.
    c.edgeThickness = 0.0f;

    c.faceTop = c.faceBottom = juce::Colour (0xff336699);
    auto solid = paintFace (style, c);
    EXPECT_EQ (argb (solid.getPixelAt (50, 3)), 0xff336699u);
    EXPECT_EQ (argb (solid.getPixelAt (50, 36)), 0xff336699u);

    c.faceTop = juce::Colour (0xff000000);
    c.faceBottom = juce::Colour (0xffffffff);
    auto gradient = paintFace (style, c);
    // Over 40 rows from black to white, the centres of rows 1, 20 and 38 lie at about 0.04, 0.51
    // and 0.96 of the way, inside the limits below.
    const auto top = gradient.getPixelAt (50, 1).getBrightness();
    const auto middle = gradient.getPixelAt (50, 20).getBrightness();
    const auto bottom = gradient.getPixelAt (50, 38).getBrightness();
    EXPECT_LT (top, 0.1f);
    EXPECT_NEAR (middle, 0.5f, 0.05f);
    EXPECT_GT (bottom, 0.9f);
    EXPECT_EQ (argb (gradient.getPixelAt (20, 20)), argb (gradient.getPixelAt (80, 20))); // vertical only
}

TEST (DrawControlFace, RoundsItsCornersByAFractionOfTheFontHeight)
{
    // The large font makes the corner test clear-cut. With radius 6 the inner corner of pixel (0,
    // 0) is still 7.07 from the arc's centre at (6, 6), so the pixel stays empty; a radius near 2
    // would cover part of it.
    bdx::ViewStyle style (40.0f); // radius 6
    auto c = bdx::makeControlColours (style, false, false);
    c.edgeThickness = 0.0f;
    c.faceTop = c.faceBottom = juce::Colours::white;
    auto image = paintFace (style, c);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    // The arc ends at 6, so from here the straight side covers whole pixels.
    EXPECT_EQ (image.getPixelAt (6, 0).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (0, 6).getAlpha(), 255);
}

TEST (DrawControlFace, LightEdgeLiesOneThicknessBelowTheDarkOne)
{
    bdx::ViewStyle style (14.0f); // edges 0.84 thick
    auto c = bdx::makeControlColours (style, false, false);
    c.faceTop = c.faceBottom = juce::Colours::black;
    c.lightEdge = juce::Colours::white;
    c.darkEdge = juce::Colours::red;

    // Edges of fractional thickness blend with the black face, so red and white are judged by
    // thresholds. The face test is exact, so even a faint trace of an edge fails it.
    auto isRed = [] (juce::Colour p) { return p.getRed() > 150 && p.getGreen() < 60; };
    auto isWhite = [] (juce::Colour p) { return p.getRed() > 150 && p.getGreen() > 150; };
    auto isFace = [] (juce::Colour p) { return p.getARGB() == 0xff000000; };

    // Both outlines are 38.32 high: the dark one covers rows 0 and 38, the light one rows 1 and 39.
    auto both = paintFace (style, c);
    EXPECT_TRUE (isRed (both.getPixelAt (50, 0)));
    // The light line runs from 0.84 to 1.68 and covers 0.68 of row 1: about 173 of 255, just above
    // the threshold of 150.
    EXPECT_TRUE (isWhite (both.getPixelAt (50, 1)));
    EXPECT_TRUE (isFace (both.getPixelAt (50, 20)));
    EXPECT_TRUE (isFace (both.getPixelAt (50, 37)));
    EXPECT_TRUE (isRed (both.getPixelAt (50, 38)));
    EXPECT_TRUE (isWhite (both.getPixelAt (50, 39)));

    auto noLight = c;
    // Zero alpha hides one edge but keeps the thickness, so the other edge stays where it was.
    noLight.lightEdge = juce::Colours::white.withAlpha ((juce::uint8) 0);
    auto dark = paintFace (style, noLight);
    EXPECT_TRUE (isRed (dark.getPixelAt (50, 0)));
    EXPECT_TRUE (isFace (dark.getPixelAt (50, 1)));

    auto noDark = c;
    noDark.darkEdge = juce::Colours::red.withAlpha ((juce::uint8) 0);
    auto light = paintFace (style, noDark);
    // The light line covers only 0.84 to 1 of this row, a brightness of about 0.16.
    EXPECT_LT (light.getPixelAt (50, 0).getBrightness(), 0.25f); // the light line only grazes row 0
    EXPECT_TRUE (isWhite (light.getPixelAt (50, 1)));

    auto noEdges = c;
    // The edge colours stay opaque here, so the zero thickness alone must remove both lines from
    // the four rows where they showed.
    noEdges.edgeThickness = 0.0f;
    auto plain = paintFace (style, noEdges);
    for (int y : { 0, 1, 38, 39 })
        EXPECT_TRUE (isFace (plain.getPixelAt (50, y))) << "row " << y;
}
