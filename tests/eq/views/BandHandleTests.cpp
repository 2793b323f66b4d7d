#include "ChartTestSupport.h"

#include <eq/views/BandDraggersPanel.h>
#include <eq/views/CurveMapping.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace orvix::test;

namespace
{
/** Counts gestures and value changes that reach the host. */
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    int total (const std::map<int, int>& counts) const
    {
        int sum = 0;
        for (auto [index, count] : counts)
            sum += count;
        return sum;
    }

    std::map<int, int> changes, begins, ends;
};

/** Band 0's handle layer over a chart of 800 x 300 with fh 14. */
struct HandleFixture : ChartFixture
{
    explicit HandleFixture (int type = 0, float gainDb = 0.0f)
    {
        setBand (0, "type", (float) type);
        setBand (0, "freq", 1000.0f);
        setBand (0, "gain", gainDb);
        setBand (0, "used", 1.0f);
        layer.setBounds (0, 0, 800, 300);
        settle();
    }

    void settle()
    {
        pumpUntil ([this] { return ! layer.isUpdatePending(); });
    }

    juce::Point<float> knobCentre() { return handle().button.getBoundsInParent().toFloat().getCentre() + handle().getPosition().toFloat(); }
    bdx::Dragger& handle() { return layer.getHandle(); }

    /** The chart's curve area: the panel's insets of one font height above and below. */
    juce::Rectangle<float> curveArea() const { return { 0.0f, 14.0f, 800.0f, 272.0f }; }

    juce::MouseEvent event (juce::Point<float> position, juce::Point<float> downPosition, bool dragged)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &layer, &layer,
                                 juce::Time::getCurrentTime(), downPosition, juce::Time::getCurrentTime(), 1, dragged);
    }

    /** Presses the knob, drags it by offset in steps, releases it; then waits until the layer has taken
        every change (unless told not to: with automation running there is always a next one). */
    void drag (juce::Point<float> offset, bool settleAfter = true)
    {
        const auto start = knobCentre();
        layer.mouseDown (event (start, start, false));
        for (int step = 1; step <= 4; ++step)
            layer.mouseDrag (event (start + offset * (float) step / 4.0f, start, true));
        layer.mouseUp (event (start + offset, start, true));
        if (settleAfter)
            settle();
    }

    /** Presses and releases the knob without moving it. */
    void click()
    {
        const auto at = knobCentre();
        layer.mouseDown (event (at, at, false));
        layer.mouseUp (event (at, at, false));
        settle();
    }

    float band (const char* suffix) { return EqTestTrees::get (trees.params, makeBandParamId (suffix, 0)); }

    std::unique_ptr<bdx::BandDraggersPanel> ownedLayer = std::make_unique<bdx::BandDraggersPanel> (0, *controller, style);
    bdx::BandDraggersPanel& layer = *ownedLayer;
};
} // namespace

