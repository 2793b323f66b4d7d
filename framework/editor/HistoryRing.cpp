#include "HistoryRing.h"

#include "SpectrumComp.h"

#include <juce_opengl/juce_opengl.h>
#include <nanovg.h>

#include <cmath>
#include <limits>

using namespace juce::gl;

namespace cmn
{
namespace
{
NVGcolor toNVG (juce::Colour colour)
{
    return nvgRGBA (colour.getRed(), colour.getGreen(), colour.getBlue(), colour.getAlpha());
}

bool isWholePixel (double v) noexcept
{
    return std::abs (v - std::round (v)) < 1.0e-3;
}

/** How far (physical pixels) a changed stretch of curve can reach sideways with its stroke, joins and edges. */
int reachOf (float scale) noexcept
{
    return (int) std::ceil (6.0f * scale);
}
} // namespace

namespace
{
/** How far the curve-side end of a fill's gradient may move before a fill pixel would change by more than
    one step: the fill's alpha falls linearly from the curve's extreme to the fill area's edge. Zero when
    any move counts (a fill of one colour ignores the end; no fill, nothing to allow). */
float allowedGradientShift (juce::uint32 fillArgb, int fillFlags, float end, juce::Rectangle<float> fillArea)
{
    const auto alpha = (float) juce::Colour (fillArgb).getAlpha();
    if (fillFlags == 0 || alpha == 0.0f || (fillFlags & SpectrumComp::CurveStyle::gradientFill) == 0)
        return std::numeric_limits<float>::infinity();
    const bool towardsTop = (fillFlags & SpectrumComp::CurveStyle::fillTowardsTop) != 0;
    const auto span = std::abs ((towardsTop ? fillArea.getY() : fillArea.getBottom()) - end);
    return span / alpha;
}
} // namespace

bool HistoryRing::Key::isDrawnBy (const Key& drawn) const noexcept
{
    if (x != drawn.x || y != drawn.y || width != drawn.width || height != drawn.height || scale != drawn.scale
        || background != drawn.background || numCurves != drawn.numCurves)
        return false;
    for (int i = 0; i < numCurves; ++i)
    {
        const auto& a = curves[(size_t) i];
        const auto& b = drawn.curves[(size_t) i];
        if (a.timeline != b.timeline || a.stroke != b.stroke || a.fill != b.fill || a.strokeWidth != b.strokeWidth
            || a.fillFlags != b.fillFlags || a.fillArea != b.fillArea || a.clip != b.clip || a.empty != b.empty)
            return false;
        // Only the end on the curve's side shapes the gradient: the top of a fill downwards, the bottom of one upwards.
        const bool towardsTop = (a.fillFlags & SpectrumComp::CurveStyle::fillTowardsTop) != 0;
        const auto end = towardsTop ? a.bottom : a.top, drawnEnd = towardsTop ? b.bottom : b.top;
        if (! a.empty && ! (std::abs (end - drawnEnd) <= allowedGradientShift (b.fill, b.fillFlags, drawnEnd, b.fillArea)))
            return false;
    }
    return true;
}

void HistoryRing::Key::keepGradientEnds (const Key& drawn) noexcept
{
    for (int i = 0; i < numCurves; ++i)
    {
        curves[(size_t) i].top = drawn.curves[(size_t) i].top;
        curves[(size_t) i].bottom = drawn.curves[(size_t) i].bottom;
    }
}

HistoryRing::HistoryRing() = default;

HistoryRing::~HistoryRing() = default;

bool HistoryRing::addCurve (const Curve& curve)
{
    if (numCurves >= maxCurves || curve.timeline == nullptr)
        return false;
    curves[(size_t) numCurves++] = curve;
    return true;
}

void HistoryRing::drawCurve (NVGcontext* nvg, GLAreaFill& areaFill, const juce::Path& curve, juce::Rectangle<float> fillArea,
                             int fillFlags, juce::Colour strokeColour, juce::Colour fillColour, float strokeWidth,
                             float curveTop, float curveBottom)
{
    if (curve.isEmpty() || (strokeColour.getAlpha() == 0 && fillColour.getAlpha() == 0))
        return;

    const auto drawn = pathToNanoVG (nvg, curve, fillArea, fillFlags);
    const bool towardsTop = (fillFlags & SpectrumComp::CurveStyle::fillTowardsTop) != 0;
    if (std::isnan (curveTop) || std::isnan (curveBottom))
    {
        curveTop = drawn.getY();
        curveBottom = drawn.getBottom();
    }
    // The fill's gradient spans the whole curve's extent, also when only a stretch of it is drawn.
    const auto bounds = towardsTop ? juce::Rectangle<float>::leftTopRightBottom (drawn.getX(), fillArea.getY(), drawn.getRight(), curveBottom)
                                   : juce::Rectangle<float>::leftTopRightBottom (drawn.getX(), curveTop, drawn.getRight(), fillArea.getBottom());

    if (fillFlags != 0 && fillColour.getAlpha() != 0 && bounds.getWidth() > 0.0f && bounds.getHeight() > 0.0f)
    {
        const bool gradient = (fillFlags & SpectrumComp::CurveStyle::gradientFill) != 0;
        const float curveSide = towardsTop ? bounds.getBottom() : bounds.getY();
        const float farSide = towardsTop ? bounds.getY() : bounds.getBottom();
        const auto farColour = gradient ? fillColour.withAlpha ((juce::uint8) 0) : fillColour;

        // The area under the curve in one pass; NanoVG's own fill (stencil, then cover over the bounding box)
        // only for a path that is not one curve running left to right.
        const float fillEdge = towardsTop ? fillArea.getY() : fillArea.getBottom();
        if (! areaFill.fillToEdge (nvg, curve, fillEdge, curveSide, fillColour, farSide, farColour))
        {
            nvgFillPaint (nvg, nvgLinearGradient (nvg, bounds.getCentreX(), curveSide, bounds.getCentreX(), farSide,
                                                  toNVG (fillColour), toNVG (farColour)));
            nvgFill (nvg);
        }
    }

    if (strokeWidth > 0.0f && strokeColour.getAlpha() != 0)
    {
        nvgStrokeColor (nvg, toNVG (strokeColour));
        nvgStrokeWidth (nvg, strokeWidth);
        nvgStroke (nvg);
    }
}

bool HistoryRing::draw (NVGcontext* nvg, juce::Rectangle<float> area, juce::Colour background, double nowMs, bool redrawAll)
{
    columnsRedrawn = 0;
    drawnArea = {};
    if (nvg == nullptr || targetFailed)
        return false;

    // Whole-pixel columns at a uniform scale: only then does a picture move by whole pixels.
    float t[6] = {};
    nvgCurrentTransform (nvg, t);
    const float scale = t[0];
    if (t[1] != 0.0f || t[2] != 0.0f || scale <= 0.0f || t[3] != scale)
        return false;
    const double left = (double) area.getX() * scale + t[4], right = (double) area.getRight() * scale + t[4];
    if (! isWholePixel (left) || ! isWholePixel (right))
        return false;
    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    if (viewport[0] != 0 || viewport[1] != 0)
        return false;
    const int layerWidth = viewport[2], layerHeight = viewport[3];

    const int x0 = (int) std::round (left), x1 = (int) std::round (right);
    const int y0 = (int) std::floor ((double) area.getY() * scale + t[5] + 1.0e-3);
    const int y1 = (int) std::ceil ((double) area.getBottom() * scale + t[5] - 1.0e-3);
    const int width = x1 - x0, height = y1 - y0;
    if (width <= 0 || height <= 0)
        return true;
    if (! ensureTarget (width, height))
        return false;

    // Every history at the same time, so that they share one head column.
    bool changed = false;
    Key key;
    key.x = x0;
    key.y = y0;
    key.width = width;
    key.height = height;
    key.scale = scale;
    key.background = background.getARGB();
    key.numCurves = numCurves;
    for (int i = 0; i < numCurves; ++i)
    {
        auto& curve = curves[(size_t) i];
        curve.timeline->setPixelScale (scale);
        changed = curve.timeline->advanceTo (nowMs) || changed;

        auto& k = key.curves[(size_t) i];
        k.timeline = curve.timeline;
        k.stroke = curve.strokeColour.getARGB();
        k.fill = curve.fillColour.getARGB();
        k.strokeWidth = curve.strokeWidth;
        k.fillFlags = curve.fillFlags;
        k.fillArea = curve.fillArea;
        k.clip = curve.clip;
        const auto& points = curve.timeline->getPoints();
        k.empty = points.size() < 2;
        if (! k.empty)
        {
            k.top = k.bottom = points.front().y;
            for (const auto& p : points)
            {
                k.top = juce::jmin (k.top, p.y);
                k.bottom = juce::jmax (k.bottom, p.y);
            }
        }
    }
    const auto head = LevelMeterTimeline::columnAt (nowMs, scale);

    GLint previous = 0;
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &previous);
    // What NanoVG has queued lands in the frame before the ring is copied over it.
    GLAreaFill::flushNanoVG (nvg);

