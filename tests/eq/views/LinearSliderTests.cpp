/*
 * Checks a slider that shows its name at rest and its value under the pointer, fading from value
 * to name after the pointer leaves. The fade tests call the mouse handlers directly and step an
 * animation clock by hand, so every opacity is read at an exact time. Tests of dragging and
 * hovering put the slider in a DesktopHost instead, and attached parameters show that text and
 * gestures reach the right place. The row of small labels is tested on its own at the end.
 */
#include "WidgetTestSupport.h"
#include "eq/views/LinearSlider.h"
#include "eq/views/LinearSliderLabel.h"
#include "framework/editor/ControlAttachments.h"

#include <gtest/gtest.h>

using namespace orvix::test;

namespace
{
// The opacity is kept in the label's look and feel rather than in the component's own alpha, so it
// is read there.
float valueAlpha (bdx::LinearSlider& s)
{
    return s.getValueLabel().getLabelLookAndFeel().alpha;
}
float nameAlpha (bdx::LinearSlider& s)
{
    return s.getNameLabel().getLabelLookAndFeel().alpha;
}

juce::MouseEvent eventFor (juce::Component& c)
{
    // Position, buttons and click count are fixed because the fade tests only need some valid
    // event to hand to mouseEnter and mouseExit.
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, { 5.0f, 5.0f }, now, 1, false };
}

/** Orange-ish pixels: where the accent-coloured value bar shows. */
int countBarPixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // The margins keep greys out, since their channels are equal: (200, 150, 100) counts,
            // (100, 100, 100) does not.
            count += (p.getRed() > p.getGreen() + 30 && p.getGreen() > p.getBlue() + 20) ? 1 : 0;
        }
    return count;
}

/** A slider whose fade is stepped by the test's own clock. */
struct SteppedSlider : ::testing::Test
{
    SteppedSlider()
    {
        auto controller = std::make_unique<friz::AsyncController>();
        // The pointer is taken before the controller moves into the slider, which owns it from
        // then on. The clock may be used only while the slider lives.
        clock = controller.get();
        slider = std::make_unique<bdx::LinearSlider> ("Depth", style, std::move (controller));
        slider->setSize (120, 20);
    }

    void exitAt (juce::int64 t)
    {
        // The exit starts the fade, but its time runs from the first step after it, so exitAt (1)
        // makes 1 the moment from which later times count.
        slider->mouseExit (eventFor (*slider));
        step (t);
    }
    void step (juce::int64 t) { clock->gotoTime (t); }

    // Declared before the slider, which is built with it, so that it is destroyed after the
    // slider.
    bdx::ViewStyle style { 14.0f };
    friz::AsyncController* clock = nullptr;
    std::unique_ptr<bdx::LinearSlider> slider;
};
} // namespace

TEST (LinearSlider, ValueTextForEveryMode)
{
    struct Case
    {
        int mode;
        double value;
        const char* sliderText;
        const char* expected;
    };
    // Mode 0 cuts digits instead of rounding (12.3456 gives 12.34, not 12.35) and shortens
    // thousands to K. Mode 1 adds a plus to positive values and a unit, but leaves a sign or unit
    // already in the text as it is, whatever its spacing or case.
    const Case cases[] = {
        { 0, 12.3456, "12.3456", "12.34" },
        { 0, 1500.0, "1500", "1500" },
        { 0, 15500.0, "15500", "15.5K" },
        { 0, 20000.0, "20000", "20K" },
        { 0, 10000.0, "10000", "1000" }, // exactly 10000 keeps its four characters, on purpose
        { 0, 0.5, "0.50", "0.5" },
        { 1, 3.0, "3.0", "+3.0 dB" },
        { 1, -3.0, "-3.0", "-3.0 dB" },
        { 1, 0.0, "0.0", "0.0 dB" },
        { 1, 3.0, "3.0dB", "+3.0dB" },
        { 1, -3.0, "-3.0 DB", "-3.0 DB" },
        { 1, 3.0, "+3.0", "+3.0 dB" },
    };
    bdx::ViewStyle style (14.0f);
    bdx::LinearSlider slider ("Depth", style);
    // Wide enough for every value in the table, as setValue would clamp one outside it.
    slider.slider.setRange (-30.0, 30000.0);
    for (const auto& k : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << k.mode << " value " << k.value);
        slider.valueTextMode = k.mode;
        slider.slider.textFromValueFunction = [text = juce::String (k.sliderText)] (double) { return text; };
        slider.slider.setValue (k.value, juce::dontSendNotification);
        EXPECT_EQ (slider.getValueText (slider.slider), k.expected);
    }

    // The mode is still 1 and the value 3 from the last case, so the missing plus and unit show
    // that a custom function replaces the mode's formatting.
    slider.textFromValue = [] (double v) { return "custom " + juce::String (v, 1); };
    EXPECT_EQ (slider.getValueText (slider.slider), "custom 3.0");
}

