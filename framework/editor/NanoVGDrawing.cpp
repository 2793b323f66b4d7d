#include "NanoVGDrawing.h"

#include "nanovg.h"

namespace juce
{
void fillRectGL (NVGcontext* nvg, Rectangle<float> area, Colour colour)
{
    if (nvg == nullptr || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;
    nvgFillColor (nvg, nvgRGBA (colour.getRed(), colour.getGreen(), colour.getBlue(), colour.getAlpha()));
    nvgBeginPath (nvg);
    nvgRect (nvg, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    nvgFill (nvg);
}

void roundPathCorners (Path& path, float radius, int /*expectedElements*/)
{
    // JUCE builds the rounded path in storage of its own, so there is nothing to size up front.
    auto rounded = path.createPathWithRoundedCorners (radius);
    path.swapWithPath (rounded);
}
} // namespace juce
