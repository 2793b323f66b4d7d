/*
 * Draws small scenes through NanoVGGraphicsContext on the OpenGL thread of a shared harness, then
 * compares sampled pixels or ink counts with values worked out by hand. Pixel tests hand a Draw
 * callback to render and inspect the returned image, while tests of context state run a job
 * through onGLThread and copy the result out. Two tests go to the harness directly because they
 * open their own frames or build their own contexts. All of them rely on the suite's single
 * harness being made before the first test and ready before each one, so state cached in its
 * context can carry over between tests.
 */
#include "framework/editor/GLImageTexture.h"
#include "framework/editor/NanoVGDrawing.h"
#include "framework/editor/NanoVGGraphicsContext.h"
#include "framework/processor/BinaryResources.h"
#include "support/GLTestHarness.h"

#include "nanovg.h"

#include <gtest/gtest.h>

using juce::Colour;
using juce::NanoVGGraphicsContext;
using orvix::test::GLTestHarness;

namespace
{
using Draw = std::function<void (NanoVGGraphicsContext&)>;

// The harness belongs to the suite, not to each test, so a test must not count on a freshly made
// NanoVG context.
class NanoVGContextTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { gl = std::make_unique<GLTestHarness>(); }
    static void TearDownTestSuite() { gl = nullptr; }

    // A fatal failure here makes GoogleTest skip the test body, so no test draws with a harness
    // that is not ready.
    void SetUp() override { ASSERT_TRUE (gl->isReady()); }

    // An invalid image is recorded as a failure but still returned, so the caller goes on to its
    // own checks. Without a clear colour the scene starts on opaque black, which the blending
    // results below depend on.
    static juce::Image render (int w, int h, Draw draw, Colour clear = juce::Colours::black)
    {
        auto image = gl->render (w, h, std::move (draw), clear);
        EXPECT_TRUE (image.isValid());
        return image;
    }

    /** Runs a job with the harness's NanoVG context on the OpenGL thread. */
    static void onGLThread (Draw job)
    {
        // ASSERT_TRUE leaves only this helper. The calling test carries on after a failure, so
        // results passed out by reference should start with values that fail its checks.
        ASSERT_TRUE (gl->runOnGLThread ([job] (juce::OpenGLContext&) { job (gl->getGraphicsContext()); }));
    }

    // Counts pixels whose strongest channel is at least 128, because brightness is the largest
    // channel divided by 255. Pure red or blue counts as much as white, and antialiased pixels
    // below half strength are left out. The right and bottom edges of the area are exclusive, and
    // the area must lie within the image for the count to mean anything.
    static int countInk (const juce::Image& image, juce::Rectangle<int> area)
    {
        int ink = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return ink;
    }

    static inline std::unique_ptr<GLTestHarness> gl;
};

// The top byte is the alpha and is kept as given, so 0x80ff0000 yields a half-transparent red in
// spite of the function's name.
Colour solid (juce::uint32 argb)
{
    return Colour (argb);
}

