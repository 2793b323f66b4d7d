#include "support/GLTestHarness.h"

#include <framework/editor/GLAreaFill.h>
#include <framework/editor/NanoVGDrawing.h>
#include <framework/editor/nanovg/NanoVGScissor.h>

#include <gtest/gtest.h>
#include <nanovg.h>

using orvix::test::GLTestHarness;

namespace
{
constexpr int width = 240, height = 120;

/** A wavy curve from x 10 to 230 around the given height, with rounded corners as the views draw them. */
juce::Path wave (float middleY, float swing)
{
    juce::Path path;
    path.startNewSubPath (10.0f, middleY);
    for (int i = 1; i <= 44; ++i)
        path.lineTo (10.0f + 5.0f * (float) i, middleY + swing * std::sin (0.37f * (float) i) * ((i % 3) == 0 ? 1.0f : 0.6f));
    return path.createPathWithRoundedCorners (10.0f);
}

struct Case
{
    const char* name;
    juce::Path curve;
    float edgeY, gradientStartY, gradientEndY;
    juce::Colour colour;
    bool fades;
    juce::AffineTransform transform;
    juce::Rectangle<float> scissor; // empty: none
};

/** The area between the curve and the edge as NanoVG fills it: the path closed along the edge. */
void fillWithNanoVG (NVGcontext* nvg, const Case& c)
{
    nvgBeginPath (nvg);
    bool first = true;
    float lastX = 0.0f;
    for (juce::PathFlatteningIterator it (c.curve, {}, 0.25f); it.next();)
    {
        if (first)
        {
            nvgMoveTo (nvg, it.x1, c.edgeY);
            nvgLineTo (nvg, it.x1, it.y1);
            first = false;
        }
        nvgLineTo (nvg, it.x2, it.y2);
        lastX = it.x2;
    }
    nvgLineTo (nvg, lastX, c.edgeY);
    nvgClosePath (nvg);
    const auto far = c.fades ? c.colour.withAlpha ((juce::uint8) 0) : c.colour;
    nvgFillPaint (nvg, nvgLinearGradient (nvg, 0.0f, c.gradientStartY, 0.0f, c.gradientEndY,
                                          nvgRGBA (c.colour.getRed(), c.colour.getGreen(), c.colour.getBlue(), c.colour.getAlpha()),
                                          nvgRGBA (far.getRed(), far.getGreen(), far.getBlue(), far.getAlpha())));
    nvgFill (nvg);
}
} // namespace