TEST (LinearSlider, DecibelTextOfAnAttachedParameterGetsOneUnit)
{
    WidgetTestProcessor processor;
    bdx::ViewStyle style (14.0f);
    bdx::LinearSlider slider ("Range", style);
    slider.valueTextMode = 1;
    // Declared last, so it is destroyed while the parameter and the slider it connects still
    // exist.
    cmn::SliderAttachment attachment (processor.parameters, "range", slider.slider);

    processor.parameter ("range").setValueNotifyingHost (processor.parameter ("range").convertTo0to1 (3.0f));
    pumpMessages (20);
    EXPECT_EQ (slider.getValueText (slider.slider), "+3.0 dB");
    processor.parameter ("range").setValueNotifyingHost (processor.parameter ("range").convertTo0to1 (-12.5f));
    pumpMessages (20);
    EXPECT_EQ (slider.getValueText (slider.slider), "-12.5 dB");
}

TEST_F (SteppedSlider, ValueStaysAThirdOfASecondThenFadesIntoTheName)
{
    EXPECT_EQ (valueAlpha (*slider), 0.0f);
    EXPECT_EQ (nameAlpha (*slider), 1.0f);

    slider->mouseEnter (eventFor (*slider));
    EXPECT_EQ (valueAlpha (*slider), 1.0f);
    EXPECT_EQ (nameAlpha (*slider), 0.0f);

    exitAt (1);
    EXPECT_TRUE (slider->isFading());
    EXPECT_EQ (valueAlpha (*slider), 1.0f);
    step (334);
    EXPECT_EQ (valueAlpha (*slider), 1.0f);
    // The value holds for 333 ms and fades over the remaining 667 of the second. At 668, 667 ms
    // have passed: (667 - 333) / 667 is about half.
    step (668);
    EXPECT_NEAR (valueAlpha (*slider), 0.5f, 0.01f);
    EXPECT_NEAR (nameAlpha (*slider), 0.5f, 0.01f);
    step (1001);
    EXPECT_NEAR (valueAlpha (*slider), 0.0f, 1e-6f);
    EXPECT_NEAR (nameAlpha (*slider), 1.0f, 1e-6f);
    EXPECT_FALSE (slider->isFading());
    // One more step after the end, by which the animator has dropped the finished animation.
    step (1030);
    EXPECT_EQ (slider->getAnimator().getAnimation (bdx::LinearSlider::fadeAnimationId), nullptr);
}

TEST_F (SteppedSlider, SecondExitDuringAFadeDoesNotRestartIt)
{
    exitAt (1);
    step (501);
    auto* fade = slider->getAnimator().getAnimation (bdx::LinearSlider::fadeAnimationId);
    slider->mouseExit (eventFor (*slider));
    EXPECT_EQ (slider->getAnimator().getAnimation (bdx::LinearSlider::fadeAnimationId), fade);
    // A fade restarted at 501 would be only 167 ms old here and still hold the value at 1.
    step (668);
    EXPECT_NEAR (valueAlpha (*slider), 0.5f, 0.01f); // still timed from the first exit
}

TEST_F (SteppedSlider, EnteringDuringAFadeShowsTheValueAtOnce)
{
    exitAt (1);
    step (668);
    slider->mouseEnter (eventFor (*slider));
    EXPECT_EQ (valueAlpha (*slider), 1.0f);
    EXPECT_EQ (nameAlpha (*slider), 0.0f);
    EXPECT_FALSE (slider->isFading());
    EXPECT_EQ (slider->getAnimator().getAnimation (bdx::LinearSlider::fadeAnimationId), nullptr);
    // Had the fade gone on, the value would be down to about 0.3 by now.
    step (800);
    EXPECT_EQ (valueAlpha (*slider), 1.0f); // no update follows
}

TEST (LinearSlider, DeletedDuringARunningFade)
{
    bdx::ViewStyle style (14.0f);
    auto slider = std::make_unique<bdx::LinearSlider> ("Depth", style); // friz's own timer
    slider->mouseEnter (eventFor (*slider));
    slider->mouseExit (eventFor (*slider));
    // Lets the real timer run, but not to the end of the fade, so the slider is deleted in the
    // middle of one.
    pumpMessages (60);
    EXPECT_TRUE (slider->isFading());
    slider.reset();
    pumpMessages (60); // the timer is gone with the slider: nothing fires into freed labels
}