//==============================================================================
TEST_F (NanoVGContextTest, FillsLookLikeSoftwareDrawing)
{
    // Each case draws one scene and samples one pixel. The small default tolerance absorbs
    // rounding in blending.
    struct Case
    {
        const char* name;
        Draw draw;
        juce::Point<int> at;
        Colour expected;
        int tolerance = 3;
    };
    // Expected values are the source colour blended over black. Alpha 0x80 on full red gives 255 *
    // 128 / 255 = 128, or 0x80; blending it twice would give about 192 and fail. Blue at 0.25
    // gives about 64, or 0x40.
    const Case cases[] = {
        { "opaque rectangle", [] (auto& g) { g.setFill (solid (0xff00ff00)); g.fillRect (juce::Rectangle<float> (10, 10, 20, 20)); }, { 15, 15 }, solid (0xff00ff00) },
        { "outside the rectangle stays clear", [] (auto& g) { g.setFill (solid (0xff00ff00)); g.fillRect (juce::Rectangle<float> (10, 10, 20, 20)); }, { 35, 15 }, solid (0xff000000) },
        { "translucent colour blends once", [] (auto& g) { g.setFill (solid (0x80ff0000)); g.fillRect (juce::Rectangle<int> (0, 0, 40, 40), false); }, { 20, 20 }, solid (0xff800000) },
        { "through juce::Graphics", [] (auto& g) {
             // Goes through the public juce::Graphics wrapper, so the colour and the ellipse reach
             // the context by the route normal painting code uses.
             juce::Graphics gr (g);
             gr.setColour (juce::Colours::blue.withAlpha (0.25f));
             gr.fillEllipse (10, 10, 20, 20); }, { 20, 20 }, solid (0xff000040) },
        { "rectangle list", [] (auto& g) {
             juce::RectangleList<float> list;
             list.add ({ 0, 0, 5, 5 });
             // The sample at (32, 32) lies in this second rectangle, so drawing just the first
             // entry of the list would fail.
             list.add ({ 30, 30, 5, 5 });
             g.setFill (solid (0xffffffff));
             g.fillRectList (list); }, { 32, 32 }, solid (0xffffffff) },
        { "global alpha of a transparency layer", [] (auto& g) {
             // White drawn inside a layer of 0.5 should end up near 128 per channel, the expected
             // 0x80.
             g.beginTransparencyLayer (0.5f);
             g.setFill (solid (0xffffffff));
             g.fillRect (juce::Rectangle<float> (0, 0, 40, 40));
             g.endTransparencyLayer(); }, { 20, 20 }, solid (0xff808080) },
        { "fill rect helper", [] (auto& g) { juce::fillRectGL (g.getNVGContext(), { 5, 5, 10, 10 }, solid (0xffff8000)); }, { 10, 10 }, solid (0xffff8000) },
        { "fill rect helper skips empty areas", [] (auto& g) { juce::fillRectGL (g.getNVGContext(), { 5, 5, 0, 10 }, solid (0xffffffff)); }, { 5, 10 }, solid (0xff000000) },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = render (40, 40, c.draw);
        const auto actual = image.getPixelAt (c.at.x, c.at.y);
        EXPECT_TRUE (GLTestHarness::isNear (actual, c.expected, c.tolerance)) << actual.toDisplayString (true).toStdString();
        GLTestHarness::saveIfFailed (image, c.name);
    }
}

