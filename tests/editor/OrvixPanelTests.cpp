#include "PanelTestSupport.h"
#include "support/EditorFixture.h"
#include "support/GLTestHarness.h"
#include "support/MessagePump.h"

#include <compressor/OrvixProcessor.h>
#include <editor/AdvParamsPanel.h>
#include <editor/OrvixControlPanelFrame.h>
#include <editor/OrvixEditor.h>
#include <editor/OrvixPanel.h>
#include <editor/OrvixPanel_PlotPanel.h>
#include <editor/SideChainPanel.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace orvix::test;

namespace
{
/** The compressor's editor on its own processor, not on the desktop. */
struct EditorTest
{
    explicit EditorTest (int shownPlots = -1)
    {
        processor.shownPlots = shownPlots;
        editor.reset (dynamic_cast<OrvixEditor*> (processor.createEditorIfNeeded()));
        panel = editor != nullptr ? editor->getOrvixPanel() : nullptr;
    }

    ~EditorTest()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    OrvixControlPanelFrame::ShowSwitchBtn* kneeToggle() const
    {
        auto* frame = dynamic_cast<OrvixControlPanelFrame*> (editor->getControlPanelFrame());
        return frame != nullptr ? frame->getToggle (OrvixPanel::kneeView) : nullptr;
    }

    OrvixProcessor processor;
    std::unique_ptr<OrvixEditor> editor;
    OrvixPanel* panel = nullptr;
};

bool isLight (juce::Colour c, int minimum = 0x40)
{
    return c.getRed() >= minimum && c.getGreen() >= minimum && c.getBlue() >= minimum
           && std::abs (c.getRed() - c.getBlue()) < 16 && std::abs (c.getRed() - c.getGreen()) < 16;
}

bool isRed (juce::Colour c)
{
    return c.getRed() > 120 && c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60;
}
} // namespace

TEST (OrvixPanel, StacksPlotKneeStripAndSideChainPanel)
{
    EditorTest t;
    ASSERT_NE (t.panel, nullptr);
    ASSERT_NE (t.panel->getPlotPanel(), nullptr);
    ASSERT_NE (t.panel->getKneePanel(), nullptr);
    ASSERT_NE (t.panel->getSideChainPanel(), nullptr);
    EXPECT_TRUE (t.panel->isOpaque());

    // A third of 900 is more than 20 font heights (280).
    t.panel->setSize (1500, 900);
    EXPECT_EQ (t.panel->getSideChainPanel()->getBounds(), juce::Rectangle<int> (0, 600, 1500, 300));
    EXPECT_EQ (t.panel->getKneePanel()->getBounds(), juce::Rectangle<int> (0, 564, 1500, 36));
    EXPECT_EQ (t.panel->getPlotPanel()->getBounds(), juce::Rectangle<int> (0, 0, 1500, 564));

    t.panel->setSize (1000, 600);
    EXPECT_EQ (t.panel->getSideChainPanel()->getBounds(), juce::Rectangle<int> (0, 320, 1000, 280));

    // Without the knee view the plot takes the strip's place.
    t.panel->setShownViews (OrvixPanel::inputView | OrvixPanel::outputView);
    EXPECT_FALSE (t.panel->getKneePanel()->isVisible());
    EXPECT_EQ (t.panel->getPlotPanel()->getBounds(), juce::Rectangle<int> (0, 0, 1000, 320));

    // The plot's background is the side-chain panel's.
    EXPECT_EQ (t.panel->getPlotPanel()->getDisplay().customBackgroundColour, juce::Colour (0xff141009));
}

