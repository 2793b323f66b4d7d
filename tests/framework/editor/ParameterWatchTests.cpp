/*
 * Checks a watch that gathers parameter changes from other threads and hands them to a callback as
 * a set of bits. The fixture ties a small parameter tree to a watch and records the callbacks in a
 * list; the tests write from a thread or directly, then pump messages or dispatch by hand and
 * inspect what arrived. The tick interval is shared by all watches and follows the states of the
 * live EditorVisibility objects.
 */
#include <framework/editor/ParameterWatch.h>
#include <support/AllocationCounter.h>
#include <support/MessagePump.h>
#include <support/NullProcessor.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace orvix::test;

namespace
{
// Member order matters on destruction: the watch goes first, while the tree it listens to and the
// list its callback fills still exist. The tree is built in the constructor body, once the layout
// is filled.
struct WatchFixture
{
    WatchFixture()
    {
        for (auto* name : { "a", "b", "c" })
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { name, 1 }, name, 0.0f, 100.0f, 0.0f));
        tree = std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr, "T", std::move (layout));
    }

    // Listeners are told on the calling thread, which lets a writer thread notify the watch. The
    // host call takes a normalised value: 50 in the range 0 to 100 becomes 0.5.
    void set (const char* id, float plain)
    {
        auto* p = tree->getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    NullProcessor processor;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    std::unique_ptr<juce::AudioProcessorValueTreeState> tree;
    std::vector<cmn::ParameterWatch::Changes> calls;
    cmn::ParameterWatch watch { [this] (cmn::ParameterWatch::Changes changes) { calls.push_back (changes); } };
};
} // namespace

TEST (ParameterWatch, ChangesOnAnotherThreadArriveAsOneCallAtTheNextTick)
{
    WatchFixture f;
    const auto a = f.watch.add (*f.tree, "a");
    const auto c = f.watch.add (*f.tree, "c");
    EXPECT_EQ (f.watch.add (*f.tree, "missing"), -1);
    const auto mark = f.watch.addMark();
    EXPECT_EQ (f.watch.getValue (a), 0.0f);

    std::thread writer ([&f] {
        for (int i = 1; i <= 1000; ++i)
            f.set ("a", (float) (i % 100));
        f.set ("b", 50.0f); // not watched
        f.set ("c", 7.0f);
    });
    writer.join();
    f.watch.mark (mark);

    // Nothing runs on the writing thread: the changes wait for the message thread's tick.
    EXPECT_TRUE (f.calls.empty());
    EXPECT_TRUE (f.watch.isPending());
    ASSERT_TRUE (pumpUntil ([&f] { return ! f.calls.empty(); }));
    // Pumping on gives a stray second call time to show before the calls are counted.
    pumpFor (50);

    ASSERT_EQ (f.calls.size(), 1u);
    EXPECT_EQ (f.calls[0], cmn::ParameterWatch::bitOf (a) | cmn::ParameterWatch::bitOf (c) | cmn::ParameterWatch::bitOf (mark));
    EXPECT_EQ (f.watch.getValue (a), 0.0f); // 1000 % 100, the last value written
    EXPECT_EQ (f.watch.getValue (c), 7.0f);
    EXPECT_FALSE (f.watch.isPending());
}

TEST (ParameterWatch, TheTickSlowsWhileNoEditorOnTheDesktopShowsAnythingNew)
{
    using Watch = cmn::ParameterWatch;
    using State = Watch::EditorVisibility::State;
    constexpr auto full = 1000 / Watch::ticksPerSecond, slow = 1000 / Watch::hiddenTicksPerSecond;
    WatchFixture f;
    EXPECT_EQ (Watch::getTickIntervalMs(), full);

    auto first = std::make_unique<Watch::EditorVisibility>();
    Watch::EditorVisibility second;
    first->set (State::hidden);
    EXPECT_EQ (Watch::getTickIntervalMs(), slow);
    second.set (State::shown);
    EXPECT_EQ (Watch::getTickIntervalMs(), full);
    second.set (State::idle);
    EXPECT_EQ (Watch::getTickIntervalMs(), 1000 / Watch::idleTicksPerSecond) << "a showing editor outranks a hidden one";
    first->set (State::shown);
    EXPECT_EQ (Watch::getTickIntervalMs(), full);
    first->set (State::hidden);
    // Off the desktop, the second editor no longer counts, so the hidden first one decides. Once
    // that is destroyed too, the rate returns to full, as with no editors at all.
    second.set (State::offDesktop);
    EXPECT_EQ (Watch::getTickIntervalMs(), slow);

    // Slower, not stopped: the hidden editor's views still hear of their changes.
    const auto a = f.watch.add (*f.tree, "a");
    f.set ("a", 1.0f);
    ASSERT_TRUE (pumpUntil ([&f] { return ! f.calls.empty(); }));
    EXPECT_EQ (f.calls[0], Watch::bitOf (a));

    first.reset(); // the hidden editor is closed
    EXPECT_EQ (Watch::getTickIntervalMs(), full);
}

TEST (ParameterWatch, MarkingAllocatesNothingAndARemovedParameterIsQuiet)
{
    WatchFixture f;
    const auto a = f.watch.add (*f.tree, "a");
    const auto b = f.watch.add (*f.tree, "b");
    f.watch.remove (b);

    std::size_t allocations = 0;
    std::thread writer ([&] {
        // Made inside the thread, so the cost of starting the thread stays out of the count.
        const ScopedAllocationCounter counter;
        for (int i = 0; i < 100; ++i)
        {
            f.set ("a", (float) i);
            f.set ("b", (float) i);
        }
        allocations = counter.count();
    });
    writer.join();
    EXPECT_EQ (allocations, 0u);

    // Delivers what is pending without waiting for a tick. The 100 writes to a collapse into one
    // call, and b adds no bit.
    f.watch.dispatchNow();
    ASSERT_EQ (f.calls.size(), 1u);
    EXPECT_EQ (f.calls[0], cmn::ParameterWatch::bitOf (a));
}

TEST (ParameterWatch, AWatchDeletedWhileAnotherThreadWritesStopsListening)
{
    WatchFixture f;
    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        for (int i = 0; ! stop; ++i)
            f.set ("a", (float) (i % 100));
    });

    std::atomic<int> calls { 0 };
    for (int round = 0; round < 20; ++round)
    {
        // Each round deletes a watch while the writer may be in the middle of notifying it. The
        // pumping before that lets ticks through, which the final count above 0 confirms.
        auto watch = std::make_unique<cmn::ParameterWatch> ([&calls] (cmn::ParameterWatch::Changes) { ++calls; });
        watch->add (*f.tree, "a");
        pumpFor (20);
        watch.reset();
    }
    stop = true;
    writer.join();
    // A tick left over from a deleted watch would run here, while the counter its callback refers
    // to still exists.
    pumpFor (30);
    EXPECT_GT (calls.load(), 0);
}
