/*
 * Exercises a modal dialog that covers its owner window and frames a titled content inside it:
 * placement, dimming, dragging and the ways to close it. Each test opens one with show(), which
 * hands back a pointer that becomes null when the dialog is deleted. Closing is asynchronous, so
 * the tests run the message loop and wait for that null. Clicks go through the owner's native
 * peer, while drags call the dialog's mouse methods directly.
 */
#include "EditorTestProcessor.h"

#include <framework/editor/FullClientDialog.h>

#include <gtest/gtest.h>

using namespace cmn;
using namespace orvix::test;

namespace
{
/** A content or window area that counts the presses it receives. */
struct PressCounter : juce::Component
{
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    int presses = 0;
};

std::unique_ptr<juce::Component> contentOfSize (int width, int height)
{
    auto content = std::make_unique<PressCounter>();
    content->setSize (width, height);
    return content;
}

/** A top-level window standing in for an editor. */
struct OwnerWindow : juce::Component
{
    explicit OwnerWindow (int width = 1024, int height = 700, int x = 0)
    {
        setBounds (x, 0, width, height);
        // Being on the desktop gives the window a peer of its own, which clickThroughPeer needs.
        addToDesktop (0);
        setVisible (true);
    }
    ~OwnerWindow() override { removeFromDesktop(); }
};

void clickThroughPeer (juce::Component& window, juce::Point<float> position)
{
    // Sends a left press and, stamped 10 ms later, a release with no button held. The assertion
    // leaves only this helper, so the calling test carries on after a failure.
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto time = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 10);
}

juce::MouseEvent mouseEventAt (juce::Component& c, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    // The current and the press position are the same point, so the event itself carries no drag
    // distance; a drag therefore needs a separate mouseDown call first to set its start.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, position, now, 1, false);
}

bool closes (juce::Component::SafePointer<FullClientDialog>& dialog)
{
    return pumpUntil ([&] { return dialog == nullptr; }, 1000);
}

class FullClientDialogTest : public ::testing::Test
{
protected:
    // Runs while the owner member still exists. It asks every modal component to close, counting
    // down so that the index stays valid if the list shrinks, then lets the message loop carry the
    // requests out.
    void TearDown() override
    {
        // Nothing of one test stays modal over the next.
        for (int i = juce::Component::getNumCurrentlyModalComponents(); --i >= 0;)
            if (auto* modal = juce::Component::getCurrentlyModalComponent (i))
                FullClientDialog::closeAsync (modal);
        pumpUntil ([] { return juce::Component::getNumCurrentlyModalComponents() == 0; }, 1000);
    }

    OwnerWindow owner;
};
} // namespace

TEST_F (FullClientDialogTest, FramesAContentCentredInTheOwner)
{
    auto dialog = FullClientDialog::show (&owner, "About", contentOfSize (400, 400), true, true, 0.25f);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getParentComponent(), &owner);
    EXPECT_EQ (dialog->getBounds(), owner.getLocalBounds());
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_EQ (dialog->getName(), "About");
    EXPECT_EQ (dialog->getTitleHeight(), 22);

    // The content is centred: (1024 - 400) / 2 = 312 and (700 - 400) / 2 = 150. The 22-pixel title
    // sits above it at 128, and its text gives up 40 of the 400 pixels to the cross, which starts
    // at 672.
    EXPECT_EQ (dialog->getContent()->getBounds(), juce::Rectangle<int> (312, 150, 400, 400));
    EXPECT_EQ (dialog->getTitleTextArea(), juce::Rectangle<int> (312, 128, 360, 22));
    ASSERT_NE (dialog->getDismissButton(), nullptr);
    EXPECT_EQ (dialog->getDismissButton()->getBounds(), juce::Rectangle<int> (672, 128, 40, 22));
    EXPECT_EQ (dialog->getDismissButton()->getTooltip(), "Dismiss");
    // The path surrounds title and content, 400 x 422 together, by 4.5 pixels on each side; the
    // frame bounds do so by 20, giving 440 x 462 at (292, 108).
    EXPECT_EQ (dialog->getFramePath().getBounds(), juce::Rectangle<float> (307.5f, 123.5f, 409.0f, 431.0f));
    EXPECT_EQ (dialog->getFrameBounds(), juce::Rectangle<int> (292, 108, 440, 462));

    // Dimmed outside, panel colour inside the frame.
    const auto image = owner.createComponentSnapshot (owner.getLocalBounds());
    const auto dimmed = image.getPixelAt (5, 5);
    // The owner paints nothing itself, so the snapshot's alpha is the dimming alone: 0.25 * 255 is
    // about 64, or 0x40.
    EXPECT_NEAR (dimmed.getAlpha(), 0x40, 2);
    EXPECT_EQ (image.getPixelAt (400, 140), juce::Colour (0xff17212b));
}

