/*
 * Checks the compressor's control panel inside its real editor: which controls it makes and where,
 * how parameters switch its indicators and enabled states, and how its knobs read typed numbers.
 * PanelTest gets the editor from the processor and the panel from the editor, and a test asserts
 * that the panel exists before using it. Parameter changes go in through the processor, as from a
 * host, and reach the panel through the message loop, so the checks on them pump it first.
 */
#include "support/MessagePump.h"

#include <compressor/OrvixProcessor.h>
#include <editor/OrvixCtrlPanel.h>
#include <editor/OrvixEditor.h>
#include <framework/editor/ParamRotaryKnob.h>
#include <framework/editor/ParamSwitch.h>

#include <gtest/gtest.h>

#include <memory>

using namespace orvix::test;

namespace
{
struct PanelTest
{
    PanelTest()
        : editor (dynamic_cast<OrvixEditor*> (processor.createEditorIfNeeded()))
    {
        // If either cast fails the panel stays null, which the assertion at the start of a test
        // turns into a clear failure.
        panel = editor != nullptr ? dynamic_cast<OrvixCtrlPanel*> (editor->getControlPanel()) : nullptr;
    }

    ~PanelTest()
    {
        // The processor has to hear that the editor is going while the pointer is still valid.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    void setPlain (const char* id, float plainValue)
    {
        auto* parameter = processor.params.getParameter (id);
        // setValueNotifyingHost takes a value from 0 to 1, so a plain one such as -24 dB is
        // converted through the parameter's own range. The id must exist, as the pointer is used
        // unchecked.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    OrvixProcessor processor;
    std::unique_ptr<OrvixEditor> editor;
    OrvixCtrlPanel* panel = nullptr;
};

// The controls that follow fullEnabled in the table of cases below; the easy mode controls are
// checked one by one.
const char* const fullModeIds[] = { "threshold", "ratio", "attack", "release", "knee", "make_up", "auto_makeup" };
} // namespace

TEST (OrvixCtrlPanel, MakesTheTableControlsAndIndicatorsPlacedAtTheirFractions)
{
    PanelTest t;
    ASSERT_NE (t.panel, nullptr);
    // The expected bounds are fractions of the panel rounded to pixels, so they hold for 834 by
    // 212 and no other size.
    ASSERT_EQ (t.panel->getWidth(), 834);
    ASSERT_EQ (t.panel->getHeight(), 212);

    struct Placed
    {
        const char* id;
        juce::Rectangle<int> bounds;
    };
    const Placed expected[] = {
        { "threshold", { 59, 80, 74, 98 } },
        { "ratio", { 153, 80, 74, 98 } },
        { "attack", { 247, 80, 74, 98 } },
        { "release", { 342, 80, 74, 98 } },
        { "knee", { 435, 80, 74, 98 } },
        { "make_up", { 535, 80, 74, 98 } },
        { "auto_makeup", { 598, 58, 28, 36 } },
        { "easy_power", { 652, 63, 39, 47 } },
        { "easy_sens", { 698, 94, 61, 96 } },
        { "easy_vocal", { 781, 111, 25, 44 } },
    };
    const auto& controls = t.panel->getControls();
    // Ten parameter controls and then the two indicators, which is why those are found at 10 and
    // 11.
    ASSERT_EQ (controls.size(), 12);
    for (const auto& placed : expected)
    {
        SCOPED_TRACE (placed.id);
        auto* control = t.panel->findControl (placed.id);
        ASSERT_NE (control, nullptr);
        EXPECT_EQ (control->getBounds(), placed.bounds);
        EXPECT_TRUE (control->isVisible());
        // The auto make-up switch, for one, is no knob and has no value text to check.
        if (auto* knob = dynamic_cast<cmn::ParamRotaryKnob*> (control))
        {
            EXPECT_EQ (knob->getValueTextColour(), juce::Colour (0xff81b1ff));
            EXPECT_EQ (knob->getValueTextHeight(), 14.0f);
        }
    }
    EXPECT_EQ (controls[10], t.panel->getModeIndicator());
    EXPECT_EQ (controls[10]->getBounds(), juce::Rectangle<int> (570, 18, 28, 43));
    EXPECT_EQ (controls[11], t.panel->getEasyModeIndicator());
    EXPECT_EQ (controls[11]->getBounds(), juce::Rectangle<int> (786, 60, 32, 30));

    EXPECT_EQ (dynamic_cast<cmn::ParamSwitch*> (t.panel->findControl ("auto_makeup"))->getTooltip(), "Auto MakeUp");
    EXPECT_EQ (t.panel->getMakeUpControl(), t.panel->findControl ("make_up"));
    // The panel has no control for dry_wet; the slider in the editor's status bar moves that one.
    EXPECT_EQ (t.panel->findControl ("dry_wet"), nullptr);
    EXPECT_EQ (t.panel->findControl ("knee_depth"), nullptr);
}

TEST (OrvixCtrlPanel, BypassAndEasyModeChooseIndicatorsAndEnabledControls)
{
    PanelTest t;
    ASSERT_NE (t.panel, nullptr);
    struct Case
    {
        bool bypass, easy, autoMakeUp;
        int modeFrame, easyFrame;
        bool fullEnabled, easyEnabled;
    };
    // The mode indicator shows frame 0 for bypass, 1 for full mode and 2 for easy mode. Bypass
    // wins over easy mode: with both on, the frame is 0 and both groups are disabled.
    const Case cases[] = {
        { false, false, false, 1, 0, true, false },
        { false, true, false, 2, 1, false, true },
        { true, false, false, 0, 0, false, false },
        { true, true, false, 0, 0, false, false },
        { false, false, true, 1, 0, true, false }, // automatic make-up leaves the make-up knob enabled
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("bypass " + juce::String ((int) c.bypass) + " easy " + juce::String ((int) c.easy) + " auto " + juce::String ((int) c.autoMakeUp));
        t.setPlain ("bypass", c.bypass ? 1.0f : 0.0f);
        t.setPlain ("easy_power", c.easy ? 1.0f : 0.0f);
        t.setPlain ("auto_makeup", c.autoMakeUp ? 1.0f : 0.0f);
        // Applied through the message loop.
        EXPECT_TRUE (pumpUntil ([&] { return t.panel->getModeIndicator()->getFrameIndex() == c.modeFrame; }));
        // The wait above ends at once if the indicator already shows the wanted frame, as between
        // the two bypass cases. This extra turn lets the remaining changes arrive before they are
        // checked.
        pumpFor (20);

        EXPECT_EQ (t.panel->getModeIndicator()->getFrameIndex(), c.modeFrame);
        EXPECT_EQ (t.panel->getEasyModeIndicator()->getFrameIndex(), c.easyFrame);
        for (const auto* id : fullModeIds)
            EXPECT_EQ (t.panel->findControl (id)->isEnabled(), c.fullEnabled) << id;
        EXPECT_EQ (t.panel->getMakeUpControl()->isEnabled(), c.fullEnabled);
        EXPECT_EQ (t.panel->findControl ("easy_sens")->isEnabled(), c.easyEnabled);
        // The easy mode switch stays enabled in all the cases, bypass included, so the mode can
        // still be changed.
        EXPECT_TRUE (t.panel->findControl ("easy_power")->isEnabled());
        EXPECT_TRUE (t.panel->findControl ("easy_vocal")->isEnabled());
    }
}

TEST (OrvixCtrlPanel, ANumberTypedBeyondARangesEndGoesToThatEnd)
{
    // The parameter's own reading turned a number beyond a float's reach into an infinity, which the
    // product's parameters take as no value at all: the knob stayed where it was.
    PanelTest t;
    ASSERT_NE (t.panel, nullptr);
    for (const auto* id : { "threshold", "make_up" })
    {
        SCOPED_TRACE (id);
        auto* knob = dynamic_cast<cmn::ParamRotaryKnob*> (t.panel->findControl (id));
        ASSERT_NE (knob, nullptr);
        auto& slider = knob->getSlider();
        // A float ends near 3.4e38: 1e38 still fits, while 5e38, 1e39 and 1e300 fit a double but
        // not a float. All of them must give the range's end.
        for (const auto* text : { "1e38", "1e39", "5e38", "1e300" })
            EXPECT_EQ (slider.getValueFromText (text), slider.getMaximum()) << text;
        for (const auto* text : { "-1e38", "-1e39", "-1e300" })
            EXPECT_EQ (slider.getValueFromText (text), slider.getMinimum()) << text;
    }
}