TEST_F (NanoVGContextTest, GradientsUseFirstAndLastColour)
{
    const auto red = solid (0xffff0000), green = solid (0xff00ff00), blue = solid (0xff0000ff);
    // The tolerance is set per case because pixels are sampled at their centres. Pixel 50 of a 100
    // wide gradient sits at 50.5 percent, slightly past the exact half-way colour.
    struct Case
    {
        const char* name;
        juce::ColourGradient gradient;
        juce::Point<int> at;
        Colour expected;
        int tolerance;
    };
    auto threeColours = juce::ColourGradient (red, 0, 0, blue, 100, 0, false);
    // A stop at the middle would turn pixel 50 green if it were used. The case expects the plain
    // red and blue mix instead, which fixes the rule that inner stops are ignored.
    threeColours.addColour (0.5, green);
    // NanoVG's radial gradient: point2 carries the inner and outer radius.
    const auto radial = juce::ColourGradient (red, 50, 50, blue, 10, 30, true);
    // For the radial cases the centre is (50, 50), the inner radius 10 and the outer radius 30.
    // Pixel 55 is about 5.5 away and stays red, pixel 70 is about 20.5 away and so (20.5 - 10) /
    // 20, or 52 percent, towards blue, and pixel 85 is beyond 30 and fully blue.
    const Case cases[] = {
        { "linear start", juce::ColourGradient (red, 0, 0, blue, 100, 0, false), { 0, 10 }, red, 8 },
        { "linear end", juce::ColourGradient (red, 0, 0, blue, 100, 0, false), { 99, 10 }, blue, 8 },
        { "linear middle", juce::ColourGradient (red, 0, 0, blue, 100, 0, false), { 50, 10 }, solid (0xff800080), 8 },
        { "three colours skip the middle one", threeColours, { 50, 10 }, solid (0xff800080), 8 },
        { "radial inside the inner radius", radial, { 55, 50 }, red, 20 },
        { "radial between the radii", radial, { 70, 50 }, solid (0xff800080), 20 },
        { "radial outside the outer radius", radial, { 85, 50 }, blue, 8 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = render (100, 100, [gradient = c.gradient] (auto& g) {
            g.setFill (juce::FillType (gradient));
            g.fillRect (juce::Rectangle<float> (0, 0, 100, 100));
        });
        const auto actual = image.getPixelAt (c.at.x, c.at.y);
        EXPECT_TRUE (GLTestHarness::isNear (actual, c.expected, c.tolerance)) << actual.toDisplayString (true).toStdString();
        GLTestHarness::saveIfFailed (image, c.name);
    }
}

TEST_F (NanoVGContextTest, OpacitySetsTheFillAlphaRounded)
{
    // Opacity is clamped to 0..1 and then rounded, not truncated: 0.5 * 255 = 127.5 becomes 128
    // and 0.25 * 255 = 63.75 becomes 64. Truncation would give 127 and 63.
    const std::pair<float, int> cases[] = { { 0.5f, 128 }, { -1.0f, 0 }, { 0.0f, 0 }, { 2.0f, 255 }, { 0.25f, 64 } };
    for (auto [opacity, alpha] : cases)
    {
        SCOPED_TRACE (opacity);
        Colour result;
        // The result is written by reference and read straight afterwards, so this needs the job
        // to have finished when onGLThread returns. The init capture is there because C++17 does
        // not let a lambda capture a structured binding by name.
        onGLThread ([&result, opacity = opacity] (auto& g) {
            g.setFill (solid (0xffff2010));
            g.setOpacity (opacity);
            result = g.getFill().colour;
        });
        EXPECT_EQ (result.getAlpha(), alpha);
        // Putting the alpha back must restore the original colour exactly, even after opacity 0,
        // so setOpacity may not scale the colour channels.
        EXPECT_EQ (result.withAlpha ((juce::uint8) 255), solid (0xffff2010));
    }
}

//==============================================================================
TEST_F (NanoVGContextTest, ClipsIntersectAndReportTheirBounds)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        const char* name;
        std::function<bool (NanoVGGraphicsContext&)> clip; // returns what the last clip call returned
        // Given in the user coordinates in force after the clip callback has run, not in physical
        // pixels.
        R expectedBounds;
        bool expectedResult;
    };
    // Two rectangles: x spans 10..30 and 15..45 meet in 15..30, y spans 10..30 and 5..15 meet in
    // 10..15, giving (15, 10, 15, 5). With an origin of (5, 5) the clip stays where it is on
    // screen, so its reported corner moves from 10 to 5. Under a scale of 2 the clip is both
    // passed in and reported in unscaled units.
    const Case cases[] = {
        { "no scissor", [] (auto&) { return true; }, R (0, 0, 0, 0), true },
        { "one rectangle", [] (auto& g) { return g.clipToRectangle ({ 10, 10, 20, 20 }); }, R (10, 10, 20, 20), true },
        { "two rectangles intersect", [] (auto& g) { g.clipToRectangle ({ 10, 10, 20, 20 }); return g.clipToRectangle ({ 15, 5, 30, 10 }); }, R (15, 10, 15, 5), true },
        { "disjoint list leaves nothing", [] (auto& g) {
             // The expected result is the intersection of the list's own rectangles, not their
             // union. These two do not overlap, so the corner is the larger start, (20, 20), and
             // the size is clamped to zero.
             juce::RectangleList<int> list;
             list.addWithoutMerging ({ 0, 0, 10, 10 });
             list.addWithoutMerging ({ 20, 20, 10, 10 });
             return g.clipToRectangleList (list); }, R (20, 20, 0, 0), false },
        { "bounds in user coordinates after an origin", [] (auto& g) { g.clipToRectangle ({ 10, 10, 20, 20 }); g.setOrigin ({ 5, 5 }); return true; }, R (5, 5, 20, 20), true },
        { "scaled clip", [] (auto& g) { g.addTransform (juce::AffineTransform::scale (2.0f)); return g.clipToRectangle ({ 1, 1, 4, 4 }); }, R (1, 1, 4, 4), true },
        { "path clips to its bounds", [] (auto& g) {
             juce::Path p;
             p.addEllipse (10, 10, 20, 10);
             // An ellipse is clipped by its bounding box, so its corners remain drawable.
             g.clipToPath (p, {});
             return true; }, R (10, 10, 20, 10), true },
        { "restore drops the inner clip", [] (auto& g) {
             g.clipToRectangle ({ 10, 10, 20, 20 });
             g.saveState();
             g.clipToRectangle ({ 12, 12, 2, 2 });
             g.restoreState();
             return true; }, R (10, 10, 20, 20), true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        R bounds;
        // The flag for an empty clip starts as true so that a callback that never ran would fail
        // the check below.
        bool result = false, empty = true, intersects = false;
        render (40, 40, [&] (auto& g) {
            result = c.clip (g);
            bounds = g.getClipBounds();
            empty = g.isClipEmpty();
            intersects = g.clipRegionIntersects ({ 0, 0, 40, 40 });
        });
        EXPECT_EQ (bounds, c.expectedBounds);
        EXPECT_EQ (result, c.expectedResult);
        EXPECT_FALSE (empty); // a scissor is never negative
        // With no scissor set the expected bounds are an empty rectangle, so that case expects no
        // intersection either.
        EXPECT_EQ (intersects, ! bounds.isEmpty());
    }
}

