#include "OverlayTestSupport.h"
#include "WidgetTestSupport.h"

#include <eq/views/BandPopupControls.h>
#include <framework/processor/BinaryResources.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace orvix::test;

namespace
{
/** An overlay with the product's option flags and the pop-up of one band open. */
struct PopupFixture : OverlayFixture
{
    explicit PopupFixture (int openBand = 1)
        : OverlayFixture (true)
    {
        highlight (openBand);
    }

    bdx::BandPopup& popup()
    {
        auto* p = overlay->getPopup();
        EXPECT_NE (p, nullptr);
        return *p;
    }

    void type (juce::TextEditor& editor, const juce::String& text)
    {
        for (auto c : text)
            editor.keyPressed (juce::KeyPress (c, {}, c));
    }

    void leave (bdx::BandPopup::PopupEditor& editor)
    {
        editor.focusLost (juce::Component::focusChangedDirectly);
        settle();
    }

    /** Whether the pop-up stands one font height above or below the band's knob, centred on it. */
    void expectPlacedByTheKnob (int band)
    {
        auto& button = overlay->getHandleLayer ((std::uint64_t) band)->getHandle().button;
        const auto knob = overlay->getLocalArea (&button, button.getLocalBounds());
        const auto bounds = popup().getBounds();
        const auto fh = juce::roundToInt (style.fontHeight.load());
        EXPECT_NEAR (bounds.getCentreX(), knob.getCentreX(), 1);
        EXPECT_TRUE (std::abs (bounds.getBottom() - (knob.getY() - fh)) <= 1 || std::abs (bounds.getY() - (knob.getBottom() + fh)) <= 1)
            << "pop-up " << bounds.toString() << ", knob " << knob.toString();
    }
};
} // namespace

TEST (BandPopup, ControlsFollowTheBandsOptions)
{
    {
        PopupFixture f (0); // slope only
        auto& p = f.popup();
        EXPECT_NE (p.getPowerButton(), nullptr);
        EXPECT_NE (p.getFreqEditor(), nullptr);
        EXPECT_NE (p.getSlopeBox(), nullptr);
        EXPECT_EQ (p.getGainEditor(), nullptr);
        EXPECT_EQ (p.getQEditor(), nullptr);
        EXPECT_EQ (p.getTypeBox(), nullptr);
    }
    {
        PopupFixture f (1); // type, gain, Q
        auto& p = f.popup();
        ASSERT_NE (p.getGainEditor(), nullptr);
        ASSERT_NE (p.getQEditor(), nullptr);
        ASSERT_NE (p.getTypeBox(), nullptr);
        EXPECT_EQ (p.getSlopeBox(), nullptr);
        EXPECT_EQ (p.getTypeBox()->getNumItems(), 8);

        // Fields top to bottom: frequency, gain, Q; the list below them; everything inside the frame.
        EXPECT_LT (p.getFreqEditor()->getY(), p.getGainEditor()->getY());
        EXPECT_LT (p.getGainEditor()->getY(), p.getQEditor()->getY());
        EXPECT_GE (p.getTypeBox()->getY(), p.getQEditor()->getBottom());
        for (auto* child : p.getChildren())
            EXPECT_TRUE (p.getLocalBounds().reduced (p.getBorderX(), p.getBorderY()).contains (child->getBounds()));
        EXPECT_GT (p.getBorderX(), 0);
        EXPECT_FLOAT_EQ (p.getAlpha(), 0.8f);
    }
}

TEST (BandPopup, FirstOrderSlopeOnlyForTypesThatHaveOne)
{
    PopupFixture f (0);
    auto* slope = f.popup().getSlopeBox();
    ASSERT_NE (slope, nullptr);
    for (int type = 0; type < 8; ++type)
    {
        SCOPED_TRACE (type);
        f.setBand (0, "type", (float) type);
        f.settle();
        EXPECT_EQ (slope->isItemEnabled (1), type != 0 && type != 5 && type != 6);
    }
}