TEST (BandHandle, PlacementAndDragFollowTheBandType)
{
    struct Case
    {
        const char* name;
        int type;
        float gainDb;
        bool gainFollowsDrag;
        bool standsOnCurve; // else at half the gain: a tilt shelf's curve passes 0 dB at its frequency
    };
    const Case cases[] = {
        { "Peak +12", 0, 12.0f, true, true },
        { "Low Shelf +12", 1, 12.0f, true, true },
        { "Low Pass", 2, 0.0f, false, true },
        { "High Shelf -8", 3, -8.0f, true, true },
        { "High Pass", 4, 0.0f, false, true },
        { "Notch", 5, 0.0f, false, true },
        { "Band Pass", 6, 0.0f, false, true },
        { "Tilt Shelf +12", 7, 12.0f, true, false },
        { "Type 8 -10: the type list ends at Tilt Shelf", 8, -10.0f, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HandleFixture f (c.type, c.gainDb);
        EXPECT_TRUE (f.handle().isVisible());

        // The knob stands on the band's curve at the band's frequency, inside the display range, or at
        // half the band's gain.
        auto& stage = f.controller->processor->bands[0].staticStage;
        const auto knobDb = [&] { return c.standsOnCurve ? juce::jlimit (-30.0f, 30.0f, stage.getMagnitudeDb (f.band ("freq"))) : f.band ("gain") / 2.0f; };
        EXPECT_NEAR (f.knobCentre().x, bdx::frequencyToX (f.curveArea(), 1000.0f), 1.0f);
        EXPECT_NEAR (f.knobCentre().y, bdx::levelToY (f.curveArea(), knobDb(), 30.0f), 1.0f);

        // A new Q moves the curve of a pass band at its corner: the knob goes with it.
        f.setBand (0, "q", 2.0f);
        f.settle();
        EXPECT_NEAR (f.knobCentre().y, bdx::levelToY (f.curveArea(), knobDb(), 30.0f), 1.0f);

        // Up and to the right: frequency always follows, gain only where the type has one.
        f.drag ({ 60.0f, -40.0f });
        EXPECT_GT (f.band ("freq"), 1100.0f);
        if (c.gainFollowsDrag)
            EXPECT_GT (f.band ("gain"), c.gainDb + 1.0f);
        else
            EXPECT_EQ (f.band ("gain"), c.gainDb);
        EXPECT_NEAR (f.knobCentre().x, bdx::frequencyToX (f.curveArea(), f.band ("freq")), 1.5f);
        EXPECT_NEAR (f.knobCentre().y, bdx::levelToY (f.curveArea(), knobDb(), 30.0f), 1.5f);
    }
}

TEST (BandHandle, FrequencyAndCurveChangedInOneFrameBothPlaceTheKnob)
{
    // A preset load, an A/B switch or an undo changes a band's frequency and its Q in the same frame. A
    // pass band's handle then only moves (a new level at its corner, the same size), and the knob stayed
    // at its old frequency until the next change.
    HandleFixture f (2); // Low Pass at 1 kHz
    auto& stage = f.controller->processor->bands[0].staticStage;
    for (const auto& [hz, q] : { std::pair { 200.0f, 4.0f }, std::pair { 8000.0f, 0.707f }, std::pair { 3000.0f, 2.0f } })
    {
        SCOPED_TRACE (hz);
        f.setBand (0, "freq", hz);
        f.setBand (0, "q", q);
        f.settle();
        EXPECT_NEAR (f.knobCentre().x, bdx::frequencyToX (f.curveArea(), hz), 1.0f);
        EXPECT_NEAR (f.knobCentre().y, bdx::levelToY (f.curveArea(), juce::jlimit (-30.0f, 30.0f, stage.getMagnitudeDb (hz)), 30.0f), 1.0f);
    }
}

TEST (BandHandle, TravelEndsAt10HzAnd20kHz)
{
    HandleFixture f;
    f.drag ({ 2000.0f, 0.0f });
    EXPECT_NEAR (f.band ("freq"), 20000.0f, 60.0f); // within the knob's integer placement
    EXPECT_NEAR (f.knobCentre().x, bdx::frequencyToX (f.curveArea(), 20000.0f), 1.0f);

    f.drag ({ -2000.0f, 0.0f });
    EXPECT_NEAR (f.band ("freq"), 10.0f, 0.1f);
    EXPECT_NEAR (f.knobCentre().x, 0.0f, 1.0f);

    // Up past the top: +30 dB at the top of the curve area.
    f.drag ({ 0.0f, -1000.0f });
    EXPECT_NEAR (f.band ("gain"), 30.0f, 0.3f);
}

TEST (BandHandle, ADragIsOneGestureAndOneUndoStep)
{
    HandleFixture f (0, 3.0f);
    f.setGlobal ("selected_band_idx", 0.0f);
    f.settle();
    // The trees copy parameter values into their states (where undo records them) on a timer of up to
    // half a second: copy them now, so that neither the start values nor the drag's depend on its timing.
    f.controller->flushStates();
    f.trees.undoManager.clearUndoHistory();

    HostRecorder host;
    f.trees.addListener (&host);
    f.drag ({ 50.0f, -30.0f });
    f.controller->flushStates();
    f.trees.removeListener (&host);

    const auto freqIndex = f.trees.params.getParameter (makeBandParamId ("freq", 0))->getParameterIndex();
    const auto gainIndex = f.trees.params.getParameter (makeBandParamId ("gain", 0))->getParameterIndex();
    EXPECT_EQ (host.begins[freqIndex], 1);
    EXPECT_EQ (host.ends[freqIndex], 1);
    EXPECT_EQ (host.begins[gainIndex], 1);
    EXPECT_EQ (host.ends[gainIndex], 1);
    EXPECT_EQ (host.total (host.begins), 2); // the band was already selected: nothing else written
    EXPECT_GT (host.changes[freqIndex], 0);

    const auto movedFreq = f.band ("freq");
    ASSERT_GT (movedFreq, 1000.0f);
    EXPECT_TRUE (f.trees.undoManager.undo());
    EXPECT_FALSE (f.trees.undoManager.canUndo());
    EXPECT_NEAR (f.band ("freq"), 1000.0f, 0.1f);
    EXPECT_NEAR (f.band ("gain"), 3.0f, 0.01f);
}

TEST (BandHandle, ClickingSelectsTheBandOnlyWhenItIsNotSelectedYet)
{
    HandleFixture f;
    f.setGlobal ("selected_band_idx", 2.0f);

    HostRecorder host;
    f.trees.addListener (&host);
    f.click();
    EXPECT_EQ (EqTestTrees::get (f.trees.otherState, "selected_band_idx"), 0.0f);
    const auto writes = host.total (host.changes);
    EXPECT_EQ (writes, 1);

    // Already selected (and its knob on): a second click writes nothing.
    f.click();
    EXPECT_EQ (host.total (host.changes), writes);
    f.trees.removeListener (&host);
}

TEST (BandHandle, ShowsRoutingSwitchAndUse)
{
    HandleFixture f;
    struct Case
    {
        int routing;
        char label;
    };
    for (const auto& c : { Case { 3, 'M' }, Case { 1, 'L' }, Case { 4, 'S' }, Case { 0, ' ' } })
    {
        f.layer.setRouting (c.routing); // the product's tree has no routing parameter
        f.settle();
        EXPECT_EQ (f.handle().label, c.label) << c.routing;
    }

    f.setBand (0, "powered", 0.0f);
    f.settle();
    EXPECT_NEAR (f.handle().button.getAlpha(), 0.25f, 0.005f);
    f.drag ({ 40.0f, 0.0f }); // still draggable
    EXPECT_GT (f.band ("freq"), 1000.0f);

    f.setBand (0, "used", 0.0f);
    f.settle();
    EXPECT_FALSE (f.handle().isVisible());
}

TEST (BandHandle, SmallerRangePinsTheKnobToItsTravel)
{
    HandleFixture f (0, 12.0f);
    f.layer.setRangeDb (6.0f);
    f.settle();
    EXPECT_NEAR (f.knobCentre().y, f.curveArea().getY(), 1.0f);
    EXPECT_EQ (f.band ("gain"), 12.0f); // placement only: the value stays

    f.drag ({ 0.0f, 68.0f }); // a quarter of the curve area down: 6 dB at a 6 dB range
    EXPECT_NEAR (f.band ("gain"), 3.0f, 0.2f);
}

TEST (BandHandle, AxisWithoutTravelKeepsItsPlace)
{
    // At fh 16 the margins round to whole pixels: a pass band's knob has no vertical travel at all.
    HandleFixture f (2);
    f.style.fontHeight.store (16.0f);
    f.layer.setBounds (0, 0, 800, 320);
    f.settle();
    ASSERT_EQ (f.handle().track.getHeight(), 0.0f);

    auto& stage = f.controller->processor->bands[0].staticStage;
    f.drag ({ 30.0f, -80.0f });
    EXPECT_TRUE (std::isfinite (f.handle().y.load()));
    EXPECT_NEAR (f.knobCentre().y, bdx::levelToY ({ 0.0f, 16.0f, 800.0f, 288.0f }, stage.getMagnitudeDb ((float) stage.getFrequency()), 30.0f), 1.0f);

    f.layer.setBounds (0, 0, 600, 240);
    f.settle();
    EXPECT_NEAR (f.knobCentre().y, bdx::levelToY ({ 0.0f, 16.0f, 600.0f, 208.0f }, stage.getMagnitudeDb ((float) stage.getFrequency()), 30.0f), 1.0f);
    EXPECT_NEAR (f.knobCentre().x, bdx::frequencyToX ({ 0.0f, 16.0f, 600.0f, 208.0f }, f.band ("freq")), 1.5f);

    // A layer without width leaves no sideways travel either: x stays as it was.
    const auto x = f.handle().x.load();
    f.layer.setBounds (0, 0, 0, 240);
    f.settle();
    ASSERT_EQ (f.handle().track.getWidth(), 0.0f);
    f.drag ({ 30.0f, 0.0f });
    EXPECT_EQ (f.handle().x.load(), x);
}

TEST (BandHandleThreads, AutomationMovesHandlesOnlyThroughTheMessageThread)
{
    HandleFixture f (0, 6.0f);
    const auto before = f.handle().getBounds();

    std::thread automation ([&] {
        f.setBand (0, "type", 2.0f); // Low Pass: a strip on the 0 dB line
        f.setBand (0, "used", 0.0f);
    });
    automation.join();

    EXPECT_EQ (f.handle().getBounds(), before);
    EXPECT_TRUE (f.handle().isVisible());

    f.settle();
    EXPECT_NE (f.handle().getBounds(), before);
    EXPECT_FALSE (f.handle().isVisible());
}

TEST (BandHandleThreads, DraggingWhileAutomationRebindsThenDeleting)
{
    auto f = std::make_unique<HandleFixture> (0, 6.0f);
    std::atomic<bool> stop { false };
    std::thread automation ([&] {
        for (int i = 0; ! stop; ++i)
        {
            f->setBand (0, "type", (float) (i % 3));
            f->setBand (0, "used", (float) ((i / 3) % 2));
            std::this_thread::yield(); // automation arrives per block, not in a loop that starves the message thread
        }
    });

    // Each drag is followed by two frame ticks, in which the layer takes the drag's and the automation's
    // changes. (Waiting for no change to be pending, as other tests do, waits for a gap in the automation,
    // up to the wait's two-second limit per drag.)
    for (int i = 0; i < 30; ++i)
    {
        f->drag ({ (float) (i % 5) * 10.0f - 20.0f, (float) (i % 7) * 6.0f - 18.0f }, false);
        pumpFor (2 * 1000 / cmn::ParameterWatch::ticksPerSecond + 1);
    }

    {
        const Watchdog watchdog (60000); // a hang guard: sanitized builds on a busy machine are slow
        f->ownedLayer.reset();
    }

    stop = true;
    automation.join();
}

TEST (BandHandleThreads, FrequencyAutomationMovesTheKnobAtMostOnceAFrame)
{
    // Moving a component on a showing window asks the window system twice (minimised? pointer?): the
    // knob moves once a frame however often automation changes the frequency, and ends where the
    // last value puts it.
    HandleFixture f (0, 6.0f);
    struct MoveCounter : juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component&, bool, bool) override { ++moves; }
        int moves = 0;
    } counter;
    f.handle().button.addComponentListener (&counter);

    // The frames are counted on the shared tick itself, not from the time that passed: a tick the busy
    // message thread takes late is followed at once by the next, so a stretch of time can hold more
    // ticks than it holds intervals.
    int frames = 0;
    cmn::ParameterWatch frameCounter ([&frames] (cmn::ParameterWatch::Changes) { ++frames; });
    const auto frameBit = frameCounter.addMark();

    std::atomic<bool> stop { false };
    std::thread automation ([&] {
        for (int i = 0; ! stop; ++i)
        {
            f.setBand (0, "freq", 200.0f + (float) (i % 400) * 10.0f);
            frameCounter.mark (frameBit);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        f.setBand (0, "freq", 3000.0f);
    });
    pumpFor (300);
    stop = true;
    automation.join();

    EXPECT_GT (counter.moves, 0);
    EXPECT_LE (counter.moves, frames + 1); // a tick can fall between a change and its mark

    f.settle();
    EXPECT_NEAR (f.knobCentre().x, bdx::frequencyToX (f.curveArea(), 3000.0f), 1.0f);
    f.handle().button.removeComponentListener (&counter);
}