TEST_F (NanoVGContextTest, DrawingStaysInsideTheClip)
{
    const auto image = render (40, 40, [] (auto& g) {
        g.clipToRectangle ({ 10, 10, 10, 10 });
        g.setFill (solid (0xffffffff));
        g.fillRect (juce::Rectangle<float> (0, 0, 40, 40));
    });
    // The clip lies on whole pixels, so exactly 10 * 10 pixels are lit. A soft or shifted clip
    // edge could change the count.
    EXPECT_EQ (countInk (image, image.getBounds()), 100);
    EXPECT_TRUE (GLTestHarness::isNear (image.getPixelAt (15, 15), solid (0xffffffff)));
    GLTestHarness::saveIfFailed (image, "clip");
}

//==============================================================================
TEST_F (NanoVGContextTest, ImagesKeepTheirColoursAndSoftEdges)
{
    struct Case
    {
        const char* name;
        Colour fill;
        Colour expected;
    };
    // The half-transparent case catches alpha being applied twice, which would read 64 instead of
    // 128. The blue case catches swapped red and blue channels, and the mixed case has three
    // different channel values, so any swap shows.
    const Case cases[] = {
        { "half-transparent red reads half red", solid (0x80ff0000), solid (0xff800000) },
        { "red and blue stay in place", solid (0xff0000ff), solid (0xff0000ff) },
        { "opaque mixed colour", solid (0xff204080), solid (0xff204080) },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Image picture (juce::Image::ARGB, 8, 8, true);
        picture.clear (picture.getBounds(), c.fill);
        // The picture covers pixels 4 to 11 on both axes, so (8, 8) samples its inside and (2, 2)
        // the untouched background.
        const auto image = render (20, 20, [picture] (auto& g) { g.drawImage (picture, juce::AffineTransform::translation (4, 4)); });
        const auto actual = image.getPixelAt (8, 8);
        EXPECT_TRUE (GLTestHarness::isNear (actual, c.expected, 3)) << actual.toDisplayString (true).toStdString();
        EXPECT_TRUE (GLTestHarness::isNear (image.getPixelAt (2, 2), solid (0xff000000)));
        GLTestHarness::saveIfFailed (image, c.name);
    }
}

