#pragma once

#include <juce_graphics/juce_graphics.h>

/** How every layer of the equaliser chart maps frequency, level and response points to pixels in its
    curve area: frequency logarithmic from 10 Hz to 22 kHz, level linear and symmetric around 0 dB
    over the display range, point k of an 800-point response at k / 799 of the width. */
namespace bdx
{
constexpr float lowestChartHz = 10.0f;
constexpr float highestChartHz = 22000.0f;
constexpr int numResponsePoints = 800;

/** Points closer than this in height to the last point kept are left out of a curve. */
constexpr float curveThinningPx = 0.125f;

float frequencyToX (juce::Rectangle<float> area, float frequencyHz) noexcept;
float xToFrequency (juce::Rectangle<float> area, float x) noexcept;

float responsePointToX (juce::Rectangle<float> area, int pointIndex) noexcept;

float levelToY (juce::Rectangle<float> area, float levelDb, float rangeDb) noexcept;
float yToLevel (juce::Rectangle<float> area, float y, float rangeDb) noexcept;

/** Appends an 800-point dB response to path as a new sub-path in area: the first point starts it,
    a later point is kept when it lies at least curveThinningPx above or below the last kept one,
    and the last point is always kept. */
void buildCurvePath (juce::Path& path, juce::Rectangle<float> area, const float* responseDb, float rangeDb);

/** The pixels a curve stroked with strokeWidth covers: the path's bounds grown by half the stroke and
    a pixel for anti-aliasing each side (empty for an empty path). A layer that moves a curve repaints
    the old and the new of these rather than the whole chart. */
juce::Rectangle<int> strokedCurveBounds (const juce::Path& path, float strokeWidth);
} // namespace bdx