TEST_F (FullClientDialogTest, TinyAndOversizedContentsKeepTheirPlaceRules)
{
    auto tiny = FullClientDialog::show (&owner, "Tiny", contentOfSize (30, 20), true, true, 0.25f);
    const auto content = tiny->getContent()->getBounds();
    // The 40-pixel cross starts at the content's left edge and reaches past its right edge.
    EXPECT_EQ (tiny->getDismissButton()->getBounds(), juce::Rectangle<int> (content.getX(), content.getY() - 22, 40, 22));
    FullClientDialog::closeAsync (tiny);
    ASSERT_TRUE (closes (tiny));

    auto tall = FullClientDialog::show (&owner, "Tall", contentOfSize (300, 900), false, false, 0.25f);
    // Centring would put the top at (700 - 900) / 2 = -100, but it is held at 20, which leaves the
    // title at -2. Without a cross the title text keeps the full 300 pixels.
    EXPECT_EQ (tall->getContent()->getBounds(), juce::Rectangle<int> (362, 20, 300, 900));
    EXPECT_EQ (tall->getDismissButton(), nullptr);
    EXPECT_EQ (tall->getTitleTextArea(), juce::Rectangle<int> (362, -2, 300, 22));
}

TEST_F (FullClientDialogTest, NullContentShowsNothing)
{
    // Both the owning and the raw pointer forms of show() are given a null, and neither may leave
    // a child or a modal state behind.
    EXPECT_EQ (FullClientDialog::show (&owner, "None", std::unique_ptr<juce::Component>(), true, true, 0.25f), nullptr);
    EXPECT_EQ (FullClientDialog::show (&owner, "None", static_cast<juce::Component*> (nullptr), true, true, 0.25f), nullptr);
    EXPECT_EQ (owner.getNumChildComponents(), 0);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_FALSE (FullClientDialog::closeAsync (&owner));
}

TEST_F (FullClientDialogTest, OnlyTheFirstOfStackedDialogsDims)
{
    auto first = FullClientDialog::show (&owner, "First", contentOfSize (400, 400), true, true, 0.25f);
    auto second = FullClientDialog::show (&owner, "Second", contentOfSize (200, 100), true, true, 0.25f);
    EXPECT_FLOAT_EQ (first->getOptions().dim, 0.25f);
    // The second dialog asked for 0.25 too, but gets 0; two such layers would darken the owner to
    // about 0.44.
    EXPECT_FLOAT_EQ (second->getOptions().dim, 0.0f);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), second.getComponent());
}