TEST (GLAreaFill, FillsTheAreaUnderACurveAsNanoVGFillsIt)
{
    GLTestHarness gl;
    ASSERT_TRUE (gl.isReady());
    cmn::GLAreaFill areaFill;

    const juce::Colour blue (0x803e82a6), red (0x40f75555);
    // NanoVG softens the fill's edge along the curve over a pixel and the strip does not: the views stroke
    // that edge, and so does this test.
    // name, curve, edge, gradient from, gradient to, colour, fading, transform, scissor
    const Case cases[] = {
        { "towards the bottom, fading", wave (50.0f, 25.0f), 110.0f, 25.0f, 110.0f, blue, true, {}, {} },
        { "towards the top, fading", wave (70.0f, 25.0f), 12.0f, 95.0f, 12.0f, red, true, {}, {} },
        // Clear from the curve's lowest point on, as under a spectrum: the strip stops there.
        { "faded out above its edge", wave (50.0f, 25.0f), 110.0f, 25.0f, 75.0f, blue, true, {}, {} },
        { "crossing its edge", wave (60.0f, 40.0f), 70.0f, 20.0f, 70.0f, blue, true, {}, {} },
        { "solid", wave (60.0f, 30.0f), 110.0f, 30.0f, 110.0f, red.withAlpha ((juce::uint8) 0x80), false, {}, {} },
        { "moved, scaled and scissored", wave (40.0f, 20.0f), 80.0f, 20.0f, 80.0f, blue, true, juce::AffineTransform::scale (0.8f, 1.25f).translated (17.0f, -3.0f), { 30.5f, 10.0f, 150.0f, 70.25f } },
        // A rotated scissor is softened in the shader, as NanoVG softens it; an upright one is the framebuffer's scissor test.
        { "rotated and scissored", wave (50.0f, 20.0f), 95.0f, 20.0f, 95.0f, red, true, juce::AffineTransform::rotation (0.15f, 100.0f, 60.0f), { 25.0f, 12.0f, 150.0f, 80.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto draw = [&] (bool direct) {
            return gl.render (width, height, [&] (juce::NanoVGGraphicsContext& g) {
                auto* nvg = g.getNVGContext();
                juce::fillRectGL (nvg, { 0.0f, 0.0f, (float) width, (float) height }, juce::Colour (0xff141009));
                nvgSave (nvg);
                const auto& t = c.transform;
                nvgTransform (nvg, t.mat00, t.mat10, t.mat01, t.mat11, t.mat02, t.mat12);
                if (! c.scissor.isEmpty())
                    nvgScissor (nvg, c.scissor.getX(), c.scissor.getY(), c.scissor.getWidth(), c.scissor.getHeight());
                const auto far = c.fades ? c.colour.withAlpha ((juce::uint8) 0) : c.colour;
                if (! direct)
                    fillWithNanoVG (nvg, c);
                else
                    EXPECT_TRUE (areaFill.fillToEdge (nvg, c.curve, c.edgeY, c.gradientStartY, c.colour, c.gradientEndY, far));
                nvgBeginPath (nvg);
                bool started = false;
                for (juce::PathFlatteningIterator it (c.curve, {}, 0.25f); it.next();)
                {
                    if (! started)
                        nvgMoveTo (nvg, it.x1, it.y1);
                    started = true;
                    nvgLineTo (nvg, it.x2, it.y2);
                }
                nvgStrokeColor (nvg, nvgRGBA (c.colour.getRed(), c.colour.getGreen(), c.colour.getBlue(), 255));
                nvgStrokeWidth (nvg, 1.0f);
                nvgStroke (nvg);
                // Drawing queued after the direct fill lands above it.
                juce::fillRectGL (nvg, { 100.0f, 0.0f, 4.0f, (float) height }, juce::Colours::white);
                nvgRestore (nvg);
            });
        };
        const auto expected = draw (false);
        const auto actual = draw (true);
        ASSERT_TRUE (expected.isValid() && actual.isValid());
        GLTestHarness::saveIfFailed (expected, "nanovg");
        GLTestHarness::saveIfFailed (actual, "direct");
        EXPECT_LE (GLTestHarness::countDifferences (expected, actual), width * height / 100);
    }
    gl.runOnGLThread ([&] (juce::OpenGLContext&) { areaFill.release(); });
}

// The area is drawn in blocks of columns (a rectangle under each block, slivers above): a seam between the
// pieces would blend a line of pixels twice or not at all. Away from the curve's own edge, every pixel must
// be the colour of one blend of the gradient, on a chart far wider than a block, rising and falling.
TEST (GLAreaFill, BlocksOfColumnsLeaveNoSeamInsideTheArea)
{
    constexpr int wide = 700, tall = 160;
    GLTestHarness gl (wide, tall);
    ASSERT_TRUE (gl.isReady());
    cmn::GLAreaFill areaFill;

    juce::Path curve;
    curve.startNewSubPath (3.0f, 90.0f);
    for (int i = 1; i <= 230; ++i)
        curve.lineTo (3.0f + 3.0f * (float) i, 80.0f + 50.0f * std::sin (0.05f * (float) i) + 12.0f * std::sin (0.9f * (float) i));
    const auto colour = juce::Colour (0x80ffffff);

    for (const bool towardsTop : { false, true })
    {
        SCOPED_TRACE (towardsTop ? "towards the top" : "towards the bottom");
        const auto edgeY = towardsTop ? 2.0f : 155.0f;
        const auto draw = [&] (bool direct) {
            return gl.render (wide, tall, [&] (juce::NanoVGGraphicsContext& g) {
                auto* nvg = g.getNVGContext();
                if (direct)
                    EXPECT_TRUE (areaFill.fillToEdge (nvg, curve, edgeY, 20.0f, colour, 150.0f, colour.withAlpha ((juce::uint8) 0)));
                else
                    fillWithNanoVG (nvg, { "", curve, edgeY, 20.0f, 150.0f, colour, true, {}, {} });
            });
        };
        const auto expected = draw (false);
        const auto actual = draw (true);
        ASSERT_TRUE (expected.isValid() && actual.isValid());

        // Where the curve crosses each column: the flattened points joined by lines.
        std::vector<float> curveY ((size_t) wide, 0.0f);
        for (juce::PathFlatteningIterator it (curve, {}, 0.25f); it.next();)
            for (int x = (int) std::ceil (it.x1 - 0.5f); (float) x + 0.5f <= it.x2 && x < wide; ++x)
                if (x >= 0)
                    curveY[(size_t) x] = it.y1 + (it.y2 - it.y1) * ((float) x + 0.5f - it.x1) / (it.x2 - it.x1);

        int compared = 0, seams = 0;
        for (int x = 6; x < 690; ++x)
            for (int y = 0; y < tall; ++y)
            {
                const auto centre = (float) y + 0.5f;
                // Three pixels clear of the curve (it moves up to 3 px between neighbouring columns) and inside.
                const auto nearCurve = juce::jmin (std::abs (centre - curveY[(size_t) x]), std::abs (centre - curveY[(size_t) x - 1]),
                                                   std::abs (centre - curveY[(size_t) x + 1]));
                const bool inside = towardsTop ? centre < curveY[(size_t) x] && centre > edgeY + 1.0f
                                               : centre > curveY[(size_t) x] && centre < edgeY - 1.0f;
                if (nearCurve < 3.0f || ! inside)
                    continue;
                ++compared;
                if (! GLTestHarness::isNear (actual.getPixelAt (x, y), expected.getPixelAt (x, y)))
                    ++seams;
            }
        GLTestHarness::saveIfFailed (expected, "nanovg");
        GLTestHarness::saveIfFailed (actual, "direct");
        EXPECT_GT (compared, wide * 20);
        EXPECT_EQ (seams, 0);
    }
    gl.runOnGLThread ([&] (juce::OpenGLContext&) { areaFill.release(); });
}

TEST (GLAreaFill, RefusesWhatIsNotOneCurveRunningLeftToRight)
{
    GLTestHarness gl;
    ASSERT_TRUE (gl.isReady());
    cmn::GLAreaFill areaFill;

    juce::Path back, twoCurves, closedAcross;
    back.startNewSubPath (10.0f, 50.0f);
    back.lineTo (100.0f, 60.0f);
    back.lineTo (50.0f, 70.0f);
    twoCurves.startNewSubPath (10.0f, 50.0f);
    twoCurves.lineTo (100.0f, 60.0f);
    twoCurves.startNewSubPath (120.0f, 50.0f);
    twoCurves.lineTo (200.0f, 60.0f);
    closedAcross.startNewSubPath (10.0f, 50.0f);
    closedAcross.lineTo (100.0f, 60.0f);
    closedAcross.closeSubPath();

    const juce::Colour background (0xff141009);
    for (const auto* path : { &back, &twoCurves, &closedAcross })
    {
        const auto image = gl.render (width, height, [&] (juce::NanoVGGraphicsContext& g) {
            juce::fillRectGL (g.getNVGContext(), { 0.0f, 0.0f, (float) width, (float) height }, background);
            EXPECT_FALSE (areaFill.fillToEdge (g.getNVGContext(), *path, 110.0f, 50.0f, juce::Colours::red, 110.0f, juce::Colours::red));
        });
        ASSERT_TRUE (image.isValid());
        EXPECT_TRUE (GLTestHarness::isNear (image.getPixelAt (60, 80), background));
    }
    gl.runOnGLThread ([&] (juce::OpenGLContext&) { areaFill.release(); });
}

// Two spectra of one analyser over a wide chart, with points at the same x's: they cross each other, and one
// runs below the bottom edge at the right, where the chart's scissor ends. Drawn in one pass, they look as two
// fills do, the second over the first, with or without a transform; what the pass cannot draw as such (points
// at other x's, a turned transform, a curve below an edge the scissor does not end at, a gradient that does
// not span its area) it refuses, drawing nothing.
TEST (GLAreaFill, TwoAreasInOnePassLookAsTwoFillsOneOverTheOther)
{
    constexpr int wide = 700, tall = 160;
    GLTestHarness gl (wide, tall);
    ASSERT_TRUE (gl.isReady());
    cmn::GLAreaFill areaFill;

    const auto spectrum = [] (float middleY, float phase, float fallAtRight, float step) {
        juce::Path path;
        path.startNewSubPath (3.0f, 150.0f);
        for (int i = 0; i <= 200; ++i)
            path.lineTo (3.0f + step * (float) i,
                         middleY + 30.0f * std::sin (0.06f * (float) i + phase) + 9.0f * std::sin (0.8f * (float) i + phase)
                             + fallAtRight * juce::jmax (0.0f, (float) i - 170.0f));
        path.lineTo (3.0f + step * 200.0f, 150.0f);
        return path;
    };
    const auto first = spectrum (80.0f, 0.0f, 0.0f, 3.4f), second = spectrum (85.0f, 1.3f, 4.0f, 3.4f);
    const auto colour = juce::Colour (0x30e8e0d0);
    const auto clear = colour.withAlpha ((juce::uint8) 0);
    const cmn::GLAreaFill::Gradient firstGradient { first.getBounds().getY(), colour, 150.0f, clear };
    const auto blue = juce::Colour (0x4060a0e0); // a second colour: the second area lies over the first
    const cmn::GLAreaFill::Gradient secondGradient { second.getBounds().getY(), blue, 150.0f, blue.withAlpha ((juce::uint8) 0) };
    const juce::Colour background (0xff141009);

    const auto draw = [&] (const juce::Path& a, const juce::Path& b, const cmn::GLAreaFill::Gradient& bGradient,
                           juce::AffineTransform t, float scissorBottom, bool inOnePass) {
        bool drawnInOnePass = false;
        auto image = gl.render (wide, tall, [&] (juce::NanoVGGraphicsContext& g) {
            auto* nvg = g.getNVGContext();
            juce::fillRectGL (nvg, { 0.0f, 0.0f, (float) wide, (float) tall }, background);
            nvgSave (nvg);
            nvgTransform (nvg, t.mat00, t.mat10, t.mat01, t.mat11, t.mat02, t.mat12);
            nvgScissor (nvg, 6.0f, 0.0f, 680.0f, scissorBottom);
            if (inOnePass)
                drawnInOnePass = areaFill.fillTwoToEdge (nvg, a, firstGradient, b, bGradient, 150.0f);
            else
                for (const auto& [path, gradient] : { std::pair (&a, firstGradient), std::pair (&b, bGradient) })
                    EXPECT_TRUE (areaFill.fillToEdge (nvg, *path, 150.0f, gradient.startY, gradient.startColour, gradient.endY, gradient.endColour));
            nvgRestore (nvg);
        });
        return std::pair (image, drawnInOnePass);
    };

    for (const auto& [name, t] : { std::pair ("upright", juce::AffineTransform()),
                                   std::pair ("moved and scaled", juce::AffineTransform::scale (0.9f, 0.8f).translated (11.0f, 9.0f)) })
    {
        SCOPED_TRACE (name);
        const auto [expected, twoPasses] = draw (first, second, secondGradient, t, 150.0f, false);
        const auto [actual, onePass] = draw (first, second, secondGradient, t, 150.0f, true);
        ASSERT_TRUE (expected.isValid() && actual.isValid());
        EXPECT_TRUE (onePass);
        GLTestHarness::saveIfFailed (expected, "two-passes");
        GLTestHarness::saveIfFailed (actual, "one-pass");
        // Only a pixel whose centre lies exactly on a curve may be taken differently.
        EXPECT_LE (GLTestHarness::countDifferences (expected, actual, 2), wide / 10);
    }

    const auto elsewhere = spectrum (85.0f, 1.3f, 4.0f, 3.3f);
    const struct
    {
        const char* name;
        const juce::Path& second;
        cmn::GLAreaFill::Gradient gradient;
        juce::AffineTransform transform;
        float scissorBottom;
    } refused[] = {
        { "points at other x's", elsewhere, secondGradient, {}, 150.0f },
        { "turned", second, secondGradient, juce::AffineTransform::rotation (0.1f, 350.0f, 80.0f), 150.0f },
        { "below an edge the scissor does not end at", second, secondGradient, {}, 158.0f },
        { "a gradient that ends above the edge", second, { secondGradient.startY, colour, 120.0f, clear }, {}, 150.0f },
    };
    for (const auto& r : refused)
    {
        SCOPED_TRACE (r.name);
        const auto [image, onePass] = draw (first, r.second, r.gradient, r.transform, r.scissorBottom, true);
        ASSERT_TRUE (image.isValid());
        EXPECT_FALSE (onePass);
        EXPECT_TRUE (GLTestHarness::isNear (image.getPixelAt (350, 140), background));
    }
    gl.runOnGLThread ([&] (juce::OpenGLContext&) { areaFill.release(); });
}

TEST (GLAreaFill, ClearsAnOpaqueRectangleInItsPlaceAmongTheFills)
{
    GLTestHarness gl;
    ASSERT_TRUE (gl.isReady());

    // A translucent fill queued before the rectangle lies under it; one after lies above it.
    auto draw = [&] (bool clear, juce::Colour colour) {
        return gl.render (width, height, [&] (juce::NanoVGGraphicsContext& g) {
            auto* nvg = g.getNVGContext();
            nvgSave (nvg);
            nvgTranslate (nvg, 12.0f, 7.0f);
            nvgScale (nvg, 2.0f, 2.0f);
            nvgScissor (nvg, 5.0f, 5.0f, 80.0f, 30.0f);
            juce::fillRectGL (nvg, { 0.0f, 0.0f, 60.0f, 50.0f }, juce::Colour (0x80ff0000));
            if (clear)
                cmn::GLAreaFill::clearRect (nvg, { 10.0f, 10.0f, 100.0f, 20.0f }, colour);
            else
                juce::fillRectGL (nvg, { 10.0f, 10.0f, 100.0f, 20.0f }, colour);
            juce::fillRectGL (nvg, { 40.0f, 0.0f, 10.0f, 50.0f }, juce::Colour (0x8000ff00));
            nvgRestore (nvg);
        });
    };

    for (const auto colour : { juce::Colour (0xff24201a), juce::Colour (0x8024201a) })
    {
        SCOPED_TRACE (colour.toDisplayString (true));
        const auto expected = draw (false, colour);
        const auto actual = draw (true, colour);
        ASSERT_TRUE (expected.isValid() && actual.isValid());
        GLTestHarness::saveIfFailed (expected, "filled");
        GLTestHarness::saveIfFailed (actual, "cleared");
        EXPECT_EQ (GLTestHarness::countDifferences (expected, actual), 0);
    }

    // Reaching past the target's right and bottom edges, without a scissor, and leaving out a hole: the
    // rest of the target is cleared as filling clips it, the hole keeps what was drawn there.
    const auto colour = juce::Colour (0xff24201a);
    const juce::Rectangle<int> hole (200, 90, 20, 10); // in framebuffer pixels, rows from the top
    auto drawBeyond = [&] (bool clear) {
        return gl.render (width, height, [&] (juce::NanoVGGraphicsContext& g) {
            auto* nvg = g.getNVGContext();
            juce::fillRectGL (nvg, { 0.0f, 0.0f, (float) width, (float) height }, juce::Colour (0xff406080));
            const juce::Rectangle<float> area (150.0f, 60.0f, 200.0f, 200.0f);
            if (clear)
            {
                cmn::GLAreaFill::clearRect (nvg, area, colour, hole);
                return;
            }
            juce::RectangleList<float> places (area);
            places.subtract (hole.toFloat());
            for (const auto& r : places)
                juce::fillRectGL (nvg, r, colour);
        });
    };
    const auto expected = drawBeyond (false);
    const auto actual = drawBeyond (true);
    ASSERT_TRUE (expected.isValid() && actual.isValid());
    GLTestHarness::saveIfFailed (expected, "filled-beyond");
    GLTestHarness::saveIfFailed (actual, "cleared-beyond");
    EXPECT_EQ (GLTestHarness::countDifferences (expected, actual), 0);
}

TEST (NanoVGOnePassStroke, DrawsALeftToRightCurveInItsPlaceAndLaterStrokesStayStencilled)
{
    GLTestHarness gl;
    ASSERT_TRUE (gl.isReady());

    // A translucent fill queued before the curve lies under it; a translucent loop stroked after it crosses
    // itself and the curve, and is still drawn with the stencil: its crossing is blended once.
    const auto curve = wave (60.0f, 35.0f);
    auto draw = [&] (bool onePass) {
        return gl.render (width, height, [&] (juce::NanoVGGraphicsContext& g) {
            auto* nvg = g.getNVGContext();
            juce::fillRectGL (nvg, { 0.0f, 0.0f, 120.0f, 80.0f }, juce::Colour (0x80ff0000));
            nvgBeginPath (nvg);
            for (juce::PathFlatteningIterator it (curve, {}, 0.25f); it.next();)
            {
                if (it.subPathIndex == 0)
                    nvgMoveTo (nvg, it.x1, it.y1);
                nvgLineTo (nvg, it.x2, it.y2);
            }
            nvgStrokeColor (nvg, nvgRGBA (40, 200, 255, 128));
            nvgStrokeWidth (nvg, 1.5f);
            if (onePass)
                orvixNvgStrokeInOnePass (nvg);
            else
                nvgStroke (nvg);
            nvgBeginPath (nvg);
            nvgMoveTo (nvg, 60.0f, 20.0f);
            nvgLineTo (nvg, 180.0f, 100.0f);
            nvgLineTo (nvg, 180.0f, 20.0f);
            nvgLineTo (nvg, 60.0f, 100.0f);
            nvgStrokeColor (nvg, nvgRGBA (255, 255, 0, 128));
            nvgStrokeWidth (nvg, 6.0f);
            nvgStroke (nvg);
        });
    };
    const auto expected = draw (false);
    const auto actual = draw (true);
    ASSERT_TRUE (expected.isValid() && actual.isValid());
    GLTestHarness::saveIfFailed (expected, "stencilled-stroke");
    GLTestHarness::saveIfFailed (actual, "one-pass-stroke");
    EXPECT_LE (GLTestHarness::countDifferences (expected, actual), 4); // a sharp join of the curve may overlap itself
}