TEST (OrvixPanel, ViewsFollowTheMaskAndEasyModeHidesTheKneeOnlyOnTheMessageThread)
{
    EditorTest t; // shownPlots never set: every view
    ASSERT_NE (t.panel, nullptr);
    auto* plot = t.panel->getPlotPanel();
    auto& comp = plot->getDisplay();
    EXPECT_EQ (t.editor->getShownViews(), 15);
    EXPECT_TRUE (comp.showInputLevel && comp.showOutputLevel);
    EXPECT_TRUE (t.panel->getKneePanel()->isVisible());
    ASSERT_NE (t.kneeToggle(), nullptr);
    EXPECT_TRUE (t.kneeToggle()->isEnabled());

    t.editor->setShownViews (OrvixPanel::outputView | OrvixPanel::kneeView);
    EXPECT_EQ (t.processor.shownPlots.load(), 10);
    EXPECT_FALSE (comp.showInputLevel);
    EXPECT_TRUE (comp.showOutputLevel);

    // Automation on another thread: nothing changes before the message loop runs.
    std::thread automation ([&] { setPlain (t.processor, "easy_power", 1.0f); });
    automation.join();
    EXPECT_TRUE (t.panel->getKneePanel()->isVisible());
    EXPECT_TRUE (t.kneeToggle()->isEnabled());
    EXPECT_TRUE (pumpUntil ([&] { return ! t.panel->getKneePanel()->isVisible(); }));
    EXPECT_FALSE (t.kneeToggle()->isEnabled());
    // The knee stays in the mask and comes back with the full mode.
    EXPECT_EQ (t.processor.shownPlots.load(), 10);
    EXPECT_EQ (t.editor->getShownViews(), 10);

    setPlain (t.processor, "easy_power", 0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return t.panel->getKneePanel()->isVisible(); }));
    EXPECT_TRUE (t.kneeToggle()->isEnabled());
}

TEST (OrvixPanel, SavedViewsOpenTheNextEditor)
{
    EditorTest t (OrvixPanel::inputView | OrvixPanel::gainReductionView);
    ASSERT_NE (t.panel, nullptr);
    EXPECT_EQ (t.editor->getShownViews(), 5);
    EXPECT_FALSE (t.panel->getKneePanel()->isVisible());
    EXPECT_FALSE (t.panel->getPlotPanel()->getDisplay().showOutputLevel);
    EXPECT_EQ (t.panel->getPlotPanel()->getViewMask(), 5);
}

TEST (OrvixPlot, ThresholdLabelIsTheShortestForm)
{
    const std::pair<float, const char*> cases[] = { { -18.0f, "-18 dB" }, { 5.0f, "+5 dB" }, { 0.0f, "0 dB" }, { -24.0f, "-24 dB" }, { -17.5f, "-17.5 dB" } };
    for (const auto& [level, text] : cases)
        EXPECT_EQ (OrvixPanel::PlotPanel::formatThreshold (level), text);
}

TEST (OrvixPlot, ThresholdLinesLieOnTheGridRowAndThroughTheCurvesKink)
{
    EditorTest t;
    ASSERT_NE (t.panel, nullptr);
    setPlain (t.processor, "threshold", -24.0f);
    setPlain (t.processor, "ratio", 4.0f);
    setPlain (t.processor, "knee", 0.0f);
    pumpFor (50);

    auto* plot = t.panel->getPlotPanel();
    auto& comp = plot->getDisplay();
    comp.showDbGrid = false; // only the plot's own lines in the picture
    const auto area = comp.getPlotArea();
    ASSERT_GT (area.getHeight(), 200);

    float gridRow = -1.0f;
    for (const auto& line : comp.getDbGridLines())
        if (std::abs (line.level + 24.0) < 1.0e-6)
            gridRow = line.y;
    ASSERT_GT (gridRow, 0.0f) << "no -24 dB grid row";

    // The horizontal line covers the grid row (y to y + 1): its first dash starts at the area's left edge.
    // The plot takes the new settings at its next frame tick: wait for the picture to show them.
    const int row = (int) std::floor (gridRow);
    juce::Image image;
    auto lineAt = [&] (int x, int y) { return isLight (image.getPixelAt (x, y), 0x30) || isLight (image.getPixelAt (x, y + 1), 0x30); };
    EXPECT_TRUE (pumpUntil ([&] {
        image = comp.createComponentSnapshot (comp.getLocalBounds());
        return image.isValid() && lineAt (area.getX() + 5, row);
    }));
    ASSERT_TRUE (image.isValid());
    for (int x = area.getX() + 1; x < area.getX() + 6; ++x)
        EXPECT_TRUE (lineAt (x, row)) << x << ", " << row;
    EXPECT_FALSE (lineAt (area.getX() + 3, row - 3));
    EXPECT_FALSE (lineAt (area.getX() + 3, row + 3));

    // The vertical line passes through the kink of the drawn curve: where its two straight parts meet.
    const auto& curve = plot->getTransferCurve();
    ASSERT_FALSE (curve.isEmpty());
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (curve); it.next();)
        points.push_back ({ it.x1, it.y1 });
    ASSERT_EQ (points.size(), 121u);
    const auto slope = [] (juce::Point<float> a, juce::Point<float> b) { return (b.y - a.y) / (b.x - a.x); };
    const float upperSlope = slope (points[0], points[1]), lowerSlope = slope (points[118], points[119]);
    EXPECT_NEAR (upperSlope, 0.25f, 0.01f);
    EXPECT_NEAR (lowerSlope, 1.0f, 0.01f);
    const float kinkX = (points[118].y - points[0].y + upperSlope * points[0].x - lowerSlope * points[118].x) / (upperSlope - lowerSlope);

    const int probeRow = area.getY() + 2; // inside the first dash
    float litSum = 0.0f;
    int litCount = 0;
    for (int x = area.getX(); x < area.getRight(); ++x)
        if (isLight (image.getPixelAt (x, probeRow), 0x30))
        {
            litSum += (float) x + 0.5f;
            ++litCount;
        }
    ASSERT_GT (litCount, 0);
    ASSERT_LE (litCount, 3); // one line only
    EXPECT_NEAR (litSum / (float) litCount - 0.75f, kinkX, 1.0f);

    // The label sits right of the line, at the bottom.
    int labelPixels = 0;
    for (int y = area.getBottom() - 20; y < area.getBottom(); ++y)
        for (int x = (int) kinkX + 10; x < (int) kinkX + 50; ++x)
            labelPixels += isLight (image.getPixelAt (x, y), 0x30) ? 1 : 0;
    EXPECT_GT (labelPixels, 10);
    GLTestHarness::saveIfFailed (image, "plot-knee-view");

    // Easy mode draws none of it.
    setPlain (t.processor, "easy_power", 1.0f);
    pumpFor (50);
    image = comp.createComponentSnapshot (comp.getLocalBounds());
    int lit = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            lit += isLight (image.getPixelAt (x, y), 0x30) || image.getPixelAt (x, y).getGreen() > 0x30 ? 1 : 0;
    EXPECT_EQ (lit, 0);
}

