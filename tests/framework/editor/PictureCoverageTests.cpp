/*
 * Tests how the visible pixels of a picture are broken into rectangles, some of them marked
 * opaque. A picture is painted with a chart-like overlay, the coverage is sized with reset and
 * filled by update, and forEachIn hands out the rectangles, which are then checked pixel by pixel
 * against the picture. After more painting, update has to be called for the changed areas before
 * the rectangles match the picture again.
 */
#include "framework/editor/PictureCoverage.h"

#include <gtest/gtest.h>

using juce::PictureCoverage;

namespace
{
/** Checks that every pixel with some alpha lies in exactly one rectangle, no rectangle in another, and that
    a rectangle said to be opaque holds only opaque pixels. */
::testing::AssertionResult coversExactlyOnce (const PictureCoverage& coverage, const juce::Image& picture)
{
    // One counter per pixel, row by row: in a picture 301 wide, (3, 2) is entry 2 * 301 + 3 = 605.
    // The rectangles must stay inside the picture, or the index would run past the end.
    std::vector<int> hits ((size_t) (picture.getWidth() * picture.getHeight()), 0);
    juce::Point<int> notOpaque { -1, -1 };
    coverage.forEachIn (picture.getBounds(), [&] (juce::Rectangle<int> r, bool opaque) {
        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
            {
                ++hits[(size_t) (y * picture.getWidth() + x)];
                if (opaque && picture.getPixelAt (x, y).getAlpha() != 255)
                    notOpaque = { x, y };
            }
    });
    // The visitor cannot end the walk early, so it notes the last bad pixel it meets and the
    // failure is reported here.
    if (notOpaque.x >= 0)
        return ::testing::AssertionFailure() << "pixel " << notOpaque.toString() << " lies in an opaque rectangle but is not opaque";
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto h = hits[(size_t) (y * picture.getWidth() + x)];
            if (h > 1)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " covered " << h << " times";
            // A fully transparent pixel may be covered or not, as long as it is not covered twice;
            // the covered total is what limits the waste.
            if (h == 0 && picture.getPixelAt (x, y).getAlpha() != 0)
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " has alpha but is not covered";
        }
    return ::testing::AssertionSuccess();
}

/** A chart's overlay: thin grid lines, a smoothed diagonal curve, a label and an opaque panel. */
void paintOverlay (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    for (int x = area.getX() + 7; x < area.getRight(); x += 37)
        g.fillRect (x, area.getY(), 1, area.getHeight());
    for (int y = area.getY() + 5; y < area.getBottom(); y += 23)
        g.fillRect (area.getX(), y, area.getWidth(), 1);
    g.setColour (juce::Colours::teal);
    g.drawLine ((float) area.getX(), (float) area.getY() + 10.0f, (float) area.getRight(), (float) area.getBottom() - 3.0f, 1.5f);
    // The rounded corners are smoothed and so partly transparent, which puts opaque and
    // translucent pixels side by side for the opaque check.
    g.setColour (juce::Colours::darkgrey);
    g.fillRoundedRectangle (area.toFloat().withSizeKeepingCentre (90.0f, 40.0f), 5.0f);
}
} // namespace

TEST (PictureCoverage, CoversEveryPixelWithAlphaOnceAndLittleElse)
{
    juce::Image picture (juce::Image::ARGB, 301, 157, true); // sizes that are not whole cells or strips
    {
        juce::Graphics g (picture);
        paintOverlay (g, picture.getBounds());
    }
    PictureCoverage coverage;
    coverage.reset (picture.getWidth(), picture.getHeight());
    coverage.update (picture, picture.getBounds());
    EXPECT_TRUE (coversExactlyOnce (coverage, picture));
    // Grid lines and panel take up roughly 7,000 of the 47,257 pixels, so thin rectangles stay
    // well below half. A single box around the diagonal curve would not.
    EXPECT_LT (coverage.getCoveredPixels(), picture.getWidth() * picture.getHeight() / 2) << "thin lines cost thin rectangles";

    int partsInside = 0, opaquePixels = 0;
    const juce::Rectangle<int> window (40, 30, 50, 40);
    coverage.forEachIn (window, [&] (juce::Rectangle<int> r, bool) {
        EXPECT_TRUE (window.contains (r));
        ++partsInside;
    });
    EXPECT_GT (partsInside, 0);
    coverage.forEachIn (picture.getBounds(), [&] (juce::Rectangle<int> r, bool opaque) { opaquePixels += opaque ? r.getWidth() * r.getHeight() : 0; });
    // The panel is 90 by 40, or 3,600 pixels; asking for more than 2,100 leaves room for its
    // smoothed corners and for parts not marked opaque.
    EXPECT_GT (opaquePixels, 70 * 30) << "the panel's inside";
}

TEST (PictureCoverage, APartRepaintedIsLookedAtAgain)
{
    juce::Image picture (juce::Image::ARGB, 200, 120, true);
    PictureCoverage coverage;
    coverage.reset (picture.getWidth(), picture.getHeight());
    {
        juce::Graphics g (picture);
        paintOverlay (g, picture.getBounds());
    }
    coverage.update (picture, picture.getBounds());

    // Cleared in one place and painted in another, as a moved component is.
    const juce::Rectangle<int> was (55, 40, 90, 40), now (10, 70, 60, 30);
    // The cleared area is exactly the panel's place, (200 - 90) / 2 = 55 and (120 - 40) / 2 = 40,
    // so its opaque rectangles must go. The new area overlaps it from (55, 70) to (70, 80); that
    // part is updated twice but may be covered just once.
    picture.clear (was);
    {
        juce::Graphics g (picture);
        g.setColour (juce::Colours::orange);
        g.fillEllipse (now.toFloat());
    }
    coverage.update (picture, was);
    coverage.update (picture, now);
    EXPECT_TRUE (coversExactlyOnce (coverage, picture));

    // Several places at once, as a tick paints them: two in one strip, one far below.
    juce::RectangleList<int> places;
    for (const auto& place : { juce::Rectangle<int> (5, 3, 30, 20), juce::Rectangle<int> (150, 8, 40, 15), juce::Rectangle<int> (120, 95, 50, 22) })
    {
        juce::Graphics g (picture);
        g.setColour (juce::Colours::blue.withAlpha (0.6f));
        g.fillEllipse (place.toFloat());
        places.add (place);
    }
    coverage.update (picture, places);
    EXPECT_TRUE (coversExactlyOnce (coverage, picture));

    picture.clear (picture.getBounds());
    coverage.update (picture, picture.getBounds());
    // With all pixels cleared, a rectangle left over from an earlier update would show as a total
    // above 0.
    EXPECT_EQ (coverage.getCoveredPixels(), 0);
}
