#include "OverlayTestSupport.h"
#include "WidgetTestSupport.h"

#include <eq/views/BandixPanel.h>
#include <support/TimerLateness.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace orvix::test;

namespace
{
/** Every band parameter's value, to see which ones an action changed. */
std::map<juce::String, float> snapshot (juce::AudioProcessorValueTreeState& tree)
{
    std::map<juce::String, float> values;
    for (auto* parameter : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->paramID] = ranged->getValue();
    return values;
}

std::vector<juce::String> changedIds (const std::map<juce::String, float>& before, const std::map<juce::String, float>& after)
{
    std::vector<juce::String> ids;
    for (const auto& [id, value] : after)
        if (before.at (id) != value)
            ids.push_back (id);
    return ids;
}

/** Bands 1 and 2 lassoed, band 2 selected: band 2's edits carry band 1 along. */
struct GroupFixture : OverlayFixture
{
    GroupFixture()
    {
        setPeak (1, 1000.0f, 0.0f, 1.0f);
        setPeak (2, 4000.0f, 2.0f, 2.0f);
        settle();
        lasso ({ 300.0f, 20.0f }, { 790.0f, 280.0f });
        setGlobal ("selected_band_idx", 2.0f);
        settle();
        controller->flushStates(); // what undo restores comes from the trees' states
        trees.undoManager.clearUndoHistory();
    }

    /** Sets band 2's parameter as a widget does: inside a change gesture. */
    void editBand2 (const char* suffix, float value)
    {
        auto* p = trees.params.getParameter (makeBandParamId (suffix, 2));
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        p->endChangeGesture();
    }
};
} // namespace

TEST (OverlayPanel, SelectionTogglesKnobsAndPutsTheWheelOnTheBandsOption)
{
    struct Case
    {
        int selected;
        const char* changedId; // what one wheel turn changes, nullptr for nothing
    };
    const Case cases[] = { { 0, "SC_Lo_slope" }, { 1, "SC_Mid_q" }, { 3, nullptr }, { 15, nullptr } };

    OverlayFixture f (true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.selected);
        f.setGlobal ("selected_band_idx", (float) c.selected);
        f.settle();
        EXPECT_EQ (f.overlay->getSelectedBand(), (std::uint64_t) c.selected);
        for (int band = 0; band < 3; ++band)
            EXPECT_EQ (f.overlay->getHandleLayer ((std::uint64_t) band)->getHandle().button.getToggleState(), band == c.selected);

        const auto before = snapshot (f.trees.params);
        f.wheel (0.5f);
        const auto changed = changedIds (before, snapshot (f.trees.params));
        if (c.changedId == nullptr)
            EXPECT_TRUE (changed.empty());
        else
            EXPECT_EQ (changed, std::vector<juce::String> { c.changedId });
    }
}

TEST (OverlayPanel, PressOnEmptySpaceSwitchesKnobsOffAndUnbindsTheWheel)
{
    OverlayFixture f;
    f.setGlobal ("selected_band_idx", 1.0f);
    f.settle();
    f.lasso ({ 5.0f, 5.0f }, { 6.0f, 6.0f });

    for (std::uint64_t band = 0; band < 3; ++band)
        EXPECT_FALSE (f.overlay->getHandleLayer (band)->getHandle().button.getToggleState());
    const auto before = snapshot (f.trees.params);
    f.wheel (0.5f);
    EXPECT_TRUE (changedIds (before, snapshot (f.trees.params)).empty());
}

TEST (OverlayPanel, LassoMarksTheEnclosedBands)
{
    OverlayFixture f;
    // Around bands 1 (1 kHz) and 2 (5 kHz) but not band 0 (100 Hz).
    f.lasso ({ 350.0f, 20.0f }, { 790.0f, 280.0f });
    EXPECT_FALSE (f.overlay->isMarked (0));
    EXPECT_TRUE (f.overlay->isMarked (1));
    EXPECT_TRUE (f.overlay->isMarked (2));
    EXPECT_TRUE (f.overlay->getHandleLayer (1)->getHandle().marked);
    EXPECT_FALSE (f.overlay->getHandleLayer (0)->getHandle().marked);

    f.lasso ({ 5.0f, 5.0f }, { 6.0f, 6.0f });
    for (std::uint64_t band = 0; band < 3; ++band)
        EXPECT_FALSE (f.overlay->isMarked (band));
}

