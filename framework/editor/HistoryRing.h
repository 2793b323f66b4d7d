#pragma once

#include "GLAreaFill.h"
#include "LevelMeterTimeline.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

struct NVGcontext;

namespace cmn
{
/** The level histories of a display kept as one picture that scrolls instead of being redrawn.

    The picture (the display's background under every history's fill and stroke, clipped to the histories'
    area) lives in a texture of that area's size used as a ring: the histories move right by whole physical
    pixel columns, so each frame redraws only the columns whose picture changed (the newest ones at the
    left edge, and the few at the right edge where the oldest samples leave) and copies the ring into the
    frame as two rectangles. Anything that changes the whole picture (size, scale, styles, clips, the span
    of a history's fill gradient, a history shown or hidden) redraws the ring whole.

    It needs an axis-aligned, uniformly scaled view whose histories' area has whole-pixel left and right
    edges; draw returns false otherwise, and the owner draws the histories the ordinary way. One per view,
    OpenGL thread only; release frees its objects while the context is current. */
class HistoryRing
{
public:
    /** One history and how it is drawn, in the view's own coordinates. */
    struct Curve
    {
        LevelMeterTimeline* timeline = nullptr;
        juce::Colour strokeColour, fillColour;
        float strokeWidth = 0.0f;
        int fillFlags = 0;
        juce::Rectangle<float> fillArea; // where the fill reaches: its top or bottom edge
        juce::Rectangle<float> clip;     // the history is drawn only here (within the ring's area)
    };

    static constexpr int maxCurves = 4;

    HistoryRing();
    ~HistoryRing();

    /** Adds a history to this frame's picture; false when there is no room. [OpenGL thread] */
    bool addCurve (const Curve& curve);
    /** Forgets the histories added for the last frame. [OpenGL thread] */
    void clearCurves() noexcept { numCurves = 0; }

    /** Brings every added history to the time, redraws the columns of the ring that changed and copies the
        ring over the area (view coordinates, within NanoVG's current scissor) of the bound framebuffer.
        With redrawAll the whole ring is drawn again. False when the ring cannot serve this view; nothing is
        drawn then, and the histories have not been brought to the time. [OpenGL thread, inside a NanoVG frame] */
    bool draw (NVGcontext* nvg, juce::Rectangle<float> area, juce::Colour background, double nowMs, bool redrawAll = false);

    /** Physical pixel columns the last draw redrew into the ring (tests). */
    int getColumnsRedrawn() const noexcept { return columnsRedrawn; }

    /** Where the last draw that returned true copied the ring: framebuffer pixels within the viewport,
        rows counted from the top. */
    juce::Rectangle<int> getDrawnArea() const noexcept { return drawnArea; }

    /** Frees the OpenGL objects. [OpenGL thread, context current] */
    void release();

    /** Draws one curve: its fill between the curve and the fill area's edge (a gradient spanning the curve's
        y extent from curveTop to curveBottom when the flags ask for it; NaN for the drawn curve's own extent),
        then its stroke. The curve becomes NanoVG's current path. */
    static void drawCurve (NVGcontext* nvg, GLAreaFill& areaFill, const juce::Path& curve, juce::Rectangle<float> fillArea,
                           int fillFlags, juce::Colour strokeColour, juce::Colour fillColour, float strokeWidth,
                           float curveTop, float curveBottom);

private:
    /** What the whole picture depends on besides the histories' samples. */
    struct Key
    {
        int x = 0, y = 0, width = 0, height = 0;
        float scale = 0.0f;
        juce::uint32 background = 0;
        int numCurves = 0;
        struct CurveKey
        {
            const LevelMeterTimeline* timeline = nullptr;
            juce::uint32 stroke = 0, fill = 0;
            float strokeWidth = 0.0f;
            int fillFlags = 0;
            juce::Rectangle<float> fillArea, clip;
            float top = 0.0f, bottom = 0.0f; // the curve's y extent
            bool empty = true;
        };
        std::array<CurveKey, maxCurves> curves {};

        /** Whether a ring drawn for the other key still shows this one: everything equal, but the curve-side
            end of a fill's gradient, which may have moved by so little that no fill pixel changes by more
            than one step of 255. */
        bool isDrawnBy (const Key& drawn) const noexcept;
        /** Takes the gradient ends of the key the ring was drawn for. */
        void keepGradientEnds (const Key& drawn) noexcept;
    };

    bool ensureTarget (int width, int height);
    void drawColumns (NVGcontext* nvg, int left, int right, const float* transform, juce::Rectangle<float> area,
                      juce::Colour background, int layerWidth, int layerHeight);

    std::array<Curve, maxCurves> curves {};
    int numCurves = 0;
    Key drawnKey;
    juce::int64 drawnHead = 0;
    int ringOffset = 0; // the ring column that holds the area's left column
    bool ringValid = false;
    int columnsRedrawn = 0;
    juce::Rectangle<int> drawnArea;

    unsigned int frameBuffer = 0, colour = 0, depthStencil = 0;
    int ringWidth = 0, ringHeight = 0;
    bool targetFailed = false;
    GLAreaFill areaFill;
    juce::Path partial;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryRing)
};
} // namespace cmn
