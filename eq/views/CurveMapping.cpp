/*
 * Converts between chart values and pixels, and turns a response into a drawable path. The x and y
 * functions come in inverse pairs, so a change to one must be mirrored in the other. Nothing is
 * clamped, and the inverses divide by the area's size, which must not be zero.
 */
#include "CurveMapping.h"

#include <cmath>

namespace bdx
{
namespace
{
const float logChartSpan = std::log (highestChartHz / lowestChartHz);
}

float frequencyToX (juce::Rectangle<float> area, float frequencyHz) noexcept
{
    return area.getX() + area.getWidth() * std::log (frequencyHz / lowestChartHz) / logChartSpan;
}

float xToFrequency (juce::Rectangle<float> area, float x) noexcept
{
    return lowestChartHz * std::exp (logChartSpan * (x - area.getX()) / area.getWidth());
}

float responsePointToX (juce::Rectangle<float> area, int pointIndex) noexcept
{
    return area.getX() + (float) pointIndex / (float) (numResponsePoints - 1) * area.getWidth();
}

// In an area 200 high with a 12 dB range, +6 dB lands 50 px below the top.
float levelToY (juce::Rectangle<float> area, float levelDb, float rangeDb) noexcept
{
    const auto halfHeight = area.getHeight() / 2.0f;
    return area.getY() + halfHeight - levelDb / rangeDb * halfHeight;
}

float yToLevel (juce::Rectangle<float> area, float y, float rangeDb) noexcept
{
    const auto halfHeight = area.getHeight() / 2.0f;
    return (area.getY() + halfHeight - y) / halfHeight * rangeDb;
}

void buildCurvePath (juce::Path& path, juce::Rectangle<float> area, const float* responseDb, float rangeDb)
{
    auto lastY = levelToY (area, responseDb[0], rangeDb);
    path.startNewSubPath (responsePointToX (area, 0), lastY);

    for (int k = 1; k < numResponsePoints; ++k)
    {
        const auto y = levelToY (area, responseDb[k], rangeDb);
        // Measuring from the last kept point lets small steps add up: at 0.05 px per point, the
        // third one is kept.
        if (std::abs (y - lastY) >= curveThinningPx || k == numResponsePoints - 1)
        {
            path.lineTo (responsePointToX (area, k), y);
            lastY = y;
        }
    }
}

juce::Rectangle<int> strokedCurveBounds (const juce::Path& path, float strokeWidth)
{
    // Without this, growing the empty bounds would give a small rectangle to repaint.
    if (path.isEmpty())
        return {};
    return path.getBounds().expanded (strokeWidth / 2.0f + 1.0f).getSmallestIntegerContainer();
}
} // namespace bdx
