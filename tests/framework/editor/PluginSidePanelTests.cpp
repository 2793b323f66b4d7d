#include "support/AssertionCounter.h"
#include "support/EditorFixture.h"
#include "support/TestPluginEditor.h"

#include <gtest/gtest.h>

#include <vector>

using namespace orvix::test;

namespace
{
/** The editor's drawer in a 1024 x 700 editor that is on no screen, sliding without animation unless asked
    to. Nothing it does may trip one of JUCE's assertions (a focus grab off the screen, for one). */
struct DrawerTest : ::testing::Test
{
    DrawerTest()
    {
        processor.editorOptions.controlPanelSize = {};
        processor.editorOptions.height = 700;
        editor.reset (dynamic_cast<TestPluginEditor*> (processor.createEditorIfNeeded()));
        drawer().animate = false;
    }

    ~DrawerTest() override
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        EXPECT_EQ (assertions.count(), 0) << assertions.messages();
    }

    cmn::PluginSidePanel& drawer() { return editor->getMainMenuPanel(); }

    /** A mouse event on a component, pressed at downAt and now at position, both in its coordinates. */
    juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> downAt, juce::Point<float> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now,
                                 downAt, now, 1, true);
    }

    ScopedAssertionCounter assertions;
    ShellTestProcessor processor;
    std::unique_ptr<TestPluginEditor> editor;
};
} // namespace

TEST_F (DrawerTest, HidesOutsideAndShowsAtTheLeftEdgeWithItsParts)
{
    auto* header = new juce::Component();
    auto* content = new juce::Component();
    drawer().setTitleBarComponent (header);
    drawer().setContent (content);

    EXPECT_EQ (drawer().getBounds(), juce::Rectangle<int> (-250, 0, 250, 700));

    drawer().showOrHide (true);
    EXPECT_EQ (drawer().getBounds(), juce::Rectangle<int> (0, 0, 250, 700));
    EXPECT_TRUE (drawer().isVisible());
    EXPECT_EQ (drawer().getDismissButton().getBounds(), juce::Rectangle<int> (218, 6, 26, 26));
    EXPECT_EQ (header->getBounds(), juce::Rectangle<int> (0, 0, 250, 60));
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 60, 250, 640));
    EXPECT_EQ (drawer().getDismissComponent()->getBounds(), editor->getLocalBounds());

    // Resizing the editor keeps it docked with the new height; hidden it stays just outside.
    editor->setSize (1100, 800);
    EXPECT_EQ (drawer().getBounds(), juce::Rectangle<int> (0, 0, 250, 800));
    drawer().showOrHide (false);
    EXPECT_FALSE (drawer().isVisible());
    editor->setSize (1024, 700);
    EXPECT_EQ (drawer().getBounds(), juce::Rectangle<int> (-250, 0, 250, 700));
    EXPECT_TRUE (drawer().getDismissComponent()->getBounds().isEmpty());
}

TEST_F (DrawerTest, DefaultTitleHeightKeepsTheCloseButtonAtTheTopRight)
{
    cmn::PluginSidePanel panel ("Title");
    panel.setSize (250, 400);
    EXPECT_EQ (panel.getDismissButton().getBounds(), juce::Rectangle<int> (207, 2, 26, 26)); // shadow 15: content 235
    int labels = 0;
    for (auto* child : panel.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            ++labels;
            EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (0, 0, 205, 30)); // 30 px left free for the button
            EXPECT_EQ (label->getText(), "Title");
        }
    EXPECT_EQ (labels, 1);
}

TEST_F (DrawerTest, AClickOnTheDimmedEditorClosesIt)
{
    drawer().animate = true;
    drawer().showOrHide (true);
    ASSERT_TRUE (pumpUntil ([&] { return ! juce::Desktop::getInstance().getAnimator().isAnimating (&drawer()); }, 2000));
    EXPECT_EQ (drawer().getBounds().getX(), 0);

    auto& dim = *drawer().getDismissComponent();
    ASSERT_EQ (dim.getBounds(), editor->getLocalBounds());
    dim.mouseDown (mouseEvent (dim, { 600, 300 }, { 600, 300 }));
    auto slid = [&] { return ! juce::Desktop::getInstance().getAnimator().isAnimating (&drawer()); };
    ASSERT_TRUE (pumpUntil ([&] { return slid() && ! drawer().isVisible(); }, 2000));
    EXPECT_EQ (drawer().getBounds(), juce::Rectangle<int> (-250, 0, 250, 700));
    EXPECT_TRUE (dim.getBounds().isEmpty()) << "a hidden drawer leaves nothing over the editor";

    drawer().setDismissOnOutsideClick (false);
    EXPECT_EQ (drawer().getDismissComponent(), nullptr);
}