TEST_F (NanoVGContextTest, ThreeHundredImagesInOneFrameAllShow)
{
    // Fifteen rows of twenty pictures, all drawn within a single render call, so every texture has
    // to stay valid until that frame is drawn.
    constexpr int count = 300, columns = 20;
    std::vector<juce::Image> pictures;
    std::vector<Colour> colours;
    for (int i = 0; i < count; ++i)
    {
        // Neighbours differ by 10 in red or 12 in green, well beyond the tolerance of 3, so a
        // picture shown with another's texture is noticed. Picture 47 is in column 7, row 2 and
        // gets (110, 64, 200).
        colours.push_back (Colour ((juce::uint8) (40 + (i % 20) * 10), (juce::uint8) (40 + (i / 20) * 12), (juce::uint8) 200));
        juce::Image picture (juce::Image::RGB, 3, 3, false);
        picture.clear (picture.getBounds(), colours.back());
        pictures.push_back (picture);
    }
    // Each 3 pixel picture sits in a 4 pixel cell. Picture 47 is drawn at (28, 8) and sampled at
    // (29, 9), its centre, away from the soft edges.
    const auto image = render (columns * 4, (count / columns) * 4, [pictures] (auto& g) {
        for (int i = 0; i < count; ++i)
            g.drawImage (pictures[(size_t) i], juce::AffineTransform::translation ((float) (i % columns) * 4, (float) (i / columns) * 4));
    });
    // Mismatches are added up so that a broken cache gives one failure with a count instead of
    // hundreds of messages.
    int wrong = 0;
    for (int i = 0; i < count; ++i)
        wrong += GLTestHarness::isNear (image.getPixelAt ((i % columns) * 4 + 1, (i / columns) * 4 + 1), colours[(size_t) i], 3) ? 0 : 1;
    EXPECT_EQ (wrong, 0);
    GLTestHarness::saveIfFailed (image, "300-images");
}

TEST_F (NanoVGContextTest, ANewImageNeverShowsAnOldOnesTexture)
{
    // Each image is dropped after its frame; a new one of the same size may get the same memory.
    for (int round = 0; round < 8; ++round)
    {
        SCOPED_TRACE (round);
        // The colour alternates, so a texture left over from the previous round would show the
        // opposite colour and fail.
        const auto colour = round % 2 == 0 ? solid (0xffff0000) : solid (0xff00ff00);
        auto picture = std::make_unique<juce::Image> (juce::Image::ARGB, 16, 16, false);
        picture->clear (picture->getBounds(), colour);
        const auto image = render (16, 16, [picture = *picture] (auto& g) { g.drawImage (picture, {}); });
        // Drops the test's own reference before the next round allocates, which makes reuse of the
        // same memory possible. The callback held its own copy of the image handle.
        picture = nullptr;
        EXPECT_TRUE (GLTestHarness::isNear (image.getPixelAt (8, 8), colour, 3));
    }
}