TEST (OrvixPlot, GainReductionIsDrawnOnlyBelowTheZeroDbRow)
{
    OrvixProcessor processor;
    processor.shownPlots = OrvixPanel::gainReductionView;
    setPlain (processor, "threshold", 10.0f);
    setPlain (processor, "ratio", 20.0f);
    setPlain (processor, "attack", 0.01f);
    AudioFeeder audio (processor, 48000.0, 512, -6.0f);
    EditorWindow window (processor);
    auto* editor = dynamic_cast<OrvixEditor*> (window.getEditor());
    ASSERT_NE (editor, nullptr);
    auto& comp = editor->getOrvixPanel()->getPlotPanel()->getDisplay();
    const auto plot = editor->getLocalArea (&comp, comp.getPlotArea());
    const int zeroRow = editor->getLocalPoint (&comp, juce::Point<float> (0.0f, comp.getZeroDbY())).getY() > 0
                            ? juce::roundToInt (editor->getLocalPoint (&comp, juce::Point<float> (0.0f, comp.getZeroDbY())).getY())
                            : 0;
    // The newest samples, left of the control panel's frame.
    const int columns[] = { plot.getX() + 20, plot.getX() + 40, plot.getX() + 60 };

    auto redRows = [&] (const juce::Image& frame, int top, int bottom) {
        int count = 0;
        for (const int x : columns)
            for (int y = top; y < bottom; ++y)
                count += isRed (frame.getPixelAt (x, y)) ? 1 : 0;
        return count;
    };

    // No reduction: nothing red at all.
    ASSERT_TRUE (audio.waitForBlocks (20));
    EXPECT_GT (processor.getGainReduction(), -0.01);
    auto frame = GLTestHarness::captureFrame (*editor->getRenderManager());
    ASSERT_TRUE (frame.isValid());
    EXPECT_EQ (redRows (frame, plot.getY(), plot.getBottom()), 0);

    // A steady reduction of several dB: red below the row, none above 3 px under it.
    setPlain (processor, "threshold", -24.0f);
    ASSERT_TRUE (pumpUntil ([&] { return processor.getGainReduction() < -6.0; }, 5000));
    const auto reductionDb = processor.getGainReduction();
    const bool shown = pumpUntil ([&] {
        frame = GLTestHarness::captureFrame (*editor->getRenderManager());
        return frame.isValid() && redRows (frame, zeroRow + 3, plot.getBottom()) >= 3;
    },
                                  5000);
    EXPECT_TRUE (shown) << "reduction " << reductionDb << " dB";
    EXPECT_EQ (redRows (frame, plot.getY(), zeroRow + 3), 0);
    GLTestHarness::saveIfFailed (frame, "plot-gain-reduction");
}