TEST_F (FullClientDialogTest, OutsideClickAndEscapeCloseOnlyAClosableDialog)
{
    auto fixed = FullClientDialog::show (&owner, "Fixed", contentOfSize (400, 400), true, false, 0.25f);
    clickThroughPeer (owner, { 5.0f, 5.0f });
    // Escape counts as handled even though this dialog ignores it, while an ordinary key is passed
    // on.
    EXPECT_TRUE (fixed->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (fixed->keyPressed (juce::KeyPress ('a')));
    // Closing is asynchronous, so the loop has to run for a while before the dialog's survival
    // means anything.
    pumpMessages (50);
    ASSERT_NE (fixed, nullptr);
    EXPECT_TRUE (fixed->isVisible());

    fixed->getDismissButton()->triggerClick(); // the cross still closes it
    EXPECT_TRUE (closes (fixed));

    auto closable = FullClientDialog::show (&owner, "Closable", contentOfSize (400, 400), true, true, 0.25f);
    clickThroughPeer (owner, { 5.0f, 5.0f });
    EXPECT_TRUE (closes (closable));

    closable = FullClientDialog::show (&owner, "Closable", contentOfSize (400, 400), true, true, 0.25f);
    closable->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (closes (closable));

    // A press inside the frame is a drag, never a close.
    closable = FullClientDialog::show (&owner, "Closable", contentOfSize (400, 400), true, true, 0.25f);
    // With this content the title strip covers x 312 to 712 and y 128 to 150, so the point lies
    // inside it. The dialog stays open and TearDown closes it.
    clickThroughPeer (owner, { 400.0f, 135.0f });
    pumpMessages (50);
    EXPECT_NE (closable, nullptr);
}

TEST_F (FullClientDialogTest, CloseCommandPostedTwiceClosesOnce)
{
    auto dialog = FullClientDialog::show (&owner, "Twice", contentOfSize (100, 100), true, true, 0.25f);
    EXPECT_TRUE (FullClientDialog::closeAsync (dialog));
    // The first request is only posted, so the dialog still exists and accepts the second one as
    // well.
    EXPECT_TRUE (FullClientDialog::closeAsync (dialog));
    dialog->handleCommandMessage (12345); // other commands are ignored
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_TRUE (closes (dialog));
    EXPECT_EQ (owner.getNumChildComponents(), 0);
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

TEST_F (FullClientDialogTest, DraggedContentStaysInsideAndResizingRecentresOnlyOnASizeChange)
{
    auto dialog = FullClientDialog::show (&owner, "Drag", contentOfSize (400, 400), true, true, 0.25f);
    auto* content = dialog->getContent();

    dialog->mouseDown (mouseEventAt (*dialog, { 400.0f, 135.0f })); // in the title strip
    dialog->mouseDrag (mouseEventAt (*dialog, { 3000.0f, -900.0f }));
    dialog->mouseUp (mouseEventAt (*dialog, { 3000.0f, -900.0f }));
    // The limits are not symmetrical: the content keeps 20 pixels free at the left and top but may
    // touch the right and bottom edges.
    EXPECT_EQ (content->getRight(), 1024);
    EXPECT_EQ (content->getY(), 20);

    dialog->mouseDown (mouseEventAt (*dialog, { 900.0f, 30.0f }));
    dialog->mouseDrag (mouseEventAt (*dialog, { -3000.0f, 3000.0f }));
    EXPECT_EQ (content->getX(), 20);
    EXPECT_EQ (content->getBottom(), 700);
    // The top of the frame lies 42 above the content: 22 for the title and 20 for the margin.
    EXPECT_EQ (dialog->getFrameBounds(), content->getBounds().expanded (20).withTop (content->getY() - 42));

    owner.setSize (1024, 700); // same size: stays where it was dragged
    EXPECT_EQ (content->getPosition(), juce::Point<int> (20, 300));
    owner.setSize (800, 600);
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (0, 0, 800, 600));
    // A real size change drops the dragged position and centres again: (800 - 400) / 2 = 200 and
    // (600 - 400) / 2 = 100.
    EXPECT_EQ (content->getPosition(), juce::Point<int> (200, 100));
}

TEST (FullClientDialogLifetime, ClosingTheOwnerWithADialogOpenIsClean)
{
    auto owner = std::make_unique<OwnerWindow>();
    auto dialog = FullClientDialog::show (owner.get(), "Open", contentOfSize (400, 400), true, true, 0.25f);
    ASSERT_NE (dialog, nullptr);
    // The dialog is a child of the window being deleted, and must end up deleted itself with its
    // modal state gone.
    owner.reset();
    EXPECT_TRUE (pumpUntil ([&] { return dialog == nullptr; }, 1000));
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}

TEST (FullClientDialogInstances, ADialogInOneEditorLeavesAnotherEditorWorking)
{
    // The second window starts at x = 700, past the first one's right edge at 600, so the two do
    // not overlap.
    OwnerWindow editorA (600, 400, 0), editorB (600, 400, 700);
    PressCounter areaA, areaB;
    editorA.addAndMakeVisible (areaA);
    editorB.addAndMakeVisible (areaB);
    areaA.setBounds (editorA.getLocalBounds());
    areaB.setBounds (editorB.getLocalBounds());

    auto dialog = FullClientDialog::show (&editorA, "A", contentOfSize (200, 200), true, true, 0.25f);
    EXPECT_TRUE (areaA.isCurrentlyBlockedByAnotherModalComponent());
    // JUCE's modal state normally blocks every component outside the modal one; here it may block
    // only the dialog's own editor.
    EXPECT_FALSE (areaB.isCurrentlyBlockedByAnotherModalComponent());

    clickThroughPeer (editorB, { 50.0f, 50.0f });
    pumpMessages (50);
    // The press must reach the other editor and must not count as an outside click that closes
    // this closable dialog.
    EXPECT_EQ (areaB.presses, 1);
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isCurrentlyModal());

    // This test does not use the fixture, so no TearDown clears its modal dialog and it closes the
    // dialog itself.
    FullClientDialog::closeAsync (dialog);
    EXPECT_TRUE (pumpUntil ([&] { return dialog == nullptr; }, 1000));
}