//==============================================================================
TEST_F (NanoVGContextTest, SubPathsNestedInsideOthersAreHoles)
{
    using R = juce::Rectangle<float>;
    // Adds the rectangles as sub-paths in list order. They are all wound in the same direction, so
    // holes have to be found from nesting and cannot come from winding.
    auto rects = [] (std::initializer_list<R> list) {
        juce::Path p;
        for (auto& r : list)
            p.addRectangle (r);
        return p;
    };
    struct Case
    {
        const char* name;
        juce::Path path;
        std::vector<juce::Point<int>> filled, empty;
    };
    // A point inside an odd number of rectangles is filled and one inside an even number is empty.
    // In the ring and square, (15, 15) is in one, (22, 22) in two and (30, 30) in three. In the B,
    // (25, 32) is the bar between the holes, which end at y = 30 and start again at y = 34. The
    // two rings list both outlines first, so a hole cannot simply be matched to the sub-path just
    // before it.
    const Case cases[] = {
        { "ring", rects ({ R (10, 10, 40, 40), R (20, 20, 20, 20) }), { { 15, 15 }, { 45, 45 } }, { { 30, 30 }, { 5, 5 } } },
        { "ring and square", rects ({ R (10, 10, 40, 40), R (20, 20, 20, 20), R (25, 25, 10, 10) }), { { 15, 15 }, { 30, 30 } }, { { 22, 22 } } },
        { "B: one outline, two holes", rects ({ R (10, 5, 30, 54), R (15, 10, 20, 20), R (15, 34, 20, 20) }), { { 12, 30 }, { 25, 32 } }, { { 25, 20 }, { 25, 44 } } },
        { "two rings, outers first", rects ({ R (2, 2, 28, 28), R (34, 2, 28, 28), R (10, 10, 12, 12), R (42, 10, 12, 12) }), { { 5, 5 }, { 37, 5 } }, { { 16, 16 }, { 48, 16 }, { 31, 16 } } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = render (64, 64, [path = c.path] (auto& g) {
            g.setFill (solid (0xffffffff));
            g.fillPath (path, {});
        });
        for (auto p : c.filled)
            EXPECT_TRUE (GLTestHarness::isNear (image.getPixelAt (p.x, p.y), solid (0xffffffff))) << p.toString();
        for (auto p : c.empty)
            EXPECT_TRUE (GLTestHarness::isNear (image.getPixelAt (p.x, p.y), solid (0xff000000))) << p.toString();
        GLTestHarness::saveIfFailed (image, c.name);
    }
}

TEST_F (NanoVGContextTest, DrawLineIsOneUnitWideAfterAWideStroke)
{
    const auto image = render (60, 60, [] (auto& g) {
        g.setFill (solid (0xffffffff));
        juce::Path wide;
        wide.startNewSubPath (5, 10);
        wide.lineTo (55, 10);
        // Leaves a stroke width of 6 behind in NanoVG, which the following line must not inherit.
        g.strokePathWithNanoVG (wide, juce::PathStrokeType (6.0f), {});
        // A one unit line centred on y = 40.5 covers row 40 exactly. Centred on 40 it would be
        // split between two rows.
        g.drawLine ({ 5.0f, 40.5f, 55.0f, 40.5f });
    });
    // Counts down the single column x = 30, away from the line ends. The wide stroke covers y = 7
    // to 13, which is six rows, and the thin line must light just one.
    EXPECT_EQ (countInk (image, { 30, 0, 1, 25 }), 6);
    EXPECT_EQ (countInk (image, { 30, 25, 1, 35 }), 1);
    EXPECT_TRUE (GLTestHarness::isNear (image.getPixelAt (30, 40), solid (0xffffffff), 8));
    GLTestHarness::saveIfFailed (image, "lines");
}

TEST_F (NanoVGContextTest, EdgesRampOverOnePhysicalPixelAtScaleTwo)
{
    // The left edge lands at 20.25 physical pixels: a one-pixel ramp leaves pixel 20 three quarters lit.
    const auto image = render (80, 60, [] (auto& g) {
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.setFill (solid (0xffffffff));
        g.fillRect (juce::Rectangle<float> (10.125f, 5.0f, 20.0f, 20.0f));
    });
    // Row 30 is well inside the shape, which spans 10 to 50 physical pixels vertically, so only
    // the left edge matters. Three quarters of 255 is about 191 for pixel 20. A ramp one user unit
    // wide would cover two physical pixels and spill light into pixel 19.
    EXPECT_LE (image.getPixelAt (19, 30).getRed(), 10);
    EXPECT_NEAR (image.getPixelAt (20, 30).getRed(), 191, 25);
    EXPECT_GE (image.getPixelAt (21, 30).getRed(), 245);
    GLTestHarness::saveIfFailed (image, "scale-2-edge");
}

//==============================================================================
struct GlyphRun
{
    juce::Font font;
    juce::Array<int> glyphs;
    // Horizontal positions for a font height of 1; drawRun multiplies them by the real height.
    juce::Array<float> offsets;
};

// Shapes the text with the typeface itself, so the glyph numbers are valid for that face alone and
// the font has to travel with them.
GlyphRun makeRun (int resourceId, const juce::String& text, float height)
{
    GlyphRun run { juce::Font (cmn::loadResourceTypeface (resourceId)).withHeight (height), {}, {} };
    run.font.getTypefacePtr()->getGlyphPositions (text, run.glyphs, run.offsets);
    return run;
}

// The run is captured by value, so the callback can outlive the caller's copy. The baseline is at
// y = 30 and the text starts at x = 4; an offset of 0.5 at height 28 puts a glyph at 4 + 14 = 18.
Draw drawRun (GlyphRun run)
{
    return [run] (auto& g) {
        g.setFill (solid (0xffffffff));
        g.setFont (run.font);
        for (int i = 0; i < run.glyphs.size(); ++i)
            g.drawGlyph (run.glyphs[i], juce::AffineTransform::translation (4.0f + run.offsets[i] * run.font.getHeight(), 30.0f));
    };
}

TEST_F (NanoVGContextTest, GlyphsDrawInRegularAndBold)
{
    const auto regular = render (80, 40, drawRun (makeRun (juce::NanoVGFontFaces::regularResourceId, "Ag", 28.0f)));
    const auto bold = render (80, 40, drawRun (makeRun (juce::NanoVGFontFaces::boldResourceId, "Ag", 28.0f)));
    const auto questionMarks = render (80, 40, drawRun (makeRun (juce::NanoVGFontFaces::regularResourceId, "??", 28.0f)));

    const auto regularInk = countInk (regular, regular.getBounds());
    EXPECT_GT (regularInk, 60);
    // Multiplying before dividing keeps the integer margin accurate: 100 lit pixels in regular
    // require more than 120 in bold. If both faces fell back to the same font, this would fail.
    EXPECT_GT (countInk (bold, bold.getBounds()), regularInk * 6 / 5);
    // Unmapped glyphs are drawn as question marks, so ink equal to that of two question marks
    // would suggest the letters were never found.
    EXPECT_NE (regularInk, countInk (questionMarks, questionMarks.getBounds()));
    // Descender of the g below the baseline.
    EXPECT_GT (countInk (regular, { 0, 31, 80, 9 }), 0);
    GLTestHarness::saveIfFailed (regular, "Ag-regular");
    GLTestHarness::saveIfFailed (bold, "Ag-bold");
}

TEST_F (NanoVGContextTest, UnmappedGlyphDrawsAQuestionMark)
{
    auto question = makeRun (juce::NanoVGFontFaces::regularResourceId, "?", 28.0f);
    auto unmapped = question;
    // Font glyph numbers fit in 16 bits, so 1 << 20 = 1048576 cannot exist in the face. Only the
    // number changes; font and offset stay the same, which makes an exact pixel comparison
    // possible.
    unmapped.glyphs.set (0, 1 << 20);
    const auto expected = render (40, 40, drawRun (question));
    const auto actual = render (40, 40, drawRun (unmapped));
    // Guards against two blank images passing as equal.
    EXPECT_GT (countInk (expected, expected.getBounds()), 10);
    int different = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            different += expected.getPixelAt (x, y) == actual.getPixelAt (x, y) ? 0 : 1;
    EXPECT_EQ (different, 0);
    GLTestHarness::saveIfFailed (actual, "unmapped-glyph");
}

TEST_F (NanoVGContextTest, TextLayoutRunsShareOneLineInsideTheArea)
{
    juce::AttributedString text;
    text.append ("AA", juce::Font (cmn::loadResourceTypeface (juce::NanoVGFontFaces::regularResourceId)).withHeight (20.0f), solid (0xffff0000));
    text.append ("AA", juce::Font (cmn::loadResourceTypeface (juce::NanoVGFontFaces::boldResourceId)).withHeight (20.0f), solid (0xff00ff00));
    const auto image = render (100, 40, [text] (auto& g) { EXPECT_TRUE (g.drawTextLayout (text, { 5, 5, 80, 30 })); });
    int red = 0, green = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            const auto inside = juce::Rectangle<int> (5, 5, 80, 30).contains (x, y);
            // The whole chain of conditions decides between 1 and 0. Pure red and pure green let
            // the channel identify the run, and the x limits tie red to the left part and green to
            // the right, with an overlap between 20 and 45.
            red += inside && p.getRed() > 128 && x < 45 ? 1 : 0;
            green += inside && p.getGreen() > 128 && x > 20 ? 1 : 0;
            // The low threshold also catches faint antialiased pixels that leak out of the area.
            outside += ! inside && p.getBrightness() > 0.1f ? 1 : 0;
        }
    EXPECT_GT (red, 20);
    EXPECT_GT (green, 20);
    EXPECT_EQ (outside, 0);
    GLTestHarness::saveIfFailed (image, "text-layout");
}