TEST (OrvixPlot, TheCurveIsTheCompressorsOnceItTakesAChangeMadeOnAnotherThread)
{
    // A host's thread that is neither the message thread nor the audio thread changes the threshold. The
    // plot read the curve at its next frame, before the compressor had the change (it takes it at its next
    // block, or at the dispatch tick while none runs), and kept that old curve until the next change.
    EditorTest t;
    ASSERT_NE (t.panel, nullptr);
    auto* plot = t.panel->getPlotPanel();
    auto& comp = plot->getDisplay();
    setPlain (t.processor, "knee", 0.0f);
    setPlain (t.processor, "ratio", 4.0f);

    std::vector<float> inputDb, outputDb;
    for (int i = 0; i < 120; ++i)
        inputDb.push_back (12.0f - 0.85f * (float) i);
    inputDb.push_back (-113.0f);
    // The drawn curve is the compressor's within 0.5 dB at each of its points.
    auto drawnIsTheCompressors = [&] {
        (void) comp.createComponentSnapshot (comp.getLocalBounds()); // paints: rebuilds a dropped curve
        const auto scale = plot->getLevelScale();
        if (! scale.has_value())
            return false;
        t.processor.getTransferCurve (inputDb, outputDb);
        size_t i = 0;
        for (juce::Path::Iterator it (plot->getTransferCurve()); it.next(); ++i)
            if (i >= outputDb.size() || std::abs (it.y1 - scale->rowOf (outputDb[i])) > 0.5f * scale->pxPerDb)
                return false;
        return i == outputDb.size();
    };

    for (const float threshold : { -40.0f, -10.0f, -40.0f, -10.0f, -40.0f, -10.0f })
    {
        SCOPED_TRACE (threshold);
        std::thread ([&] { setPlain (t.processor, "threshold", threshold); }).join();
        // The frames right after the change, as a shown editor paints them.
        for (int frame = 0; frame < 10; ++frame)
        {
            pumpFor (5);
            (void) comp.createComponentSnapshot (comp.getLocalBounds());
        }
        EXPECT_TRUE (pumpUntil (drawnIsTheCompressors, 2000));
    }
}

TEST (OrvixPlot, AutomationOnAnotherThreadWhileTheEditorPaintsAndRenders)
{
    OrvixProcessor processor;
    AudioFeeder audio (processor);
    EditorWindow window (processor);
    auto* editor = dynamic_cast<OrvixEditor*> (window.getEditor());
    ASSERT_NE (editor, nullptr);
    auto* panel = editor->getOrvixPanel();

    // The automation thread writes a few values per turn of the message loop, as a host's automation does;
    // the OpenGL thread renders throughout.
    std::atomic<int> turn { 0 };
    std::atomic<bool> stop { false };
    std::thread automation ([&] {
        int done = 0;
        for (int i = 0; ! stop.load(); ++i)
        {
            while (turn.load() == done && ! stop.load())
                std::this_thread::yield();
            done = turn.load();
            setPlain (processor, "threshold", (float) (-60 + (i * 7) % 70));
            setPlain (processor, "ratio", 1.0f + (float) (i % 19));
            if (i % 10 == 0)
                setPlain (processor, "easy_power", (i / 10) % 2 == 0 ? 1.0f : 0.0f); // moves the knee strip: a slower turn
        }
        setPlain (processor, "easy_power", 0.0f);
    });
    for (int i = 0; i < 60; ++i)
    {
        ++turn;
        panel->repaint();
        pumpFor (5);
    }
    stop = true;
    automation.join();

    EXPECT_TRUE (pumpUntil ([&] { return panel->getKneePanel()->isVisible(); }));
    EXPECT_TRUE (audio.waitForBlocks (2));
    // The close's own watchdog (a hang, not a pace): under the thread sanitizer on two busy cores the drawing
    // pass it waits for may start seconds late.
    EXPECT_TRUE (window.close());
}
