#pragma once

#include <juce_graphics/juce_graphics.h>

struct NVGcontext;

/** Handing JUCE paths and gradients to NanoVG for the equaliser's GPU-drawn layer. [OpenGL thread] */
namespace bdx
{
/** Vertical extent of the points handed to NanoVG. */
struct VerticalExtent
{
    float minY;
    float maxY;
};

/** Appends the path to NanoVG's current path: each sub-path starts with a move, lines and curves
    follow, a close closes the NanoVG sub-path with solid winding. Returns the smallest and largest y
    of all points (20000 and -20000 for an empty path, the maximum then raised to the minimum). */
VerticalExtent addPathToNanoVG (NVGcontext* nvg, const juce::Path& path);

/** Fills NanoVG's current path with colour fading to transparent from the rectangle's top edge to its
    bottom edge; nothing for an empty rectangle. */
void fillWithVerticalGradient (NVGcontext* nvg, juce::Rectangle<float> area, juce::Colour colour);
} // namespace bdx