    const bool whole = redrawAll || ! ringValid || ! key.isDrawnBy (drawnKey) || head < drawnHead || head - drawnHead >= width;
    if (! whole)
        key.keepGradientEnds (drawnKey); // the columns drawn now continue the picture's gradients
    drawnKey = key;
    if (whole)
    {
        ringOffset = 0;
        drawColumns (nvg, x0, x1, t, area, background, layerWidth, layerHeight);
    }
    else
    {
        const auto shift = (int) (head - drawnHead);
        ringOffset = ((ringOffset - shift) % width + width) % width;
        if (shift > 0 || changed)
        {
            // The newest columns up to the third point (the old newest point became a rounded corner), and
            // the oldest from the third-last point (samples leave at the right edge); the rest only moved.
            const auto reach = reachOf (scale);
            int headEnd = x0, tailStart = x1;
            for (int i = 0; i < numCurves; ++i)
            {
                const auto& points = curves[(size_t) i].timeline->getPoints();
                if (points.size() < 2)
                    continue;
                const auto physical = [&] (size_t index) { return points[index].x * scale + t[4]; };
                headEnd = juce::jmax (headEnd, (int) std::ceil (physical (juce::jmin ((size_t) 2, points.size() - 1))) + reach);
                // A flat line from the oldest sample to the edge only moves along itself, unless it became
                // too short for the oldest corner's full rounding.
                const auto n = points.size();
                const auto& timeline = *curves[(size_t) i].timeline;
                const bool tailHolds = timeline.hasFlatTail() && n >= 3
                                       && points[n - 1].x - points[n - 2].x >= 2.0f * timeline.getCornerRadius() + 1.0f;
                if (! tailHolds)
                    tailStart = juce::jmin (tailStart, (int) std::floor (physical (n >= 3 ? n - 3 : 0)) - reach);
            }
            if (headEnd >= tailStart)
            {
                drawColumns (nvg, x0, x1, t, area, background, layerWidth, layerHeight);
            }
            else
            {
                drawColumns (nvg, x0, headEnd, t, area, background, layerWidth, layerHeight);
                drawColumns (nvg, tailStart, x1, t, area, background, layerWidth, layerHeight);
            }
        }
    }
    drawnHead = head;
    ringValid = true;
    drawnArea = { x0, y0, width, height };