TEST (BandPopup, PlacedAboveOrBelowTheHandleInsideTheDisplay)
{
    struct Case
    {
        const char* name;
        int type;
        float freqHz, gainDb;
        bool isBelow;
    };
    const Case cases[] = {
        { "Peak a little below the middle", 0, 1000.0f, -6.0f, true },
        { "Peak above the middle", 0, 1000.0f, 6.0f, false },
        { "Peak near the bottom: no room below", 0, 1000.0f, -29.0f, false },
        { "Low Pass on the 0 dB line", 2, 1000.0f, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PopupFixture f (1);
        f.overlay->setSize (800, 600); // room for the pop-up above and below a handle near the middle
        f.setBand (1, "type", (float) c.type);
        f.setBand (1, "freq", c.freqHz);
        f.setBand (1, "gain", c.gainDb);
        f.settle();

        const auto popup = f.popup().getBounds();
        const auto knob = f.knobCentre (1);
        EXPECT_EQ (popup.getCentreY() > knob.y, c.isBelow);
        EXPECT_NEAR ((float) popup.getCentreX(), knob.x, 1.0f);
        EXPECT_TRUE (f.overlay->getLocalBounds().contains (popup));
    }

    // Near the left edge the pop-up stays on the display; dragging the handle takes it along.
    PopupFixture f (1);
    f.setBand (1, "freq", 10.0f);
    f.settle();
    EXPECT_EQ (f.popup().getX(), 0);
    f.dragKnob (1, { 300.0f, 0.0f });
    EXPECT_NEAR ((float) f.popup().getBounds().getCentreX(), f.knobCentre (1).x, 1.0f);
}

TEST (BandPopup, FollowsTheHandleWhenANewQOrTypeMovesIt)
{
    // A pass band's or a notch's handle keeps its size, and its knob its place inside it, when a new Q
    // or type moves the band's curve at its frequency: only the whole handle moves.
    struct Step
    {
        const char* suffix;
        float value;
    };
    const Step steps[] = {
        { "q", 10.0f },   // a resonance high above the 0 dB line
        { "type", 5.0f }, // Notch: the bottom of the display
        { "type", 6.0f }, // Band Pass: back on the 0 dB line
        { "type", 4.0f }, // High Pass: the resonance again
    };

    PopupFixture f (1);
    f.overlay->setSize (800, 600); // room above and below
    f.setBand (1, "type", 2.0f);   // Low Pass, Q 1: on the 0 dB line as the peak of 0 dB was
    f.settle();
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.suffix) + " " + juce::String (step.value));
        const auto before = f.knobCentre (1);
        f.setBand (1, step.suffix, step.value);
        f.settle();
        EXPECT_GT (std::abs (f.knobCentre (1).y - before.y), 20.0f); // the step moved the knob
        f.expectPlacedByTheKnob (1);
    }
}

TEST (BandPopup, FieldsShowTheValuesWithUnits)
{
    PopupFixture f (1);
    auto& p = f.popup();
    struct Case
    {
        const char* suffix;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { "freq", 1000.0f, "1000.0Hz" },
        { "freq", 20000.0f, "20000.0Hz" },
        { "gain", 6.0f, "+6.0dB" },
        { "gain", 0.0f, "0.0dB" },
        { "gain", -12.0f, "-12.0dB" },
        { "q", 0.707f, "Q:0.707" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        f.setBand (1, c.suffix, c.value);
        f.settle();
        auto* editor = juce::String (c.suffix) == "freq" ? p.getFreqEditor() : juce::String (c.suffix) == "gain" ? p.getGainEditor()
                                                                                                                 : p.getQEditor();
        EXPECT_EQ (editor->getText(), c.text);
    }
}

TEST (BandPopup, TypedNumbersAreWrittenInOneGestureWithinTheRange)
{
    struct Case
    {
        const char* suffix;
        const char* typed;
        float expected;
        const char* shown;
    };
    const Case cases[] = {
        { "freq", "250", 250.0f, "250.0Hz" },
        { "freq", "99999", 20000.0f, "20000.0Hz" },
        { "gain", "-50", -30.0f, "-30.0dB" },
        { "q", "2", 2.0f, "Q:2.000" },
        { "freq", "", 10.0f, "10.0Hz" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.suffix) + " " + c.typed);
        PopupFixture f (1);
        auto& p = f.popup();
        auto* editor = juce::String (c.suffix) == "freq" ? p.getFreqEditor() : juce::String (c.suffix) == "gain" ? p.getGainEditor()
                                                                                                                 : p.getQEditor();
        GestureCounter gestures (*f.trees.params.getParameter (makeBandParamId (c.suffix, 1)));

        editor->selectAll();
        f.type (*editor, c.typed);
        if (juce::String (c.typed).isEmpty())
            editor->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
        f.leave (*editor);

        EXPECT_NEAR (f.band (1, c.suffix), c.expected, std::abs (c.expected) * 0.001f);
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        EXPECT_EQ (editor->getText(), c.shown);
    }
}

