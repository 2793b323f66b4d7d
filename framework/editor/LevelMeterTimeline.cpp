#include "LevelMeterTimeline.h"

#include "NanoVGDrawing.h"

#include <cmath>

namespace cmn
{
LevelMeterTimeline::LevelMeterTimeline (std::function<float()> source, Clock clockToUse)
    : levelSource (std::move (source)),
      clock (clockToUse ? std::move (clockToUse) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
}

LevelMeterTimeline::~LevelMeterTimeline() = default;

void LevelMeterTimeline::setArea (juce::Rectangle<int> newArea, juce::Range<float> dbRange)
{
    const juce::ScopedLock lock (areaLock);
    area = newArea;
    floorDb = dbRange.getStart();
    topDb = dbRange.getEnd();

    const auto width = (size_t) juce::jmax (0, newArea.getWidth());
    if (width > history.size())
    {
        history.resize (width, history.back()); // new places repeat the oldest entry
        curve.clear();
        curve.preallocateSpace (3 * (int) width + 12);
    }
}

juce::Path& LevelMeterTimeline::getPath()
{
    const double now = clock();
    if (! hasSampled)
    {
        hasSampled = true;
        lastSampleMs = now;
        return curve;
    }

    if (now - lastSampleMs >= samplingIntervalMs)
    {
        lastSampleMs = now;
        const int pointCount = rebuild (now);
        if (cornerRadius >= 1.0f && ! curve.isEmpty())
            juce::roundPathCorners (curve, cornerRadius, pointCount);
    }
    return curve;
}

int LevelMeterTimeline::rowOf (float levelDb, juce::Rectangle<int> bounds, float bottomDb, float rangeTopDb) noexcept
{
    // Levels outside the range land outside the area (the drawing clips them); keep them near it.
    const double level = std::isnan (levelDb) ? (double) bottomDb : juce::jlimit (-1.0e4, 1.0e4, (double) levelDb);
    return juce::roundToInt (bounds.getBottom() - (level - bottomDb) / ((double) rangeTopDb - bottomDb) * bounds.getHeight());
}

bool LevelMeterTimeline::hasNews() const
{
    const auto built = lastBuiltMs.load();
    if (built < 0.0 || ! levelSource)
        return built < 0.0;

    const auto row = flatRow.load();
    if (row == flatNone) // something on the curve scrolls: it moves by a pixel every 1 / pixelsPerSecond
        return clock() - built >= juce::jmax (samplingIntervalMs, 1000.0 / pixelsPerSecond);

    juce::Rectangle<int> bounds;
    float bottomDb, rangeTopDb;
    {
        const juce::ScopedLock lock (areaLock);
        bounds = area;
        bottomDb = floorDb;
        rangeTopDb = topDb;
    }
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0 || bottomDb == rangeTopDb)
        return false;
    return rowOf (levelSource(), bounds, bottomDb, rangeTopDb) != row;
}

int LevelMeterTimeline::rebuild (double nowMs)
{
    curve.clear();
    lastBuiltMs = nowMs;
    flatRow = flatNone;
    if (! levelSource)
        return 0;

    std::move_backward (history.begin(), history.end() - 1, history.end());
    history.front() = { nowMs, levelSource(), true };

    juce::Rectangle<int> bounds;
    float bottomDb, rangeTopDb;
    {
        const juce::ScopedLock lock (areaLock);
        bounds = area;
        bottomDb = floorDb;
        rangeTopDb = topDb;
    }

    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0 || bottomDb == rangeTopDb)
        return 0;

    const int right = bounds.getRight();
    const double pixelsPerMs = pixelsPerSecond / 1000.0;

    int lastX = 0, lastY = 0, points = 0;
    bool isFlat = true;
    for (size_t i = 0; i < history.size(); ++i)
    {
        const auto& entry = history[i];
        if (! entry.isSet)
            break;

        const int y = rowOf (entry.levelDb, bounds, bottomDb, rangeTopDb);
        isFlat = isFlat && (i == 0 || y == lastY);
        const int x = juce::roundToInt (juce::jmin ((double) right + 1.0, bounds.getX() + (nowMs - entry.timeMs) * pixelsPerMs));

        if (i == 0)
        {
            curve.startNewSubPath ((float) bounds.getX(), (float) y);
            ++points;
        }
        else if (x != lastX)
        {
            curve.lineTo ((float) x, (float) y);
            ++points;
        }

        lastX = i == 0 ? bounds.getX() : x;
        lastY = y;
        if (x > right)
            break;
    }
    curve.lineTo ((float) right, (float) lastY);
    if (isFlat)
        flatRow = lastY;
    return points + 1;
}
} // namespace cmn
