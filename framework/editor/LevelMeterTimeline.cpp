/*
 * Turns a level source into a scrolling curve, with the newest sample at the left edge. The
 * drawing thread calls getPath or advanceTo, which decide whether a sample or a rebuild is due;
 * placePoints then shifts the history, maps it to pixels and builds the path. The message thread
 * sets the area under areaLock and asks hasNews, which compares the published time and row of the
 * last build with the present. The level source can therefore be called from both threads.
 */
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
        // history starts with one entry and never shrinks, so back() is valid. Repeated entries
        // share one time and thus one column, and placePoints skips them.
        history.resize (width, history.back()); // new places repeat the oldest entry
        curve.clear();
        curve.preallocateSpace (3 * (int) width + 12);
        points.reserve (width + 2);
    }
}

juce::Path& LevelMeterTimeline::getPath()
{
    advanceTo (clock());
    return curve;
}

bool LevelMeterTimeline::advanceTo (double now)
{
    // The first call only starts the sampling clock; the first sample follows at least 4 ms later.
    if (! hasSampled)
    {
        hasSampled = true;
        lastSampleMs = now;
        return false;
    }

    const bool due = now - lastSampleMs >= samplingIntervalMs;
    // Between samples a rebuild is needed only if the curve moved by a column. At scale 2 a column
    // lasts 2 ms, so that happens between two samples.
    if (! due && (! hasCurve || columnAt (now, pixelScale) == headColumn))
        return false;
    // Set to the current time instead of advanced by the interval, so a stall is followed by one
    // sample, not a burst of them.
    if (due)
        lastSampleMs = now;
    rebuild (now, due);
    return true;
}

void LevelMeterTimeline::setPixelScale (float scale) noexcept
{
    // The scale is used as a divisor in placePoints, so zero, negative and non-finite values leave
    // the old one in place.
    if (scale > 0.0f && std::isfinite (scale))
        pixelScale = scale;
}

juce::int64 LevelMeterTimeline::columnAt (double timeMs, float scale) noexcept
{
    // Counts from the clock's zero, so a sample keeps its column for good and only the head moves.
    // 1000 ms at scale 2 is column 500.
    return (juce::int64) std::floor (timeMs * pixelsPerSecond / 1000.0 * (double) scale);
}

void LevelMeterTimeline::buildCurve (juce::Path& curveOut, size_t first, size_t last) const
{
    curveOut.clear();
    if (points.empty() || first > last)
        return;
    // Only last is clamped; first has to be a valid index into points.
    last = juce::jmin (last, points.size() - 1);
    curveOut.startNewSubPath (points[first]);
    for (auto i = first + 1; i <= last; ++i)
        curveOut.lineTo (points[i]);
    if (cornerRadius >= 1.0f && last > first)
        juce::roundPathCorners (curveOut, cornerRadius, (int) (last - first + 1));
}

int LevelMeterTimeline::rowOf (float levelDb, juce::Rectangle<int> bounds, float bottomDb, float rangeTopDb) noexcept
{
    // Levels outside the range land outside the area (the drawing clips them); keep them near it.
    const double level = std::isnan (levelDb) ? (double) bottomDb : juce::jlimit (-1.0e4, 1.0e4, (double) levelDb);
    // With an area from 0 to 112 and a range of -100 to 12 dB, 0 dB lands on row 12. The limit
    // above keeps infinite levels within int range, and callers must rule out an empty dB range,
    // which would divide by zero.
    return juce::roundToInt (bounds.getBottom() - (level - bottomDb) / ((double) rangeTopDb - bottomDb) * bounds.getHeight());
}

bool LevelMeterTimeline::hasNews() const
{
    const auto built = lastBuilt.read();
    // A curve never built counts as news, even without a source; once built, a missing source can
    // bring nothing new.
    if (built.timeMs < 0.0 || ! levelSource)
        return built.timeMs < 0.0;

    if (built.flatRow == flatNone) // something on the curve scrolls: it moves by a pixel every 1 / pixelsPerSecond
        return clock() - built.timeMs >= juce::jmax (samplingIntervalMs, 1000.0 / pixelsPerSecond);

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
    // A flat line looks the same however far it scrolls, so only a change of row counts.
    return rowOf (levelSource(), bounds, bottomDb, rangeTopDb) != built.flatRow;
}

void LevelMeterTimeline::rebuild (double nowMs, bool takeSample)
{
    const auto flatRow = placePoints (nowMs, takeSample);
    lastBuilt.publish ({ nowMs, flatRow });
}

int LevelMeterTimeline::placePoints (double nowMs, bool takeSample)
{
    curve.clear();
    points.clear();
    hasCurve = true;
    flatTail = false;
    headColumn = columnAt (nowMs, pixelScale);
    if (! levelSource)
        return flatNone;

    if (takeSample)
    {
        // Moves from the back because the ranges overlap; the oldest entry drops out and the front
        // becomes free.
        std::move_backward (history.begin(), history.end() - 1, history.end());
        history.front() = { nowMs, levelSource(), true };
    }

    juce::Rectangle<int> bounds;
    float bottomDb, rangeTopDb;
    {
        // Copies the values so the lock is not held while the curve is built.
        const juce::ScopedLock lock (areaLock);
        bounds = area;
        bottomDb = floorDb;
        rangeTopDb = topDb;
    }

    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0 || bottomDb == rangeTopDb)
        return flatNone;

    // Each sample sits on the physical pixel column of its time, counted back from the newest one's, so
    // that the curve moves by whole pixels and a drawn picture of it can be scrolled rather than redrawn.
    const auto right = (float) bounds.getRight();
    const auto columnWidth = 1.0f / pixelScale;

    float lastX = 0.0f, lastY = 0.0f;
    bool isFlat = true;
    for (size_t i = 0; i < history.size(); ++i)
    {
        const auto& entry = history[i];
        if (! entry.isSet)
            break;

        const auto y = (float) rowOf (entry.levelDb, bounds, bottomDb, rangeTopDb);
        isFlat = isFlat && (i == 0 || y == lastY);
        // The newest sample is pinned to the left edge, the others sit by age. At scale 2, with
        // the head at column 500, a sample from column 490 lies 5 units from the edge.
        const auto x = i == 0 ? (float) bounds.getX()
                              : (float) bounds.getX() + (float) (headColumn - columnAt (entry.timeMs, pixelScale)) * columnWidth;

        // Of samples sharing a column the newest is kept. The skipped ones still update lastY, so
        // they count for the flatness test and the tail.
        if (i == 0 || x != lastX)
            points.push_back ({ x, y });

        lastX = x;
        lastY = y;
        // Stops after the first point beyond the edge, so the line runs right up to it.
        if (x > right)
            break;
    }
    // A history that does not reach the right edge yet ends in a flat line at its oldest level.
    flatTail = lastX < right;
    if (flatTail)
        points.push_back ({ right, lastY });

    curve.startNewSubPath (points.front());
    for (size_t i = 1; i < points.size(); ++i)
        curve.lineTo (points[i]);
    if (cornerRadius >= 1.0f)
        juce::roundPathCorners (curve, cornerRadius, (int) points.size());
    // When flat, every sample visited had the same row, so lastY stands for the whole curve.
    return isFlat ? (int) lastY : flatNone;
}
} // namespace cmn
