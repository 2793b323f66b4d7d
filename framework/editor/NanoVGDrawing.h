#pragma once

#include <juce_graphics/juce_graphics.h>

struct NVGcontext;

/** Small drawing helpers for the GPU views, which draw with NanoVG directly (OpenGL thread). */
namespace juce
{
/** Fills a rectangle with a solid colour; nothing for an empty rectangle. */
void fillRectGL (NVGcontext* nvg, Rectangle<float> area, Colour colour);

/** Replaces the path by the same path with its corners between straight segments rounded by
    quadratic curves (the geometry of Path::createPathWithRoundedCorners). expectedElements is the
    caller's hint of the path's size. */
void roundPathCorners (Path& path, float radius, int expectedElements);
} // namespace juce