TEST (OverlayPanel, MarkedBandsFollowADragOfTheSelectedBand)
{
    GroupFixture f;
    ASSERT_TRUE (f.overlay->isMarked (1) && f.overlay->isMarked (2));

    // One octave up.
    const auto octave = bdx::frequencyToX (f.curveArea(), 8000.0f) - bdx::frequencyToX (f.curveArea(), 4000.0f);
    f.dragKnob (2, { octave, 0.0f });
    const auto ratio = f.band (2, "freq") / 4000.0f;
    EXPECT_NEAR (ratio, 2.0f, 0.05f);
    EXPECT_NEAR (f.band (1, "freq") / 1000.0f, ratio, 0.01f);
    EXPECT_NEAR (f.band (2, "gain"), 2.0f, 0.2f);
    EXPECT_NEAR (f.band (1, "gain") - 0.0f, f.band (2, "gain") - 2.0f, 0.02f);

    // The drag is one undo step for both bands.
    f.controller->flushStates();
    EXPECT_TRUE (f.trees.undoManager.undo());
    EXPECT_NEAR (f.band (2, "freq"), 4000.0f, 0.1f);
    EXPECT_NEAR (f.band (1, "freq"), 1000.0f, 0.1f);
}

TEST (OverlayPanel, GroupEditKeepsRatiosAndDifferencesWithinTheRanges)
{
    GroupFixture f;
    f.editBand2 ("gain", 5.0f);
    EXPECT_NEAR (f.band (1, "gain"), 3.0f, 0.01f);
    f.editBand2 ("q", 4.0f);
    EXPECT_NEAR (f.band (1, "q"), 2.0f, 0.01f);

    // The other band stops at the display range and at the frequency range.
    f.setBand (1, "gain", 28.0f);
    f.editBand2 ("gain", 8.0f);
    EXPECT_NEAR (f.band (1, "gain"), 30.0f, 0.01f);
    f.setBand (1, "freq", 15000.0f);
    f.editBand2 ("freq", 16000.0f);
    EXPECT_NEAR (f.band (1, "freq"), 20000.0f, 0.1f);

    // The selected band outside the lasso: nothing follows.
    f.lasso ({ 350.0f, 20.0f }, { 600.0f, 280.0f }); // band 1 only
    f.setGlobal ("selected_band_idx", 2.0f);
    f.settle();
    ASSERT_FALSE (f.overlay->isMarked (2));
    const auto before = f.band (1, "gain");
    f.editBand2 ("gain", 0.0f);
    EXPECT_EQ (f.band (1, "gain"), before);
}

TEST (OverlayPanel, ChangesWithoutAGestureOnTheMessageThreadMoveNoOtherBand)
{
    GroupFixture f;

    // A set without a gesture (as undo, A/B and preset loads do) and a state load.
    f.setBand (2, "freq", 8000.0f);
    EXPECT_EQ (f.band (1, "freq"), 1000.0f);

    auto state = f.trees.params.copyState();
    auto setInState = [&state] (const juce::String& id, float value) {
        for (auto child : state)
            if (child.getProperty ("id").toString() == id)
                child.setProperty ("value", value, nullptr);
    };
    setInState (makeBandParamId ("freq", 1), 500.0f);
    setInState (makeBandParamId ("freq", 2), 2000.0f);
    setInState (makeBandParamId ("gain", 2), -6.0f);
    f.trees.params.replaceState (state);
    EXPECT_NEAR (f.band (2, "freq"), 2000.0f, 0.1f);
    EXPECT_NEAR (f.band (1, "freq"), 500.0f, 0.1f);
    EXPECT_EQ (f.band (1, "gain"), 0.0f);

    // Undo of a group edit restores both bands once.
    f.controller->flushStates();
    f.trees.undoManager.beginNewTransaction();
    f.editBand2 ("gain", 0.0f);
    EXPECT_NEAR (f.band (1, "gain"), 6.0f, 0.01f);
    f.controller->flushStates();
    EXPECT_TRUE (f.trees.undoManager.undo());
    EXPECT_NEAR (f.band (2, "gain"), -6.0f, 0.01f);
    EXPECT_NEAR (f.band (1, "gain"), 0.0f, 0.01f);

    // Automation from another thread, even inside a gesture.
    std::thread automation ([&f] { f.editBand2 ("freq", 4000.0f); });
    automation.join();
    f.settle();
    EXPECT_NEAR (f.band (2, "freq"), 4000.0f, 0.1f);
    EXPECT_NEAR (f.band (1, "freq"), 500.0f, 0.1f);
}

