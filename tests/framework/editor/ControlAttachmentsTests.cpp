/*
 * Checks that bindings between a parameter tree and a slider, a toggle button and a combo box
 * carry values both ways. One test writes the parameters from a second thread and expects the
 * controls to stay as they were until the message loop runs. The other works on the message
 * thread, where a parameter change must show in the control before the call returns, and then
 * operates the controls themselves. Both build the same fixture and attach a listener that counts
 * gestures on the level parameter.
 */
#include <framework/editor/ControlAttachments.h>
#include <support/AllocationCounter.h>
#include <support/MessagePump.h>
#include <support/NullProcessor.h>
#include <support/ThreadWrites.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace orvix::test;

namespace
{
struct AttachmentFixture
{
    AttachmentFixture()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level",
                                                                 juce::NormalisableRange<float> (-60.0f, 12.0f, 0.5f), 0.0f));
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "on", 1 }, "On", false));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                                  juce::StringArray { "A", "B", "C" }, 0));
        tree = std::make_unique<juce::AudioProcessorValueTreeState> (processor, nullptr, "T", std::move (layout));
        // Ids start at 1 because a JUCE combo box reserves 0 for no selection: getNumItems() is 0,
        // 1 and 2 before the three additions, giving ids 1, 2 and 3. The items are in place before
        // the combo binding is made.
        for (auto* name : { "A", "B", "C" })
            combo.addItem (name, combo.getNumItems() + 1);
        sliderBinding = std::make_unique<cmn::SliderAttachment> (*tree, "level", slider);
        buttonBinding = std::make_unique<cmn::ButtonAttachment> (*tree, "on", button);
        comboBinding = std::make_unique<cmn::ComboBoxAttachment> (*tree, "mode", combo);
    }

    void set (const char* id, float plain)
    {
        auto* p = tree->getParameter (id);
        // The host call takes a normalised value, so plain units are converted first: -6 on the
        // level range of -60 to 12 becomes 54 / 72 = 0.75.
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    float get (const char* id) const { return tree->getRawParameterValue (id)->load(); }

    NullProcessor processor;
    std::unique_ptr<juce::AudioProcessorValueTreeState> tree;
    juce::Slider slider;
    juce::ToggleButton button;
    juce::ComboBox combo;
    // The bindings are declared last so that they are destroyed first, while the controls and the
    // tree they were built on still exist.
    std::unique_ptr<cmn::SliderAttachment> sliderBinding;
    std::unique_ptr<cmn::ButtonAttachment> buttonBinding;
    std::unique_ptr<cmn::ComboBoxAttachment> comboBinding;
};

/** Counts the parameter's change gestures. */
struct AttachmentGestures : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begun : ended) += 1; }
    int begun = 0, ended = 0;
};
} // namespace

TEST (ControlAttachments, AutomationOnAnotherThreadPostsNothingAndReachesTheControlsAtTheNextTick)
{
    AttachmentFixture f;
    AttachmentGestures gestures;
    f.tree->getParameter ("level")->addListener (&gestures);
    ASSERT_EQ (f.slider.getValue(), 0.0);

    long long writes = 0;
    std::size_t allocations = 0;
    std::thread host ([&] {
        // The write count belongs to the calling thread, so both readings are taken inside the
        // lambda and their difference covers only the parameter changes.
        const auto before = writeCallsOfThisThread();
        {
            const ScopedAllocationCounter counter;
            for (int i = 0; i < 1000; ++i)
            {
                // i % 120 walks the level from -60 to -0.5 in steps of 0.5, so each value is legal
                // for the range and differs from the one before it.
                f.set ("level", (float) (i % 120) * 0.5f - 60.0f);
                f.set ("on", (float) (i % 2));
                f.set ("mode", (float) (i % 3));
            }
            // The closing values all differ from the defaults 0, off and A, so the wait below can
            // tell that they have arrived.
            f.set ("level", -6.0f);
            f.set ("on", 1.0f);
            f.set ("mode", 2.0f);
            allocations = counter.count();
        }
        writes = writeCallsOfThisThread() - before;
    });
    host.join();

    // A host's audio thread would have posted a message per turn of the message loop: it writes nothing
    // to the queue's pipe and allocates nothing, and the controls wait for the message thread.
    if (writeCallsOfThisThread() >= 0)
    {
        EXPECT_EQ (writes, 0);
    }
    EXPECT_EQ (allocations, 0u);
    // No message has been dispatched since the thread ran, so the slider still shows its starting
    // value.
    EXPECT_EQ (f.slider.getValue(), 0.0);

    ASSERT_TRUE (pumpUntil ([&f] { return f.slider.getValue() == -6.0 && f.button.getToggleState() && f.combo.getSelectedItemIndex() == 2; }));
    // Showing the values sets nothing back.
    EXPECT_EQ (f.get ("level"), -6.0f);
    EXPECT_EQ (gestures.begun, 0);
    // The listener is declared after the fixture and destroyed before it, so it has to be detached
    // while the parameter can still be told.
    f.tree->getParameter ("level")->removeListener (&gestures);
}

