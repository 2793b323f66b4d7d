/*
 * Replays a JUCE path as NanoVG commands and fills NanoVG's current path with a vertical fade.
 * Neither function begins a path, so the commands add to whatever path is current and the fill
 * covers all of it.
 */
#include "NanoVGPathDrawing.h"

#include "nanovg.h"

namespace bdx
{
namespace
{
NVGcolor toNanoVG (juce::Colour c) noexcept
{
    return nvgRGBA (c.getRed(), c.getGreen(), c.getBlue(), c.getAlpha());
}
} // namespace

VerticalExtent addPathToNanoVG (NVGcontext* nvg, const juce::Path& path)
{
    // The limits start crossed over so that the first point replaces both.
    VerticalExtent extent { 20000.0f, -20000.0f };
    const auto track = [&extent] (float y) {
        extent.minY = juce::jmin (extent.minY, y);
        extent.maxY = juce::jmax (extent.maxY, y);
    };

    for (juce::Path::Iterator it (path); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                nvgMoveTo (nvg, it.x1, it.y1);
                track (it.y1);
                break;
            case juce::Path::Iterator::lineTo:
                nvgLineTo (nvg, it.x1, it.y1);
                track (it.y1);
                break;
            case juce::Path::Iterator::quadraticTo:
                nvgQuadTo (nvg, it.x1, it.y1, it.x2, it.y2);
                // Control points count too, so the extent can exceed the curve: from y 0 over
                // control y 100 back to 0, the curve peaks at 50 but maxY is 100.
                track (it.y1);
                track (it.y2);
                break;
            case juce::Path::Iterator::cubicTo:
                nvgBezierTo (nvg, it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
                track (it.y1);
                track (it.y2);
                track (it.y3);
                break;
            case juce::Path::Iterator::closePath:
                nvgClosePath (nvg);
                // Winding applies to the current sub-path, so it is set before the next move
                // starts another.
                nvgPathWinding (nvg, NVG_SOLID);
                break;
        }
    }

    // Without points both ends become 20000, giving height 0 rather than a negative one.
    extent.maxY = juce::jmax (extent.maxY, extent.minY);
    return extent;
}

void fillWithVerticalGradient (NVGcontext* nvg, juce::Rectangle<float> area, juce::Colour colour)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    const auto x = area.getCentreX();
    // The far end keeps the hue at alpha 0, so only the opacity changes.
    nvgFillPaint (nvg, nvgLinearGradient (nvg, x, area.getY(), x, area.getBottom(), toNanoVG (colour),
                                          toNanoVG (colour.withAlpha ((juce::uint8) 0))));
    nvgFill (nvg);
}
} // namespace bdx