TEST (BandPopup, FieldsTakeOnlyNumbersAndRoomIsLeftBesideTheUnit)
{
    PopupFixture f (1);
    f.setBand (1, "freq", 20000.0f);
    f.settle();
    auto& editor = *f.popup().getFreqEditor();
    ASSERT_EQ (editor.getText(), "20000.0Hz");

    // Nine characters shown, seven of them digits: a digit typed after deleting one is taken.
    editor.setCaretPosition (5);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey));
    f.type (editor, "5");
    EXPECT_EQ (editor.getText(), "20005.0Hz");

    // Letters are refused, and so is a ninth digit.
    editor.selectAll();
    f.type (editor, "a1b2345678");
    EXPECT_EQ (editor.getText(), "12345678");
    f.type (editor, "9");
    EXPECT_EQ (editor.getText(), "12345678");
}

TEST (BandPopup, LeavingAnUneditedFieldWritesNothing)
{
    PopupFixture f (1);
    auto& p = f.popup();
    for (auto* editor : { p.getFreqEditor(), p.getGainEditor(), p.getQEditor() })
    {
        GestureCounter gestures (*f.trees.params.getParameter (editor->getParamId()));
        f.leave (*editor);
        EXPECT_EQ (gestures.begins + gestures.changes, 0);
    }
}

TEST (BandPopup, FrameImageFadesOutTowardsItsEdges)
{
    const auto image = cmn::loadResourceImage (bdx::BandPopup::frameImageId);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 96);
    EXPECT_EQ (image.getHeight(), 96);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (48, 48).getAlpha(), 255);
    EXPECT_NEAR (image.getPixelAt (8, 48).getAlpha(), 140, 4);
    EXPECT_EQ (image.getPixelAt (95 - 8, 48).getAlpha(), image.getPixelAt (8, 48).getAlpha());
}

TEST (BandPopup, PowerIconHasTheRingAndTheBar)
{
    const auto data = bdx::BandPopup::makePowerIconData();
    juce::Path icon;
    icon.loadPathFromData (data.getData(), data.getSize());
    EXPECT_TRUE (icon.isUsingNonZeroWinding());
    EXPECT_NEAR (icon.getBounds().getWidth(), 200.125f, 0.5f);
    EXPECT_TRUE (icon.contains (100.0f, 50.0f));   // the bar
    EXPECT_TRUE (icon.contains (103.9f, 190.0f));  // the ring's bottom
    EXPECT_FALSE (icon.contains (103.9f, 140.0f)); // inside the ring
}

TEST (BandPopup, ListMenuOpensInTheOverlayKeepsTheHighlightAndGoesWithThePopup)
{
    PopupFixture f (1);
    DesktopHost host (*f.overlay, 800, 300);
    host.setTopLeftPosition (1100, 700);
    host.hover (f.knobCentre (1));
    f.overlay->checkMousePosition();
    f.settle();

    auto* box = f.popup().getTypeBox();
    ASSERT_NE (box, nullptr);
    box->showPopup();
    juce::Component* menu = nullptr;
    for (auto* child : f.overlay->getChildren())
        if (child->getName() == "menu")
            menu = child;
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (box->isPopupActive());

    // The menu reaches outside the pop-up: the mouse over it keeps the band highlighted.
    const auto overMenu = menu->getBounds().getCentre();
    ASSERT_FALSE (f.popup().getBounds().contains (overMenu));
    host.hover (overMenu.toFloat());
    f.overlay->checkMousePosition();
    f.settle();
    EXPECT_EQ (EqTestTrees::get (f.trees.otherState, "highlighted_band_idx"), 1.0f);
    ASSERT_NE (f.overlay->getPopup(), nullptr);

    // The pop-up going closes its open list.
    f.highlight (-1);
    EXPECT_EQ (f.overlay->getPopup(), nullptr);
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    pumpFor (20);
}
