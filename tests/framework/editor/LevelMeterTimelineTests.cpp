#include <framework/editor/LevelMeterTimeline.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using cmn::LevelMeterTimeline;

namespace
{
std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    return points;
}

/** A timeline on a clock the test moves, with a level the test sets; corners left sharp to read the points. */
struct Timeline
{
    explicit Timeline (double startMs)
        : nowMs (startMs)
    {
        timeline.setCornerRadius (0.0f);
    }

    double nowMs;
    float levelDb = -12.0f;
    LevelMeterTimeline timeline { [this] { return levelDb; }, [this] { return nowMs; } };
};

/** Start times of the clock: a fresh start, and 30 days of uptime where float seconds would step by 0.25 s. */
const double clockStarts[] = { 1000.0, 30.0 * 24 * 3600 * 1000 + 0.5 };
} // namespace

TEST (LevelMeterTimeline, FirstCallIsEmptyThenAFlatLineFromEdgeToEdge)
{
    for (const double start : clockStarts)
    {
        SCOPED_TRACE (start);
        Timeline t (start);
        t.timeline.setArea ({ 10, 20, 250, 108 }, { -96.0f, 12.0f });
        EXPECT_TRUE (t.timeline.getPath().isEmpty());

        t.nowMs += 3.0; // below the sampling interval: nothing new
        EXPECT_TRUE (t.timeline.getPath().isEmpty());

        t.nowMs += 1.0;
        const auto points = pointsOf (t.timeline.getPath());
        ASSERT_GE (points.size(), 2u);
        EXPECT_EQ (points.front(), juce::Point<float> (10.0f, 44.0f)); // -12 dB: 24 of 108 px below the top
        EXPECT_EQ (points.back(), juce::Point<float> (260.0f, 44.0f));
        for (auto& p : points)
            EXPECT_EQ (p.y, 44.0f);
    }
}

TEST (LevelMeterTimeline, ALevelStepCrossesA250PixelAreaInOneSecond)
{
    for (const double start : clockStarts)
    {
        SCOPED_TRACE (start);
        Timeline t (start);
        t.timeline.setArea ({ 0, 0, 250, 108 }, { -96.0f, 12.0f });
        t.levelDb = -96.0f;
        for (int frame = 0; frame < 80; ++frame) // frames every 16 ms
        {
            t.nowMs += 16.0;
            t.timeline.getPath();
        }

        t.levelDb = 12.0f; // the step
        auto stepX = [&] {
            // The step lies where the curve leaves the top (newest, left) for the bottom (older, right).
            const auto points = pointsOf (t.timeline.getPath());
            for (size_t i = 1; i < points.size(); ++i)
                if (points[i].y == 108.0f)
                    return points[i].x;
            return -1.0f;
        };
        t.nowMs += 16.0;
        EXPECT_LE (stepX(), 4.0f);
        for (int frame = 1; frame < 31; ++frame)
        {
            t.nowMs += 16.0;
            t.timeline.getPath();
        }
        t.nowMs += 16.0; // 0.5 s after the step
        EXPECT_NEAR (stepX(), 125.0f, 4.0f);
        for (int frame = 0; frame < 30; ++frame)
        {
            t.nowMs += 16.0;
            t.timeline.getPath();
        }
        t.nowMs += 20.0; // 1 s after the step: the old level has reached the right edge
        const auto points = pointsOf (t.timeline.getPath());
        for (auto& p : points)
        {
            if (p.x < 250.0f)
            {
                EXPECT_EQ (p.y, 0.0f) << p.x;
            }
        }
    }
}

TEST (LevelMeterTimeline, StaysEmptyWithoutRangeOrArea)
{
    struct Case
    {
        juce::Rectangle<int> area;
        juce::Range<float> range;
    };
    const Case cases[] = {
        { { 0, 0, 250, 100 }, { -20.0f, -20.0f } },
        { {}, { -96.0f, 12.0f } },
        { { 0, 0, 250, 0 }, { -96.0f, 12.0f } },
    };
    for (const auto& c : cases)
    {
        Timeline t (1000.0);
        t.timeline.setArea (c.area, c.range);
        for (int frame = 0; frame < 5; ++frame)
        {
            t.nowMs += 16.0;
            EXPECT_TRUE (t.timeline.getPath().isEmpty());
        }
    }
}