//==============================================================================
TEST_F (NanoVGContextTest, OnlyTheOutermostFrameFlushes)
{
    // Starts as true so that the test fails if the callback never gets to the read-back.
    bool flushedEarly = true;
    const auto image = gl->renderGL (20, 20, [&flushedEarly] (juce::OpenGLContext&) {
        auto& g = gl->getGraphicsContext();
        g.beginFrame (20, 20);
        g.beginFrame (20, 20);
        juce::fillRectGL (g.getNVGContext(), { 0, 0, 20, 20 }, solid (0xffffffff));
        g.endFrame();
        // Read between the two endFrame calls: the inner one must only reduce the nesting, so the
        // white rectangle is still queued and the pixel is dark. It appears after the outer
        // endFrame.
        flushedEarly = GLTestHarness::readPixels (20, 20).getPixelAt (10, 10).getRed() > 0;
        g.endFrame();
    });
    EXPECT_FALSE (flushedEarly);
    EXPECT_TRUE (GLTestHarness::isNear (image.getPixelAt (10, 10), solid (0xffffffff)));
}

TEST_F (NanoVGContextTest, ImageTextureUploadsOncePerSize)
{
    juce::Image source (juce::Image::ARGB, 8, 8, true);
    source.clear (source.getBounds(), solid (0xffff0000));
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (source, png));
    // Shared ownership lets every draw callback hold the same texture object, whose image id has
    // to persist between frames.
    auto texture = std::make_shared<juce::GLImageTexture> (png.getData(), png.getDataSize());

    std::vector<int> ids;
    // Draws one frame at the given size and records the image id in use, so equal ids show that
    // the upload was reused.
    auto drawAt = [&] (float size) {
        return render (32, 32, [texture, size, &ids] (auto& g) {
            texture->draw (g.getNVGContext(), { 0, 0, size, size }, 1.0f);
            ids.push_back (texture->getImageId());
        });
    };
    drawAt (16);
    drawAt (16.2f); // rounds to the same size
    const auto image = drawAt (24);
    // Pixel (20, 20) lies outside a 16 pixel square but inside a 24 pixel one, so it proves the
    // last draw used the new size.
    EXPECT_TRUE (GLTestHarness::isNear (image.getPixelAt (20, 20), solid (0xffff0000), 3));
    EXPECT_TRUE (GLTestHarness::isNear (image.getPixelAt (28, 28), solid (0xff000000)));
    // Fatal, because the lines below index all three entries.
    ASSERT_EQ (ids.size(), 3u);
    EXPECT_GT (ids[0], 0);
    EXPECT_EQ (ids[1], ids[0]);
    EXPECT_NE (ids[2], ids[0]);

    // The NanoVG image belongs to the context, so it is released on the OpenGL thread while that
    // context still exists. An id of -1 then means no image is held.
    onGLThread ([texture] (auto& g) { texture->release (g.getNVGContext()); });
    EXPECT_EQ (texture->getImageId(), -1);
}

TEST_F (NanoVGContextTest, ContextIsMadeAndDroppedCleanly)
{
    juce::Image picture (juce::Image::ARGB, 4, 4, true);
    picture.clear (picture.getBounds(), solid (0x80ff0000));
    const auto run = makeRun (juce::NanoVGFontFaces::boldResourceId, "Ag", 14.0f);
    const auto faces = gl->getFontFaces();
    int made = 0;
    // Each pass builds a second NanoVG context on the harness's OpenGL context, uses it for an
    // image and for glyphs, and destroys it at the end of the loop body, still on the OpenGL
    // thread. The font faces are shared by all passes. Pixels are not checked; the test is that
    // twenty rounds of setup, drawing and teardown complete.
    ASSERT_TRUE (gl->runOnGLThread ([&] (juce::OpenGLContext& context) {
        for (int i = 0; i < 20; ++i)
        {
            NanoVGGraphicsContext g (context, faces);
            made += g.getNVGContext() != nullptr ? 1 : 0;
            g.beginFrame (16, 16);
            g.drawImage (picture, {});
            drawRun (run) (g);
            g.endFrame();
        }
    }));
    EXPECT_EQ (made, 20);
}
} // namespace