TEST (OverlayPanel, DoubleClickAddsABandWhereClicked)
{
    struct Case
    {
        juce::Point<float> at;
        float freqHz, gainDb;
    };
    const Case cases[] = {
        { { 0.0f, 150.0f }, 10.0f, 0.0f },                         // left edge, vertical middle
        { { 400.0f, 14.0f }, 10.0f * std::sqrt (2200.0f), 30.0f }, // top of the curve area
        { { 800.0f, 150.0f - 68.0f }, 20000.0f, 15.0f },           // right edge (limited to 20 kHz)
    };

    for (const auto& c : cases)
    {
        OverlayFixture f;
        f.setBand (1, "used", 0.0f);
        f.settle();
        f.overlay->mouseDoubleClick (f.event (*f.overlay, c.at, c.at, false));
        f.settle();
        EXPECT_EQ (f.band (1, "used"), 1.0f);
        EXPECT_NEAR (f.band (1, "freq"), c.freqHz, c.freqHz * 0.002f);
        EXPECT_NEAR (EqTestTrees::get (f.trees.otherState, "selected_band_idx"), 1.0f, 0.0f);
        if (f.band (1, "type") == 0.0f)
        {
            EXPECT_NEAR (f.band (1, "gain"), c.gainDb, 0.05f);
        }
    }

    // All three used: nothing happens.
    OverlayFixture f;
    const auto before = snapshot (f.trees.params);
    f.overlay->mouseDoubleClick (f.event (*f.overlay, { 400.0f, 150.0f }, { 400.0f, 150.0f }, false));
    EXPECT_TRUE (changedIds (before, snapshot (f.trees.params)).empty());
}

TEST (OverlayPanel, PopupFollowsTheHighlightedUsedBand)
{
    OverlayFixture f;
    f.highlight (1);
    ASSERT_NE (f.overlay->getPopup(), nullptr);
    EXPECT_EQ (f.overlay->getPopup()->getBand(), 1u);
    EXPECT_TRUE (f.overlay->getPopup()->isVisible());

    f.highlight (2);
    ASSERT_NE (f.overlay->getPopup(), nullptr);
    EXPECT_EQ (f.overlay->getPopup()->getBand(), 2u);

    // Its band switched out of use: the pop-up goes, and so does the handle.
    f.setBand (2, "used", 0.0f);
    f.settle();
    EXPECT_EQ (f.overlay->getPopup(), nullptr);
    EXPECT_FALSE (f.overlay->getHandleLayer (2)->isVisible());

    f.highlight (-1);
    EXPECT_EQ (f.overlay->getPopup(), nullptr);
}

TEST (OverlayPanel, HoverHighlightsTheNearestHandle)
{
    OverlayFixture f;
    DesktopHost host (*f.overlay, 800, 300);
    host.setTopLeftPosition (1100, 700); // the whole overlay on the screen, for the pointer to reach it
    f.settle();
    const auto highlighted = [&f] { return EqTestTrees::get (f.trees.otherState, "highlighted_band_idx"); };

    // Nearer to band 1 than to band 2, both within a tenth of the width.
    const auto k1 = f.knobCentre (1);
    host.hover (k1 + juce::Point<float> { 10.0f, 0.0f });
    f.overlay->checkMousePosition();
    EXPECT_EQ (highlighted(), 1.0f);
    f.settle();
    ASSERT_NE (f.overlay->getPopup(), nullptr);

    // On the pop-up the highlight stays.
    host.hover (f.overlay->getPopup()->getBounds().getCentre().toFloat());
    f.overlay->checkMousePosition();
    EXPECT_EQ (highlighted(), 1.0f);

    // Away from every handle: none.
    host.hover ({ 5.0f, 5.0f });
    f.overlay->checkMousePosition();
    EXPECT_EQ (highlighted(), -1.0f);
    f.settle();
    EXPECT_EQ (f.overlay->getPopup(), nullptr);

    // While a button is held the highlight does not change.
    host.press ({ 5.0f, 5.0f });
    juce::Desktop::setMousePosition (host.localPointToGlobal (k1).roundToInt());
    f.overlay->checkMousePosition();
    EXPECT_EQ (highlighted(), -1.0f);
    host.release ({ 5.0f, 5.0f });
}

