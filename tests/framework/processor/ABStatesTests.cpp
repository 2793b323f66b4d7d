/*
 * Drives a processor that holds two switchable parameter states, and checks that switching,
 * copying and undoing leave both states and the live parameters in step. The fixture turns each
 * parameter edit into a complete gesture followed by a message pump, and a listener counts the
 * "ABSC" messages separately from other action messages. Tests then compare the stored XML, the
 * live values, the undo descriptions and those counts. Messages are only counted once pumped, so a
 * pump has to come between a switch and its count check.
 */
#include "TestProduct.h"

#include <gtest/gtest.h>

using namespace orvix::test;

namespace
{
struct MessageCounter : juce::ActionListener
{
    int abSwitches = 0, others = 0;
    // The conditional yields one of the two counters itself, not a copy, so the increment lands on
    // the chosen field.
    void actionListenerCallback (const juce::String& message) override { ++(message == "ABSC" ? abSwitches : others); }
};

/** A dispatched processor with an action listener; each change is the user's, its own undo step. */
struct ABFixture : ::testing::Test
{
    TestProcessor p;
    MessageCounter messages;

    void SetUp() override
    {
        p.addActionListener (&messages);
        pumpMessages();
        p.clearUndoHistory();
    }
    // The listener is declared after the processor and is destroyed before it, so it must be
    // unregistered here.
    void TearDown() override { p.removeActionListener (&messages); }

    void change (const char* id, float value)
    {
        auto& parameter = p.parameter (id);
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (value);
        parameter.endChangeGesture();
        pumpMessages(); // the dispatch
    }
    float value (const char* id) { return p.parameter (id).getValue(); }
};
} // namespace

TEST_F (ABFixture, SwitchKeepsTheLeftStateAndUndoRedoFollowIt)
{
    // Give B its own threshold first.
    p.switchToBState();
    change ("threshold", 0.9f);
    p.switchToAState();
    pumpMessages();
    EXPECT_FALSE (p.isBStateActive());
    // The two preparatory switches were already counted; from zero, the switch, its undo and its
    // redo give 1, 2 and 3.
    messages.abSwitches = 0;

    change ("threshold", 0.25f);
    EXPECT_TRUE (p.switchToBState());
    pumpMessages();
    EXPECT_TRUE (p.isBStateActive());
    EXPECT_FLOAT_EQ ((float) p.abStateA.getDoubleAttribute ("threshold"), 0.25f);
    EXPECT_FLOAT_EQ (value ("threshold"), 0.9f);
    EXPECT_EQ (messages.abSwitches, 1);
    EXPECT_EQ (p.undoManager.getUndoDescription(), "b_state");

    p.undo();
    pumpMessages();
    EXPECT_FALSE (p.isBStateActive());
    EXPECT_FLOAT_EQ (value ("threshold"), 0.25f);
    EXPECT_FLOAT_EQ ((float) p.abStateA.getDoubleAttribute ("threshold"), 0.25f);
    EXPECT_EQ (messages.abSwitches, 2);
    EXPECT_TRUE (p.canRedo());

    p.redo();
    pumpMessages();
    EXPECT_TRUE (p.isBStateActive());
    EXPECT_FLOAT_EQ (value ("threshold"), 0.9f);
    EXPECT_EQ (messages.abSwitches, 3);
    EXPECT_EQ (messages.others, 0);
}

TEST_F (ABFixture, CopyMakesTheStatesEqualAndUndoRestoresTheTarget)
{
    change ("mix", 0.3f);
    ASSERT_FALSE (p.abStatesEqual());
    // A deep copy, because the sync rewrites the target and undo has to be compared with what it
    // held before.
    const juce::XmlElement bBefore (p.abStateB);
    const float mixBefore = value ("mix");
    // Takes what the edit above dispatched, so the emptiness check at the end covers only the
    // sync, its undo and its redo.
    p.takeDispatches();

    EXPECT_TRUE (p.syncABStates());
    EXPECT_TRUE (p.abStatesEqual());
    EXPECT_EQ (p.undoManager.getUndoDescription(), "sync_state");

    p.undo();
    EXPECT_TRUE (p.abStateB.isEquivalentTo (&bBefore, false));
    EXPECT_FALSE (p.abStatesEqual());

    p.redo();
    EXPECT_TRUE (p.abStatesEqual());
    pumpMessages();
    EXPECT_EQ (messages.abSwitches, 0);
    EXPECT_TRUE (p.takeDispatches().empty());
    EXPECT_EQ (value ("mix"), mixBefore);
    EXPECT_FALSE (p.isBStateActive());
}

TEST_F (ABFixture, TransactionsCarryTheirNamesAndAStateBlobClearsTheHistory)
{
    p.switchToBState();
    EXPECT_EQ (p.undoManager.getUndoDescription(), "b_state");
    p.switchToAState();
    EXPECT_EQ (p.undoManager.getUndoDescription(), "a_state");
    change ("mix", 0.1f);
    p.syncABStates();
    EXPECT_EQ (p.undoManager.getUndoDescription(), "sync_state");
    // Undoing just the sync leaves steps on both sides of the history, so the checks after the
    // blob show that both are cleared.
    p.undo();
    EXPECT_TRUE (p.canUndo());
    EXPECT_TRUE (p.canRedo());

    juce::MemoryBlock state;
    p.getStateInformation (state);
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (p.canUndo());
    EXPECT_FALSE (p.canRedo());
}

TEST_F (ABFixture, StateCallsOnAnotherThreadRaceNoABChanges)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    std::atomic<bool> done { false };
    std::thread host ([&] {
        for (int i = 0; i < 200; ++i)
        {
            juce::MemoryBlock block;
            p.getStateInformation (block);
            EXPECT_GT (block.getSize(), 9u);
            p.setStateInformation (state.getData(), (int) state.getSize());
        }
        done = true;
    });
    // Keeps switching and pumping until the host thread has done its 200 rounds, so the two
    // overlap before the join.
    while (! done)
    {
        p.switchToBState();
        p.syncABStates();
        p.switchToAState();
        pumpMessages (1);
    }
    host.join();
    pumpMessages();
    // Which call finishes last depends on timing, so only the presence of the attribute is
    // checked, not parameter values.
    EXPECT_TRUE (p.abStateA.hasAttribute ("uid"));
    EXPECT_TRUE (p.abStateB.hasAttribute ("uid"));
}
