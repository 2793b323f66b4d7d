#pragma once

#include "PublishedSnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <limits>
#include <vector>

namespace cmn
{
/** A scrolling level history: samples a level source (dB) while it is drawn, newest at the left edge, older
    samples moving right at 250 pixels per second, one sample kept per pixel of its area. */
class LevelMeterTimeline
{
public:
    /** Milliseconds of a steady clock; tests give their own. */
    using Clock = std::function<double()>;

    /** Without a clock the high-resolution millisecond counter is used. */
    explicit LevelMeterTimeline (std::function<float()> levelSource, Clock clock = {});
    virtual ~LevelMeterTimeline();

    /** [message thread] The drawing area and its level range (start = floor, end = top). The history grows
        with the area's width and never shrinks. */
    void setArea (juce::Rectangle<int> area, juce::Range<float> dbRange);

    /** [drawing thread] Samples and rebuilds when at least the sampling interval has passed, then returns
        the curve: a polyline from the area's left edge to its right edge (or to the first sample beyond it). */
    juce::Path& getPath();

    /** [drawing thread] Brings the curve to the time: samples when the sampling interval has passed, and
        rebuilds when it sampled or the curve has scrolled by a column since it was built. Returns whether
        the curve changed. getPath does this with the timeline's own clock. */
    bool advanceTo (double nowMs);

    /** [drawing thread] The render scale the curve is drawn at: samples are placed on whole physical pixel
        columns, so that one picture of the curve equals an older one moved by whole pixels. 1 by default. */
    void setPixelScale (float scale) noexcept;

    /** [drawing thread] The curve's points before its corners are rounded, newest first. */
    const std::vector<juce::Point<float>>& getPoints() const noexcept { return points; }
    /** [drawing thread] Whether the curve ends in a flat line to the right edge at its oldest level (the
        history does not reach the edge yet) rather than at its first sample beyond the edge. */
    bool hasFlatTail() const noexcept { return flatTail; }
    /** [drawing thread] The physical pixel column (counted by the clock) the curve's newest sample is placed at. */
    juce::int64 getHeadColumn() const noexcept { return headColumn; }
    float getCornerRadius() const noexcept { return cornerRadius; }
    /** [drawing thread] The rounded curve through points [first, last] of getPoints (corners rounded as in the
        whole curve, except at the two ends). */
    void buildCurve (juce::Path& curveOut, size_t first, size_t last) const;

    /** The physical pixel column of a time: its count of columns at pixelsPerSecond times the render scale. */
    static juce::int64 columnAt (double timeMs, float scale) noexcept;

    /** [message thread] Whether drawing now would show a different curve: the history has something on
        it that scrolls (and scrolled by a pixel since it was last drawn), or the level now lies on another
        row than the flat line it shows. */
    bool hasNews() const;

    void setCornerRadius (float radius) noexcept { cornerRadius = radius; }
    int getHistorySize() const noexcept { return (int) history.size(); }

    static constexpr double samplingIntervalMs = 4.0;
    static constexpr double pixelsPerSecond = 250.0;

private:
    /** One sample; times are double milliseconds, whose resolution stays far below a pixel for years of uptime. */
    struct Entry
    {
        double timeMs = 0.0;
        float levelDb = 0.0f;
        bool isSet = false;
    };

    /** Moves the history on by one sample when asked; places the points and builds the curve for the time. */
    void rebuild (double nowMs, bool takeSample);
    /** rebuild's work; returns the row of a curve that is one flat line (every visible sample on one row),
        else flatNone. */
    int placePoints (double nowMs, bool takeSample);
    /** The curve's row of a level, or none when the area is empty. */
    static int rowOf (float levelDb, juce::Rectangle<int> area, float bottomDb, float rangeTopDb) noexcept;

    std::vector<Entry> history { 1 };
    float floorDb = -100.0f;
    float topDb = 12.0f;
    bool hasSampled = false;
    double lastSampleMs = 0.0;
    // What the drawing thread last built, for hasNews on the message thread: when, and the row of a curve
    // that is one flat line. The two are published together, so a check never pairs one curve's time
    // with another curve's row.
    static constexpr int flatNone = std::numeric_limits<int>::min();
    struct BuiltCurve
    {
        double timeMs = -1.0; // never built
        int flatRow = flatNone;
    };
    PublishedSnapshot<BuiltCurve> lastBuilt;
    juce::Path curve;
    std::vector<juce::Point<float>> points;
    juce::int64 headColumn = 0;
    float pixelScale = 1.0f;
    bool hasCurve = false; // built at least once
    bool flatTail = false;
    juce::CriticalSection areaLock;
    juce::Rectangle<int> area;
    float cornerRadius = 10.0f;
    std::function<float()> levelSource;
    Clock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeterTimeline)
};
} // namespace cmn