TEST (LinearSlider, PointerDragMovesTheParameterInOneGestureAndDoubleClickResets)
{
    WidgetTestProcessor processor;
    bdx::ViewStyle style (14.0f);
    bdx::LinearSlider slider ("Depth", style);
    cmn::SliderAttachment attachment (processor.parameters, "depth", slider.slider);
    DesktopHost host (slider, 200, 20);
    GestureCounter gestures (processor.parameter ("depth"));

    // The labels lie over the slider but never take the pointer.
    EXPECT_EQ (slider.getComponentAt (100, 10), &slider);

    host.mouse ({ 150.0f, 10.0f });
    EXPECT_EQ (valueAlpha (slider), 1.0f);
    host.press ({ 150.0f, 10.0f });
    // A second press without a release in between acts as a drag, so the whole movement must count
    // as one gesture.
    host.press ({ 170.0f, 10.0f });
    host.release ({ 170.0f, 10.0f });
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_GT (processor.parameter ("depth").convertFrom0to1 (processor.parameter ("depth").getValue()), 70.0f);
    EXPECT_EQ (slider.getValueLabel().getText(), slider.getValueText (slider.slider));

    // Two clicks at one point make a double click. The first alone would leave the value near the
    // left end; the reset brings it to 40.
    host.press ({ 30.0f, 10.0f });
    host.release ({ 30.0f, 10.0f });
    host.press ({ 30.0f, 10.0f });
    host.release ({ 30.0f, 10.0f });
    EXPECT_FLOAT_EQ (processor.parameter ("depth").convertFrom0to1 (processor.parameter ("depth").getValue()), 40.0f);
    // How many gestures the clicks make is left open, but each one begun must also end.
    EXPECT_EQ (gestures.begins, gestures.ends);

    host.leave();
    EXPECT_TRUE (slider.isFading());
}

TEST (LinearSlider, ValueBarIsEmptyAtTheStartAndBrighterUnderThePointer)
{
    bdx::ViewStyle style (14.0f);
    bdx::LinearSlider slider ("Depth", style);
    slider.slider.setRange (0.0, 1.0);
    DesktopHost host (slider, 200, 20);

    slider.slider.setValue (0.0);
    EXPECT_EQ (countBarPixels (slider.createComponentSnapshot (slider.getLocalBounds())), 0);

    slider.slider.setValue (0.5);
    // Taken before the pointer arrives, as the picture to compare with. At 0.5 the bar covers
    // about 100 of the 200 pixels, so x = 20 lies in it and x = 150 on the bare track.
    const auto rest = slider.createComponentSnapshot (slider.getLocalBounds());
    EXPECT_GT (countBarPixels (rest), 500);

    // The pointer is beyond the bar's end: hovering anywhere on the slider brightens the bar.
    host.hover ({ 190.0f, 10.0f });
    ASSERT_TRUE (slider.isMouseOver (true));
    const auto over = slider.createComponentSnapshot (slider.getLocalBounds());
    const auto restBar = rest.getPixelAt (20, 10), overBar = over.getPixelAt (20, 10);
    // 0.75 of the accent over the pressed face instead of 0.6
    EXPECT_GT (overBar.getRed(), restBar.getRed() + 20);
    EXPECT_EQ (rest.getPixelAt (150, 10), over.getPixelAt (150, 10)) << "the track is the pressed face either way";
}

TEST (LinearSliderLabel, OneToThreeTextsOnly)
{
    bdx::ViewStyle style (14.0f);
    struct Case
    {
        juce::StringArray texts;
        bool left, centre, right;
    };
    // One text goes to the centre, two to the ends and three to all places. Four fit no layout, so
    // the row stays empty.
    for (const auto& k : { Case { { "0 dB" }, false, true, false }, Case { { "-30", "+30" }, true, false, true },
                           Case { { "-30", "0 dB", "+30" }, true, true, true }, Case { { "a", "b", "c", "d" }, false, false, false } })
    {
        SCOPED_TRACE (k.texts.joinIntoString (" "));
        bdx::LinearSliderLabel row (k.texts, style, 0.75f);
        EXPECT_EQ (row.getLeftLabel() != nullptr, k.left);
        EXPECT_EQ (row.getCentreLabel() != nullptr, k.centre);
        EXPECT_EQ (row.getRightLabel() != nullptr, k.right);
        // Adding up the flags shows that the row holds no child besides the expected labels.
        EXPECT_EQ (row.getNumChildComponents(), (int) k.left + (int) k.centre + (int) k.right);
        if (auto* left = row.getLeftLabel())
        {
            EXPECT_EQ (left->getLabelLookAndFeel().alpha.load(), 0.75f);
            EXPECT_EQ (left->getJustificationType(), juce::Justification (juce::Justification::centredLeft));
        }
        EXPECT_FALSE (row.isOpaque());
    }
}