TEST (OverlayPanel, ClosedPopupIsNoLongerToldAboutItsBand)
{
    // Hover band 1, then band 2: band 1's pop-up is gone; its band's changes must not reach it.
    OverlayFixture f;
    f.highlight (1);
    ASSERT_NE (f.overlay->getPopup(), nullptr);
    f.highlight (2);
    f.setBand (1, "freq", 2000.0f);
    std::thread automation ([&f] { f.setBand (1, "freq", 3000.0f); });
    automation.join();
    f.settle();
    EXPECT_EQ (f.overlay->getPopup()->getBand(), 2u);
}

TEST (OverlayPanel, ThreadTogglingViewParametersWhileDisplaysComeAndGo)
{
    ChartFixture f;
    f.setPeak (0, 200.0f, 3.0f);
    f.setPeak (1, 1000.0f, -3.0f);
    f.setPeak (2, 5000.0f, 6.0f);

    std::atomic<bool> stop { false };
    std::thread automation ([&f, &stop] {
        for (int i = 0; ! stop; ++i)
        {
            f.setBand (2, "used", (float) (i % 2));
            f.setGlobal ("maximum_db", (float) (i % 3));
            f.setGlobal ("selected_band_idx", (float) (i % 5));
            f.setGlobal ("highlighted_band_idx", (float) (i % 4 - 1));
        }
    });
    double worstLatenessMs = 0.0;

    // The first text a pop-up measures in a process makes JUCE scan the system's fonts (this fixture has
    // JUCE's own look, whose default face is a system font): start-up, two seconds and more under the
    // thread sanitizer on a busy machine, and not the automation's doing. It is done before counting.
    juce::Font (12.0f).getStringWidthFloat ("0");

    {
        // A hang guard, not a time limit: sanitized builds on a busy two-core machine are slow.
        Watchdog watchdog (90000);
        for (int round = 0; round < 8; ++round)
        {
            auto panel = std::make_unique<bdx::BandixPanel> (nullptr, *f.controller, f.style);
            panel->setBounds (0, 0, 800, 300);
            // Counted while the display lives, not across the test's own building and deleting of it.
            TimerLatenessProbe probe;
            for (int band = -1; band < 3; ++band)
            {
                panel->getOverlay()->setHighlightedBand (band);
                // The test's own write waits for the parameter's listener locks, which the writing
                // thread holds nearly all the time: that wait is not the message loop's.
                probe.restart();
                pumpFor (5);
            }
            worstLatenessMs = juce::jmax (worstLatenessMs, probe.getWorstLatenessMs());
            panel.reset();
        }
        stop = true;
        automation.join();
    }
    pumpFor (20);
    // However fast the automation writes, the message thread stays free for the host's own work: the
    // fault was a loop that held it for seconds to minutes. How late it may be is the benchmark's
    // business (bench/editor); here the bound is a generous watchdog that a busy machine stays inside.
    EXPECT_LE (worstLatenessMs, 1000.0);
}

TEST (OverlayPanel, SitsOnTopOfTheChartAndGivesTheHandlesTheDisplayRange)
{
    ChartFixture f;
    f.setPeak (1, 1000.0f, 3.0f);
    bdx::BandixPanel panel (nullptr, *f.controller, f.style);
    panel.setBounds (0, 0, 800, 320);
    auto* overlay = panel.getOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (panel.getChildren().getLast(), overlay);
    EXPECT_EQ (overlay->getBounds(), panel.getGridLayer()->getBounds());
    EXPECT_EQ (overlay->topInset, 14.0f);
    EXPECT_EQ (overlay->getHandleLayer (1)->getBounds(), overlay->getLocalBounds());

    for (const auto& [choice, rangeDb] : { std::pair { 0, 6.0f }, { 1, 12.0f }, { 2, 30.0f } })
    {
        f.setGlobal ("maximum_db", (float) choice);
        // Taken up at the next frame tick; the handle layers at theirs.
        EXPECT_TRUE (pumpUntil ([&, r = rangeDb] { return overlay->getRangeDb() == r && ! overlay->getHandleLayer (2)->isUpdatePending(); }));
        EXPECT_EQ (overlay->getRangeDb(), rangeDb);
        for (std::uint64_t band = 0; band < 3; ++band)
            EXPECT_EQ (overlay->getHandleLayer (band)->getRangeDb(), rangeDb);
    }
}