TEST (LevelMeterTimeline, LevelsOutsideTheRangeLieOutsideTheArea)
{
    Timeline t (1000.0);
    t.timeline.setArea ({ 0, 0, 250, 108 }, { -96.0f, 12.0f });
    for (const float level : { -100.0f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        t.levelDb = level;
        t.nowMs += 300000.0; // each sample alone in the area
        t.timeline.getPath();
        t.nowMs += 4.0;
        const auto points = pointsOf (t.timeline.getPath());
        ASSERT_FALSE (points.empty());
        if (level == -100.0f)
            EXPECT_EQ (points.front().y, 112.0f); // 4 of 108 dB below the bottom edge
        else
            EXPECT_GE (points.front().y, 108.0f);
    }
}

TEST (LevelMeterTimeline, GrowingAreaKeepsTheRecordedHistory)
{
    Timeline t (1000.0);
    t.timeline.setArea ({ 0, 0, 100, 108 }, { -96.0f, 12.0f });
    EXPECT_EQ (t.timeline.getHistorySize(), 100);
    t.timeline.getPath();
    for (int frame = 0; frame < 10; ++frame)
    {
        t.nowMs += 16.0;
        t.timeline.getPath();
    }
    t.timeline.setArea ({ 0, 0, 300, 108 }, { -96.0f, 12.0f });
    t.timeline.setArea ({ 0, 0, 50, 108 }, { -96.0f, 12.0f });
    EXPECT_EQ (t.timeline.getHistorySize(), 300);
    t.nowMs += 16.0;
    EXPECT_EQ (pointsOf (t.timeline.getPath()).front(), juce::Point<float> (0.0f, 24.0f));
}

TEST (LevelMeterTimeline, HasNewsWhileItScrollsAndWhenAFlatLineWouldMove)
{
    Timeline t (1000.0);
    t.levelDb = -100.0f; // under the floor: a flat line below the area
    t.timeline.setArea ({ 0, 0, 250, 108 }, { -96.0f, 12.0f });
    EXPECT_TRUE (t.timeline.hasNews()) << "never drawn";
    t.timeline.getPath();
    t.nowMs += 4.0;
    t.timeline.getPath();
    t.nowMs += 1000.0;
    EXPECT_FALSE (t.timeline.hasNews()) << "silence scrolling under silence is the same picture";

    t.levelDb = -100.5f;
    EXPECT_FALSE (t.timeline.hasNews()) << "another level on the same row";
    t.levelDb = -12.0f;
    EXPECT_TRUE (t.timeline.hasNews()) << "one new column";
    t.timeline.getPath();
    EXPECT_FALSE (t.timeline.hasNews()) << "drawn: nothing new until it has scrolled a pixel";
    t.nowMs += 4.0;
    EXPECT_TRUE (t.timeline.hasNews());

    // Back to silence: news until the last step has scrolled out of the area (250 px in one second).
    t.levelDb = -100.0f;
    for (int frame = 0; frame < 70 && t.timeline.hasNews(); ++frame)
    {
        t.timeline.getPath();
        t.nowMs += 1000.0 / 60.0;
    }
    EXPECT_FALSE (t.timeline.hasNews());
    EXPECT_GE (t.nowMs, 1000.0 + 4.0 + 1000.0 + 4.0 + 990.0);
}

TEST (LevelMeterTimeline, NewsIsCheckedOnTheMessageThreadWhileTheDrawingThreadBuilds)
{
    // The drawing thread builds the curve and publishes what it built; the message thread asks for news
    // meanwhile, reading that without a lock. A level that steps every few frames, then rests long enough
    // for the curve to end as one flat line.
    std::atomic<double> nowMs { 1000.0 };
    std::atomic<float> levelDb { -12.0f };
    LevelMeterTimeline timeline ([&] { return levelDb.load(); }, [&] { return nowMs.load(); });
    timeline.setCornerRadius (0.0f);
    timeline.setArea ({ 0, 0, 250, 108 }, { -96.0f, 12.0f });

    std::atomic<int> checks { 0 };
    std::atomic<bool> drawn { false };
    std::thread drawing ([&] {
        while (checks.load() == 0) // starts once the checks run
            std::this_thread::yield();
        for (int frame = 0; frame < 400; ++frame)
        {
            levelDb = frame < 200 && (frame / 5) % 2 == 1 ? -48.0f : -12.0f;
            nowMs = nowMs.load() + 1000.0 / 60.0;
            timeline.advanceTo (nowMs.load());
            std::this_thread::yield();
        }
        drawn = true;
    });
    while (! drawn.load())
    {
        timeline.hasNews();
        checks.fetch_add (1);
    }
    drawing.join();

    EXPECT_FALSE (timeline.hasNews()) << "drawn after the level rested over a second: one flat line at its row";
    levelDb = -24.0f;
    EXPECT_TRUE (timeline.hasNews()) << "the level moved to another row";
}
