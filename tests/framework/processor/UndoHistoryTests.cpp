// The undo history holds the user's edits: changes made on the message thread inside a change gesture, as
// the controls make them. The host's automation stays out of it, whichever thread it arrives on.

#include "TestProduct.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace orvix::test;

namespace
{
/** A processor with an empty history, and the edits the tests make. */
struct UndoFixture : ::testing::Test
{
    TestProcessor p;

    void SetUp() override
    {
        pumpMessages();
        p.clearUndoHistory();
    }

    float value (const char* id) { return p.parameter (id).getValue(); }

    void undo()
    {
        ASSERT_TRUE (p.canUndo());
        p.undo();
    }
    void redo()
    {
        ASSERT_TRUE (p.canRedo());
        p.redo();
    }

    /** Sets a value as a control does, inside a gesture of its own. */
    void edit (const char* id, float normalised)
    {
        auto& parameter = p.parameter (id);
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalised);
        parameter.endChangeGesture();
    }

    /** The host's automation: a thread that sets the values as the plug-in wrapper does on the audio thread
        (set, then tell the listeners), as fast as it can, while the message loop runs; then the host's
        controller sets one more value on the message thread, without a gesture. */
    void automate (std::initializer_list<const char*> ids, int rounds)
    {
        std::atomic<bool> done { false };
        std::thread host ([&] {
            for (int i = 0; i < rounds; ++i)
                for (auto* id : ids)
                {
                    const auto v = (float) ((i * 7 + (int) std::strlen (id)) % 100) / 100.0f;
                    auto& parameter = p.parameter (id);
                    parameter.setValue (v);
                    parameter.sendValueChangedMessageToListeners (v);
                    if (i % 16 == 0)
                        std::this_thread::yield();
                }
            done = true;
        });
        while (! done)
            pumpMessages (5);
        host.join();
        for (auto* id : ids)
            p.parameter (id).setValueNotifyingHost (0.5f);
        pumpMessages (100); // past the tree's copy of the values into its state
    }
};
} // namespace

TEST_F (UndoFixture, TheHostsAutomationStaysOutOfTheHistory)
{
    // Before: the tree recorded every automated value into the open transaction, which grew by hundreds of
    // changes, and the automation wiped the redo step.
    edit ("threshold", 0.25f);
    pumpMessages();
    edit ("threshold", 0.75f);
    undo();
    ASSERT_TRUE (p.canRedo());
    const auto actionsBefore = p.undoManager.getNumActionsInCurrentTransaction();

    automate ({ "mix", "in_level", "out_level" }, 2000);

    EXPECT_EQ (p.undoManager.getNumActionsInCurrentTransaction(), actionsBefore);
    EXPECT_TRUE (p.canRedo()) << "automation is no edit that replaces the redo history";

    // Undo and redo move the user's value alone; the automated ones stay where the host put them.
    EXPECT_FLOAT_EQ (value ("threshold"), 0.25f);
    undo();
    EXPECT_NEAR (value ("threshold"), p.parameter ("threshold").getDefaultValue(), 1.0e-6f);
    EXPECT_FALSE (p.canUndo());
    EXPECT_FLOAT_EQ (value ("mix"), 0.5f);
    redo();
    redo();
    EXPECT_FLOAT_EQ (value ("threshold"), 0.75f);
    EXPECT_FLOAT_EQ (value ("mix"), 0.5f);
    EXPECT_FLOAT_EQ (value ("in_level"), 0.5f);
}

TEST_F (UndoFixture, EachOfTheUsersActionsIsOneStep)
{
    const auto thresholdStart = value ("threshold");
    const auto mixStart = value ("mix");

    // A drag: one gesture, values in many message callbacks, the host's automation of another parameter
    // between them.
    auto& threshold = p.parameter ("threshold");
    threshold.beginChangeGesture();
    for (int i = 1; i <= 40; ++i)
    {
        threshold.setValueNotifyingHost ((float) i / 100.0f);
        p.parameter ("out_level").setValueNotifyingHost ((float) i / 50.0f);
        pumpMessages (1);
    }
    threshold.endChangeGesture();
    pumpMessages();
    const auto hostsOutLevel = value ("out_level");

    // Two parameters set one after the other in one call, each in its own gesture (a band's settings).
    edit ("threshold", 0.9f);
    edit ("mix", 0.1f);
    pumpMessages();

    // Two edits in two callbacks.
    edit ("mix", 0.2f);
    pumpMessages();
    edit ("mix", 0.3f);
    pumpMessages();

    EXPECT_LE (p.undoManager.getNumActionsInCurrentTransaction(), 1) << "a step keeps one change per parameter";

    struct Step
    {
        float threshold, mix;
    };
    const Step expected[] = { { 0.9f, 0.2f }, { 0.9f, 0.1f }, { 0.4f, mixStart }, { thresholdStart, mixStart } };
    for (const auto& step : expected)
    {
        undo();
        EXPECT_NEAR (value ("threshold"), step.threshold, 1.0e-6f);
        EXPECT_NEAR (value ("mix"), step.mix, 1.0e-6f);
    }
    EXPECT_FALSE (p.canUndo());
    EXPECT_EQ (value ("out_level"), hostsOutLevel) << "undo leaves what the host set";

    for (int i = 0; i < 4; ++i)
        redo();
    EXPECT_NEAR (value ("threshold"), 0.9f, 1.0e-6f);
    EXPECT_NEAR (value ("mix"), 0.3f, 1.0e-6f);
    EXPECT_FALSE (p.canRedo());
}