TEST (ControlAttachments, ControlsChangeTheirParameterAsGesturesAndFollowMessageThreadChangesAtOnce)
{
    AttachmentFixture f;
    AttachmentGestures gestures;
    f.tree->getParameter ("level")->addListener (&gestures);

    // A change made on the message thread (another control, a preset) shows before the call returns.
    f.set ("level", 6.0f);
    EXPECT_EQ (f.slider.getValue(), 6.0);
    f.set ("mode", 1.0f);
    EXPECT_EQ (f.combo.getSelectedItemIndex(), 1);
    f.set ("on", 1.0f);
    EXPECT_TRUE (f.button.getToggleState());

    // The slider takes the parameter's range, step, text and default.
    EXPECT_EQ (f.slider.getMinimum(), -60.0);
    EXPECT_EQ (f.slider.getMaximum(), 12.0);
    EXPECT_EQ (f.slider.getInterval(), 0.5);
    EXPECT_EQ (f.slider.getTextFromValue (-6.0), f.tree->getParameter ("level")->getText (f.tree->getParameter ("level")->convertTo0to1 (-6.0f), 0));
    EXPECT_EQ (f.slider.getDoubleClickReturnValue(), 0.0);

    // A drag is one gesture.
    {
        const juce::Slider::ScopedDragNotification drag (f.slider);
        // Synchronous notification makes each value reach the parameter before the next line; both
        // lie inside one drag, hence one begin and one end.
        f.slider.setValue (-3.0, juce::sendNotificationSync);
        f.slider.setValue (-1.5, juce::sendNotificationSync);
    }
    EXPECT_EQ (f.get ("level"), -1.5f);
    EXPECT_EQ (gestures.begun, 1);
    EXPECT_EQ (gestures.ended, 1);

    // A binding that goes during a drag (its editor closed) ends the gesture: no parameter stays touched.
    {
        const juce::Slider::ScopedDragNotification drag (f.slider);
        f.slider.setValue (-2.0, juce::sendNotificationSync);
        f.sliderBinding.reset();
        // Checked while the drag is still open: the second end comes from destroying the binding.
        // The slider's own drag end, at the closing brace, must not add a third.
        EXPECT_EQ (gestures.ended, 2);
    }
    EXPECT_EQ (gestures.begun, 2);
    EXPECT_EQ (gestures.ended, 2);

    // A choice and a click are each a gesture of their own.
    f.combo.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (f.get ("mode"), 2.0f);
    // The click is delivered through the message loop, so its effect is waited for. The parameter
    // was set to 1 earlier, and the toggle takes it to 0.
    f.button.triggerClick();
    ASSERT_TRUE (pumpUntil ([&f] { return f.get ("on") == 0.0f; }));

    f.tree->getParameter ("level")->removeListener (&gestures);
}