    // The ring into the frame: its column ringOffset is the area's left column.
    glDisable (GL_SCISSOR_TEST);
    glBindFramebuffer (GL_READ_FRAMEBUFFER, frameBuffer);
    glBindFramebuffer (GL_DRAW_FRAMEBUFFER, (GLuint) previous);
    const int bottom = layerHeight - y1; // OpenGL counts rows from the bottom
    glBlitFramebuffer (ringOffset, 0, width, height, x0, bottom, x0 + width - ringOffset, bottom + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (ringOffset > 0)
        glBlitFramebuffer (0, 0, ringOffset, height, x1 - ringOffset, bottom, x1, bottom + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) previous);
    return true;
}

void HistoryRing::drawColumns (NVGcontext* nvg, int left, int right, const float* t, juce::Rectangle<float> area,
                               juce::Colour background, int layerWidth, int layerHeight)
{
    const int x0 = drawnKey.x, width = drawnKey.width, height = drawnKey.height, y0 = drawnKey.y;
    left = juce::jmax (left, x0);
    right = juce::jmin (right, x0 + width);
    if (left >= right)
        return;
    columnsRedrawn += right - left;

    const float scale = t[0];
    const float reach = (float) reachOf (scale) / scale;
    GLint previous = 0;
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &previous);
    GLfloat previousClear[4] = {};
    glGetFloatv (GL_COLOR_CLEAR_VALUE, previousClear);

    for (int start = left; start < right;)
    {
        const int ringColumn = (start - x0 + ringOffset) % width;
        const int end = juce::jmin (right, start + (width - ringColumn));

        // The frame's coordinates moved onto the ring: column start lands on ring column ringColumn, row y0 on the ring's top row.
        glBindFramebuffer (GL_FRAMEBUFFER, frameBuffer);
        glViewport (ringColumn - start, height + y0 - layerHeight, layerWidth, layerHeight);
        glEnable (GL_SCISSOR_TEST);
        glScissor (ringColumn, 0, end - start, height);
        glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilMask (0xff);
        glClearColor (background.getFloatRed(), background.getFloatGreen(), background.getFloatBlue(), 1.0f);
        glClearStencil (0);
        glClear (GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glDisable (GL_SCISSOR_TEST);

        // The columns in the view's coordinates; each history drawn from the points that shape them.
        const float viewLeft = ((float) start - t[4]) / scale, viewRight = ((float) end - t[4]) / scale;
        nvgSave (nvg);
        nvgIntersectScissor (nvg, viewLeft, area.getY(), viewRight - viewLeft, area.getHeight());
        for (int i = 0; i < numCurves; ++i)
        {
            const auto& curve = curves[(size_t) i];
            const auto& k = drawnKey.curves[(size_t) i];
            const auto& points = curve.timeline->getPoints();
            if (k.empty)
                continue;
            size_t first = 0, last = points.size() - 1;
            for (size_t p = 0; p < points.size() && points[p].x <= viewLeft - reach; ++p)
                first = p;
            for (size_t p = points.size(); p-- > first;)
                if (points[p].x >= viewRight + reach)
                    last = p;
                else
                    break;
            // One more point each side: the corners at the stretch's ends are rounded as in the whole curve.
            curve.timeline->buildCurve (partial, first > 0 ? first - 1 : 0, juce::jmin (points.size() - 1, last + 1));

            nvgSave (nvg);
            nvgIntersectScissor (nvg, curve.clip.getX(), curve.clip.getY(), curve.clip.getWidth(), curve.clip.getHeight());
            drawCurve (nvg, areaFill, partial, curve.fillArea, curve.fillFlags, curve.strokeColour, curve.fillColour,
                       curve.strokeWidth, k.top, k.bottom);
            nvgRestore (nvg);
        }
        nvgRestore (nvg);
        GLAreaFill::flushNanoVG (nvg);
        start = end;
    }

    glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) previous);
    glViewport (0, 0, layerWidth, layerHeight);
    glClearColor (previousClear[0], previousClear[1], previousClear[2], previousClear[3]);
}

