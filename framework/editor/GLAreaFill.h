#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

struct NVGcontext;

namespace cmn
{
/** Draws the large areas of the GPU views with OpenGL directly, in one pass each: the area between a curve
    and a horizontal edge as one triangle strip painted with its vertical gradient (NanoVG fills such a
    concave shape by a stencil pass and a cover pass over its whole bounding box), and opaque rectangles as
    a scissored clear.

    What it draws keeps its place among the NanoVG drawing of the frame: it first hands NanoVG's queued
    drawing to OpenGL, then draws through NanoVG's current transform and scissor, as NanoVG's own shader
    paints a linear gradient and softens a scissor's edges (an axis-aligned scissor's edges fall on whole
    pixels: see fillToEdge). One per view; its OpenGL objects are made
    on first use and freed by release, both on the OpenGL thread with the context current. */
class GLAreaFill
{
public:
    GLAreaFill();
    /** Leaves the OpenGL objects to their context: release them first while it is current. */
    ~GLAreaFill();

    /** Fills the area between the path and the line y = edgeY with a vertical linear gradient: startColour at
        y = gradientStartY, endColour at y = gradientEndY, each held beyond its end (nvgLinearGradient's paint).
        The path must be one sub-path whose flattened points run left to right, open or closed along the edge
        (the area is closed along the edge); anything else returns false and draws nothing, as does a failure
        to make the OpenGL objects, so that the caller fills with NanoVG instead. Unlike NanoVG's fill, the edge
        along the curve is not softened: the views stroke it. [OpenGL thread] */
    bool fillToEdge (NVGcontext* nvg, const juce::Path& path, float edgeY,
                     float gradientStartY, juce::Colour startColour, float gradientEndY, juce::Colour endColour);

    /** A vertical linear gradient, as fillToEdge takes it. */
    struct Gradient
    {
        float startY;
        juce::Colour startColour;
        float endY;
        juce::Colour endColour;
    };

    /** Fills the areas between two curves and the line y = edgeY, each with its own gradient, in one pass: as
        fillToEdge fills the first and then the second over it, but a pixel inside both is shaded and blended
        once. The curves' flattened points must lie at the same x's (two spectra of one analyser) and above
        the edge, or below it only where the scissor ends at the edge; each gradient's ramp must span its area
        (from its curve's highest point to the edge); the transform and any scissor must be upright. Otherwise
        it returns false and draws nothing, and the caller fills each alone. [OpenGL thread] */
    bool fillTwoToEdge (NVGcontext* nvg, const juce::Path& first, const Gradient& firstGradient,
                        const juce::Path& second, const Gradient& secondGradient, float edgeY);

    /** Frees the OpenGL objects. [OpenGL thread, context current] */
    void release();

    /** Fills a rectangle of an opaque colour by clearing it (scissored to the rectangle and NanoVG's current
        scissor); a translucent colour, or a rotated or skewed transform, is filled with NanoVG. [OpenGL thread] */
    static void clearRect (NVGcontext* nvg, juce::Rectangle<float> area, juce::Colour colour);
    /** The same, leaving out a place already drawn: hole is in framebuffer pixels within the viewport, rows
        counted from the top (as HistoryRing::getDrawnArea gives it). */
    static void clearRect (NVGcontext* nvg, juce::Rectangle<float> area, juce::Colour colour, juce::Rectangle<int> hole);

    /** Clears places of the draw framebuffer to an opaque colour: pixels within the viewport, rows counted from
        the top. With a software rasteriser a texture's places are filled as memory, which first finishes what
        the rasteriser holds for that texture: clear before drawing, and nothing is waited for. [OpenGL thread] */
    static void clearPlaces (const juce::RectangleList<int>& places, juce::Colour colour);

    /** Hands what NanoVG has queued in this frame to OpenGL, so that drawing done directly lands above it. */
    static void flushNanoVG (NVGcontext* nvg);

    /** Whether the current context rasterises on the processor (Mesa's llvmpipe or softpipe), where the cost
        of drawing is per pixel shaded. [OpenGL thread, context current] */
    static bool isSoftwareRasteriser();

private:
    struct VerticalRamp;

    bool makeObjects();
    /** The path's flattened points into curve, as x, y pairs; false when it is not one sub-path running left
        to right (closed along the edge or open). */
    bool flattenCurve (const juce::Path& path, float edgeY);
    /** The framebuffer's scissor test for an upright NanoVG scissor; false when nothing lies inside it. */
    static bool enableUprightScissor (const float* scissorXform, const float* scissorExtent, const int* viewport);
    /** Blends the triangles, each corner that many floats, through the vertex array (the program in use). */
    void drawTriangles (unsigned int array, unsigned int buffer, int floatsPerCorner);
    /** Cuts firstCurve and curve where they cross the edge and raises their parts below it onto it. */
    void holdCurvesOnEdge (float edgeY);
    /** The two areas' triangles, from firstCurve and curve. */
    void splitTwoIntoBlocks (const VerticalRamp& firstRamp,
                             const VerticalRamp& secondRamp, float edgeY, float blockWidth);
    /** Turns the strip into triangles: a rectangle under each block of columns, slivers above it. */
    void splitIntoBlocks (float edgeY, float blockWidth);
    /** Whether every corner of the triangles lies where the gradient runs from one colour to the other. */
    bool areTrianglesWithinRamp (const VerticalRamp& ramp) const noexcept;

    /** Physical pixels a block of columns spans at most. */
    static constexpr float blockPixels = 64.0f;

    /** A linked program and where its uniforms are. */
    struct Program
    {
        enum Kind
        {
            plainScissor,  // none, or an axis-aligned one left to the framebuffer's scissor test
            softScissor,   // NanoVG's scissor, any transform, softened over the fringe in the shader
            vertexGradient, // as plainScissor, for triangles within the gradient's ramp: colours at the corners
            twoAreas        // two areas under two curves, each with its gradient (fillTwoToEdge)
        };

        /** Links the vertex shader with the fragment shader of that kind. */
        bool make (Kind kind);
        void release();

        unsigned int id = 0;
        bool failed = false;
        int transform = -1, viewSize = -1, scissorMat = -1, scissorExtent = -1, scissorScale = -1, gradient = -1,
            startColour = -1, endColour = -1, secondStartColour = -1, secondEndColour = -1;
    };

    /** The program of that kind, made on first use: a software rasteriser compiles each program for a good
        part of a frame, and the editor's first frame should not wait for one it may never use. Null when it
        cannot be made. */
    const Program* getProgram (Program::Kind kind);

    std::array<Program, 4> programs; // by kind
    unsigned int vertexArray = 0, vertexBuffer = 0;
    /** Two areas' corners: position, both curves' heights at its x, both ramps' positions at its y. */
    static constexpr int floatsPerTwoAreasCorner = 6;
    unsigned int twoAreasVertexArray = 0, twoAreasVertexBuffer = 0;
    std::vector<float> curve, firstCurve, cutFirst, cutSecond, vertices, triangles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GLAreaFill)
};
} // namespace cmn