TEST_F (DrawerTest, ASlideThatTurnsBackEndsWithTheDrawerAndTheDimmingInPlace)
{
    // A double click on the menu button, or Escape just after it: the second order comes while the first
    // slide still runs, before or after its first step.
    struct Case
    {
        std::vector<bool> orders;
        int msBetween;
    };
    const Case cases[] = {
        { { true, false }, 0 },
        { { true, false }, 100 },
        { { true, false, true }, 0 },
        { { true, false, true }, 60 },
    };
    drawer().animate = true;
    editor->setVisible (true); // hit tests find only visible components
    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.orders.size() << " orders " << c.msBetween << " ms apart");
        for (size_t i = 0; i < c.orders.size(); ++i)
        {
            if (i > 0 && c.msBetween > 0)
                pumpFor (c.msBetween); // the time between two clicks, not a wait for a result
            drawer().showOrHide (c.orders[i]);
        }
        ASSERT_TRUE (pumpUntil ([&] { return ! animator.isAnimating (&drawer()) && drawer().isVisible() == drawer().isPanelShowing(); }, 3000));

        auto& dim = *drawer().getDismissComponent();
        if (c.orders.back())
        {
            EXPECT_EQ (drawer().getBounds(), juce::Rectangle<int> (0, 0, 250, 700));
            EXPECT_EQ (dim.getBounds(), editor->getLocalBounds());
            EXPECT_TRUE (drawer().isParentOf (editor->getComponentAt (100, 300))) << "the menu takes clicks";
            drawer().animate = false;
            drawer().showOrHide (false);
            drawer().animate = true;
        }
        else
        {
            EXPECT_EQ (drawer().getBounds(), juce::Rectangle<int> (-250, 0, 250, 700));
            EXPECT_TRUE (dim.getBounds().isEmpty()) << "the editor takes clicks again";
            EXPECT_EQ (editor->getComponentAt (600, 300), editor->getMainPanel());
        }
    }
}

TEST_F (DrawerTest, AResizeWhileItSlidesLeavesItDockedAtTheNewSize)
{
    // The slide ended at the place worked out before the resize: the drawer kept the old height, and the
    // dimmed editor showed below it.
    drawer().animate = true;
    editor->setVisible (true);
    auto& animator = juce::Desktop::getInstance().getAnimator();
    for (const auto show : { true, false })
    {
        SCOPED_TRACE (show ? "opening" : "closing");
        drawer().showOrHide (show);
        pumpFor (60); // into the slide, not a wait for a result
        const auto height = editor->getHeight() + 100;
        editor->setSize (editor->getWidth(), height);
        ASSERT_TRUE (pumpUntil ([&] { return ! animator.isAnimating (&drawer()); }, 3000));
        EXPECT_EQ (drawer().getBounds(), juce::Rectangle<int> (show ? 0 : -250, 0, 250, height));
        if (show)
        {
            EXPECT_EQ (drawer().getDismissComponent()->getBounds(), editor->getLocalBounds());
        }
    }
}

TEST_F (DrawerTest, ASwipeFromOutsideClosesItOnlyPastHalfItsWidth)
{
    drawer().setDismissOnOutsideClick (false);
    struct Case
    {
        float endX;
        bool staysOpen;
    };
    // The drag starts at x 400 on the editor, outside the drawer, and enters it.
    const Case cases[] = { { 200.0f, true }, { 126.0f, true }, { 125.0f, false }, { 20.0f, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.endX);
        drawer().showOrHide (true);
        auto& panel = *editor->getMainPanel();
        const juce::Point<float> down (400.0f, 300.0f);
        drawer().mouseDrag (mouseEvent (panel, down, { 240.0f, 300.0f })); // enters: the swipe starts
        drawer().mouseDrag (mouseEvent (panel, down, { c.endX, 300.0f }));
        EXPECT_EQ (drawer().getX(), -juce::jmax (0, 250 - (int) c.endX));
        drawer().mouseUp (mouseEvent (panel, down, { c.endX, 300.0f }));
        EXPECT_EQ (drawer().isPanelShowing(), c.staysOpen);
        EXPECT_EQ (drawer().getX(), c.staysOpen ? 0 : -250);
    }

    // A drag that starts inside the drawer is not a swipe.
    drawer().showOrHide (true);
    drawer().mouseDrag (mouseEvent (drawer(), { 100.0f, 300.0f }, { 10.0f, 300.0f }));
    drawer().mouseUp (mouseEvent (drawer(), { 100.0f, 300.0f }, { 10.0f, 300.0f }));
    EXPECT_TRUE (drawer().isPanelShowing());
    EXPECT_EQ (drawer().getX(), 0);
}

TEST_F (DrawerTest, EscapeClosesItLaterAndIsPassedOn)
{
    drawer().showOrHide (true);
    EXPECT_FALSE (drawer().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (drawer().isPanelShowing()) << "deferred";
    EXPECT_TRUE (pumpUntil ([&] { return ! drawer().isPanelShowing(); }));

    drawer().showOrHide (true);
    EXPECT_FALSE (drawer().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    ASSERT_TRUE (pumpPostedCalls());
    EXPECT_TRUE (drawer().isPanelShowing());

    // Escape and then the drawer gone before the posted call runs.
    EXPECT_FALSE (drawer().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    EXPECT_TRUE (pumpPostedCalls());
}