bool HistoryRing::ensureTarget (int width, int height)
{
    if (frameBuffer != 0 && width == ringWidth && height == ringHeight)
        return true;
    release();

    glGenTextures (1, &colour);
    glBindTexture (GL_TEXTURE_2D, colour);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr); // BGRA storage, as the layer's
    glBindTexture (GL_TEXTURE_2D, 0);
    glGenRenderbuffers (1, &depthStencil);
    glBindRenderbuffer (GL_RENDERBUFFER, depthStencil);
    glRenderbufferStorage (GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height); // NanoVG strokes through the stencil
    glBindRenderbuffer (GL_RENDERBUFFER, 0);

    GLint previous = 0;
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &previous);
    glGenFramebuffers (1, &frameBuffer);
    glBindFramebuffer (GL_FRAMEBUFFER, frameBuffer);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    glFramebufferRenderbuffer (GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
    const bool complete = glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) previous);
    if (! complete)
    {
        release();
        targetFailed = true;
        return false;
    }
    ringWidth = width;
    ringHeight = height;
    return true;
}

void HistoryRing::release()
{
    if (frameBuffer != 0)
        glDeleteFramebuffers (1, &frameBuffer);
    if (colour != 0)
        glDeleteTextures (1, &colour);
    if (depthStencil != 0)
        glDeleteRenderbuffers (1, &depthStencil);
    frameBuffer = colour = depthStencil = 0;
    ringWidth = ringHeight = 0;
    ringValid = false;
    areaFill.release();
}
} // namespace cmn
