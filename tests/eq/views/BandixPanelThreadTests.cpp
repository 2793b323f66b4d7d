#include "ChartTestSupport.h"

#include <eq/views/BandPopup.h>
#include <eq/views/BandixPanel.h>
#include <support/AllocationCounter.h>
#include <support/TimerLateness.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace orvix::test;

namespace
{
/** Stands in for host automation: sweeps the bands' frequencies and toggles band 2's "used" from its
    own thread, as fast as it can, until stopped. */
class AutomationThread
{
public:
    explicit AutomationThread (ChartFixture& f)
        : fixture (f),
          thread ([this] { run(); })
    {
    }

    ~AutomationThread() { stop(); }

    void stop()
    {
        shouldStop = true;
        if (thread.joinable())
            thread.join();
    }

    int getNumChanges() const noexcept { return numChanges.load(); }

private:
    void run()
    {
        for (int i = 0; ! shouldStop; ++i)
        {
            fixture.setBand (i % 2, "freq", 50.0f + (float) (i % 200) * 50.0f);
            fixture.setBand (2, "used", (float) (i % 2));
            ++numChanges;
        }
    }

    ChartFixture& fixture;
    std::atomic<bool> shouldStop { false };
    std::atomic<int> numChanges { 0 };
    std::thread thread;
};

} // namespace

TEST (BandixPanelThreads, ResizingWhileAutomationMovesAndTogglesBands)
{
    ChartFixture f;
    f.setPeak (0, 200.0f, 9.0f);
    f.setPeak (1, 3000.0f, -6.0f);
    f.setPeak (2, 8000.0f, 4.0f);

    bdx::BandixPanel panel (nullptr, *f.controller, f.style);
    AutomationThread automation (f);
    TimerLatenessProbe probe;

    for (int i = 0; i < 150; ++i)
    {
        panel.setBounds (0, 0, 300 + (i % 40) * 10, 100 + (i % 25) * 8);
        pumpFor (2);
        if (i % 10 == 0)
        {
            panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
            probe.restart(); // the test's own drawing is not the automation's doing
        }
    }

    automation.stop();
    EXPECT_GT (automation.getNumChanges(), 0);
    // However fast the automation writes, the message thread stays free for the host's own work (a
    // generous watchdog: how late it may be is measured by bench/editor).
    EXPECT_LE (probe.getWorstLatenessMs(), 1000.0);
}

TEST (BandixPanelThreads, DeletingThePanelWhileAutomationTogglesUsedFinishes)
{
    ChartFixture f;
    f.setPeak (2, 8000.0f, 4.0f);

    auto panel = std::make_unique<bdx::BandixPanel> (nullptr, *f.controller, f.style);
    panel->setBounds (0, 0, 600, 200);
    AutomationThread automation (f);
    pumpUntil ([&] { return automation.getNumChanges() > 100; });

    {
        const Watchdog watchdog (60000); // a hang guard: sanitized builds on a busy machine are slow
        panel.reset();
    }

    pumpFor (20);
    automation.stop();
}

TEST (BandixPanelThreads, ParameterCallbacksOnTheAutomationThreadAllocateNothing)
{
    ChartFixture f;
    for (int band = 0; band < 3; ++band)
        f.setPeak (band, 200.0f * (float) (band + 1), 3.0f);

    // The whole chart with a band's pop-up open: every view that listens to the parameters.
    bdx::BandixPanel panel (nullptr, *f.controller, f.style);
    panel.setBounds (0, 0, 800, 300);
    f.setGlobal ("highlighted_band_idx", 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return panel.getOverlay()->getPopup() != nullptr; }));

    // Both trees' parameters, as the host sees them.
    const auto& parameters = f.trees.getParameters();
    ASSERT_FALSE (parameters.isEmpty());

    std::size_t allocations = 0;
    std::thread automation ([&] {
        // The first round flips every parameter. Its posts of the views' updates may allocate in the
        // message queue; the second round flips them back while those updates are still pending, so
        // that only the views' own callbacks run.
        std::vector<float> original;
        original.reserve ((size_t) parameters.size());
        for (auto* p : parameters)
        {
            original.push_back (p->getValue());
            p->setValueNotifyingHost (p->getValue() < 0.5f ? 1.0f : 0.0f);
        }

        const ScopedAllocationCounter counter;
        for (int i = 0; i < parameters.size(); ++i)
            parameters[i]->setValueNotifyingHost (original[(size_t) i]);
        allocations = counter.count();
    });
    automation.join();

    EXPECT_EQ (allocations, 0u);
    pumpFor (50);
}
