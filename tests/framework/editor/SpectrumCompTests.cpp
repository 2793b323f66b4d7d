#include "support/EditorFixture.h"
#include "support/GLTestHarness.h"
#include "support/TestPluginEditor.h"

#include <framework/editor/LevelMeterTimeline.h>
#include <framework/editor/SpectrumPanel.h>

#include <gtest/gtest.h>
#include <nanovg.h>

#include <atomic>
#include <cmath>

using namespace orvix::test;

namespace
{
/** The test product with the given analyser flags, prepared, its editor's main panel an analyser panel. */
struct DisplayTest
{
    explicit DisplayTest (int flags, bool prepare = true)
    {
        processor.analyserFlags = flags;
        processor.editorOptions.controlPanelSize = {};
        processor.beforeInitialise = [] (TestPluginEditor& e) {
            e.mainPanelFactory = [] (cmn::PluginEditor& editor) { return std::make_unique<cmn::SpectrumPanel> (editor); };
        };
        if (prepare)
            processor.prepareToPlay (48000.0, 512);
    }

    cmn::SpectrumPanel& panelOf (juce::AudioProcessorEditor* editor)
    {
        return dynamic_cast<cmn::SpectrumPanel&> (*dynamic_cast<TestPluginEditor&> (*editor).getMainPanel());
    }

    ShellTestProcessor processor;
};

/** A level history at fixed data: the level of sample i, one sample every 8 ms of a clock of its own, until the
    oldest sample has left the area. */
juce::Path fixedHistory (juce::Rectangle<int> area, std::function<float (int)> levelOfSample)
{
    double nowMs = 1000.0;
    int sample = 0;
    cmn::LevelMeterTimeline history ([&] { return levelOfSample (sample); }, [&] { return nowMs; });
    history.setArea (area, { cmn::SpectrumComp::minDb, cmn::SpectrumComp::maxDb });
    juce::Path path;
    for (; sample < 2 + (int) (area.getWidth() / 2); ++sample, nowMs += 8.0)
        path = history.getPath();
    return path;
}
} // namespace

TEST (SpectrumComp, ChoosesCurvesAndGridsFromTheAnalyserFlags)
{
    struct Case
    {
        int flags;
        bool prepared;
        bool inputLevel, outputLevel, inputSpectrum, outputSpectrum, dbGrid, frequencyGrid;
        juce::Rectangle<int> displayInPanel; // panel 500 x 300
    };
    const Case cases[] = {
        { 35, true, true, true, false, false, true, false, { 24, 0, 476, 300 } },
        { 7, true, false, false, true, true, true, true, { 24, 0, 476, 280 } }, // spectra only
        { 0x15, true, true, false, true, false, true, true, { 24, 0, 476, 280 } },
        { 35, false, true, true, false, false, true, false, { 24, 0, 476, 300 } }, // the editor makes the analysers
        { 0, true, false, false, false, false, false, false, { 0, 0, 500, 300 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flags);
        DisplayTest t (c.flags, c.prepared);
        std::unique_ptr<juce::AudioProcessorEditor> editor (t.processor.createEditorIfNeeded());
        auto& panel = t.panelOf (editor.get());
        auto& display = panel.getDisplay();
        EXPECT_EQ (display.showInputLevel.load(), c.inputLevel);
        EXPECT_EQ (display.showOutputLevel.load(), c.outputLevel);
        EXPECT_EQ (display.getInputLevelHistory() != nullptr, c.inputLevel);
        EXPECT_EQ (display.getOutputLevelHistory() != nullptr, c.outputLevel);
        EXPECT_EQ (display.showInputSpectrum, c.inputSpectrum);
        EXPECT_EQ (display.showOutputSpectrum, c.outputSpectrum);
        EXPECT_EQ (display.showDbGrid, c.dbGrid);
        EXPECT_EQ (display.showFrequencyGrid, c.frequencyGrid);
        EXPECT_TRUE (display.isOpaque());

        panel.setSize (500, 300);
        EXPECT_EQ (display.getBounds(), c.displayInPanel);
        t.processor.editorBeingDeleted (editor.get());
    }
}

TEST (SpectrumComp, GridLinesLieWhereTheHistoriesDrawTheirLevels)
{
    DisplayTest t (35);
    std::unique_ptr<juce::AudioProcessorEditor> editor (t.processor.createEditorIfNeeded());
    auto& display = t.panelOf (editor.get()).getDisplay();
    display.setSize (406, 306);
    ASSERT_EQ (display.getPlotArea(), juce::Rectangle<int> (3, 3, 400, 300));

    // A 300-px plot: a line every 12 dB from +12 down to -96, each labelled.
    auto lines = display.getDbGridLines();
    std::sort (lines.begin(), lines.end(), [] (auto& a, auto& b) { return a.level > b.level; });
    ASSERT_EQ (lines.size(), 10);
    for (int i = 0; i < lines.size(); ++i)
    {
        const double level = 12.0 - 12.0 * i;
        SCOPED_TRACE (level);
        EXPECT_DOUBLE_EQ (lines[i].level, level);
        EXPECT_EQ (lines[i].label, (level > 0 ? "+" : "") + juce::String ((int) level));

        // The level history of the same area draws this level on the line's row.
        float levelDb = (float) level;
        double now = 1000.0;
        cmn::LevelMeterTimeline history ([&] { return levelDb; }, [&] { return now; });
        history.setCornerRadius (0.0f);
        history.setArea (display.getPlotArea(), { cmn::SpectrumComp::minDb, cmn::SpectrumComp::maxDb });
        history.getPath();
        now += 5.0;
        EXPECT_NEAR (history.getPath().getBounds().getY(), lines[i].y, 0.5f);
    }
    EXPECT_FLOAT_EQ (display.getZeroDbY(), 3.0f + 300.0f * 12.0f / 108.0f);

    // Without spectra no frequency lines are drawn, but their places follow ln(f / 20) / ln(1000).
    for (const auto& line : display.getFrequencyGridLines())
    {
        if (line.depth == 0)
        {
            EXPECT_NEAR (line.x, 3.0f + 400.0f * std::log (line.frequency / 20.0f) / std::log (1000.0f), 1.0e-3f);
        }
    }

    display.setSize (6, 50);
    EXPECT_TRUE (display.getPlotArea().isEmpty());
    t.processor.editorBeingDeleted (editor.get());
}

TEST (SpectrumComp, ShowsASteadyInputLevelOnItsRowInTheInputColour)
{
    DisplayTest t (35);
    AudioFeeder audio (t.processor, 48000.0, 512, -12.0f);
    EditorWindow window (t.processor);
    ASSERT_NE (window.getEditor(), nullptr);
    auto& panel = t.panelOf (window.getEditor());
    auto& display = panel.getDisplay();
    display.showOutputLevel = false; // only the input's curve on the rows under test
    ASSERT_TRUE (pumpUntil ([&] { return t.processor.getAnalyserLevel (true) > -12.1f; }, 20000));

    const auto plot = display.getPlotArea() + display.getPosition() + panel.getPosition();
    const int row = plot.getY() + juce::roundToInt (plot.getHeight() * 24.0 / 108.0);
    const juce::Colour input (0xff3e82a6);
    const int columns[] = { plot.getX() + 10, plot.getX() + 30, plot.getX() + 50 }; // the newest samples

    auto lineIn = [&] (const juce::Image& image, int x) {
        for (int y = row - 1; y <= row + 1; ++y)
            if (orvix::test::GLTestHarness::isNear (image.getPixelAt (x, y), input, 40))
                return true;
        return false;
    };

    // Frames reach the display at the machine's pace: read the window until the steady level shows.
    juce::Image image;
    const bool shown = pumpUntil ([&] {
        image = window.readBack();
        return image.isValid() && std::all_of (std::begin (columns), std::end (columns), [&] (int x) { return lineIn (image, x); });
    },
                                  20000);
    ASSERT_TRUE (image.isValid());
    for (const int x : columns)
    {
        SCOPED_TRACE (x);
        juce::String column;
        for (int y = row - 6; y <= row + 6; ++y)
            column << y << ":" << image.getPixelAt (x, y).toDisplayString (true) << " ";
        EXPECT_TRUE (shown && lineIn (image, x)) << column;
        // Far above the line is the plain background: no spectrum and no frequency grid in between.
        const auto above = image.getPixelAt (x, row - 60);
        EXPECT_LT (above.getBlue(), 80) << above.toDisplayString (true);
    }
}

TEST (SpectrumComp, AClearedHookNeverRunsAndReprepareWhileDrawingIsSafe)
{
    DisplayTest t (0x37); // spectra and levels, both analysers, worker threads running
    EditorWindow window (t.processor);
    ASSERT_NE (window.getEditor(), nullptr);
    auto& display = t.panelOf (window.getEditor()).getDisplay();

    std::atomic<bool> stop { false };
    std::thread host ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        while (! stop)
        {
            t.processor.prepareToPlay (48000.0, 512);
            for (int i = 0; i < 3; ++i)
            {
                buffer.clear();
                buffer.setSample (0, i, 0.5f);
                const juce::ScopedLock lock (t.processor.getCallbackLock());
                t.processor.processBlock (buffer, midi);
            }
        }
    });

    std::atomic<int> calls { 0 }, callsAfterClear { 0 };
    std::atomic<bool> cleared { false };
    // Frames come only with news: wait until the audio's news has drawn a frame through the hook.
    display.setOnGLRender ([&] (cmn::SpectrumComp&, juce::NanoVGGraphicsContext&, const juce::Rectangle<int>&) { ++calls; });
    EXPECT_TRUE (orvix::test::GLTestHarness::waitUntil ([&] { return calls.load() > 0; }));
    for (int round = 0; round < 40; ++round)
    {
        cleared = false;
        display.setOnGLRender ([&] (cmn::SpectrumComp&, juce::NanoVGGraphicsContext&, const juce::Rectangle<int>&) {
            ++calls;
            if (cleared)
                ++callsAfterClear;
        });
        pumpFor (10);
        display.setOnGLRender (nullptr);
        cleared = true;
        pumpFor (5);
    }
    stop = true;
    host.join();

    EXPECT_GT (calls.load(), 0);
    EXPECT_EQ (callsAfterClear.load(), 0);
    // The close's own watchdog (a hang, not a pace): under the thread sanitizer on two busy cores the drawing
    // pass it waits for may start seconds late.
    EXPECT_TRUE (window.close());
}

TEST (SpectrumComp, DrawsCurvesStrokedOverFillsTowardsTheirEdge)
{
    DisplayTest t (35);
    std::unique_ptr<juce::AudioProcessorEditor> editor (t.processor.createEditorIfNeeded());
    auto& display = t.panelOf (editor.get()).getDisplay();
    display.setSize (206, 106); // plot (3, 3, 200, 100), 0 dB at y 14.1

    orvix::test::GLTestHarness gl;
    ASSERT_TRUE (gl.isReady());
    juce::Path curve;
    curve.startNewSubPath (3.0f, 53.0f);
    curve.lineTo (203.0f, 53.0f);

    auto draw = [&] (int flags) {
        return gl.render (206, 106, [&] (juce::NanoVGGraphicsContext& g) {
            const auto& style = display.inputSpectrumStyle;
            display.drawPathGL (g.getNVGContext(), curve, style.strokeColour, style.fillColour, flags, style.strokeWidth, 0.0f);
        });
    };

    // The default spectrum style: 2 px of blue over a fill fading from alpha 0x80 to nothing at the plot bottom.
    const auto faded = draw (display.inputSpectrumStyle.fillFlags);
    ASSERT_TRUE (faded.isValid());
    orvix::test::GLTestHarness::saveIfFailed (faded, "spectrum-fill");
    const juce::Colour blue (0xff3e82a6);
    EXPECT_TRUE (orvix::test::GLTestHarness::isNear (faded.getPixelAt (100, 53), blue, 8));
    EXPECT_TRUE (orvix::test::GLTestHarness::isNear (faded.getPixelAt (100, 30), juce::Colours::black, 2)); // above the curve
    const auto justBelow = faded.getPixelAt (100, 57);
    const auto halfWay = faded.getPixelAt (100, 78);
    const auto atBottom = faded.getPixelAt (100, 101);
    EXPECT_NEAR (justBelow.getBlue(), 0xa6 / 2, 12);
    EXPECT_NEAR (halfWay.getBlue(), 0xa6 / 4, 10);
    EXPECT_LT (atBottom.getBlue(), 8);

    // Towards the 0 dB line: filled between the curve and that line only.
    const auto towardsZero = draw (cmn::SpectrumComp::CurveStyle::fillTowardsZeroDb);
    orvix::test::GLTestHarness::saveIfFailed (towardsZero, "spectrum-zero-db");
    EXPECT_GT (towardsZero.getPixelAt (100, 35).getBlue(), 40);
    EXPECT_LT (towardsZero.getPixelAt (100, 10).getBlue(), 8);
    EXPECT_LT (towardsZero.getPixelAt (100, 80).getBlue(), 8);

    t.processor.editorBeingDeleted (editor.get());
}

TEST (SpectrumComp, KeepsItsPictureOfLevelAndReductionHistories)
{
    DisplayTest t (35);
    t.processor.beforeInitialise = [] (TestPluginEditor& e) {
        e.mainPanelFactory = [] (cmn::PluginEditor& editor) {
            // The live histories give way to fixed ones, drawn through the GPU hook the way the plot draws them.
            auto panel = std::make_unique<cmn::SpectrumPanel> (editor);
            auto& display = panel->getDisplay();
            display.showInputLevel = false;
            display.showOutputLevel = false;
            display.overlayOn = true;
            return panel;
        };
    };
    EditorWindow window (t.processor);
    ASSERT_NE (window.getEditor(), nullptr);
    auto& display = t.panelOf (window.getEditor()).getDisplay();
    const auto plot = display.getPlotArea();
    ASSERT_FALSE (plot.isEmpty());

    const auto input = fixedHistory (plot, [] (int i) { return -30.0f + 18.0f * std::sin (0.07f * (float) i); });
    const auto output = fixedHistory (plot, [] (int i) { return -40.0f + 16.0f * std::sin (0.05f * (float) i + 1.0f); });
    const auto reduction = fixedHistory (plot, [] (int i) { return -(9.0f + 7.0f * std::sin (0.11f * (float) i)); });

    std::atomic<int> frames { 0 };
    display.setOnGLRender ([&] (cmn::SpectrumComp& comp, juce::NanoVGGraphicsContext& g, const juce::Rectangle<int>& area) {
        auto* nvg = g.getNVGContext();
        comp.drawPathGL (nvg, input, juce::Colour (0xff3e82a6), juce::Colour (0x403e82a6), 10, 0.75f, 0.0f);
        comp.drawPathGL (nvg, output, juce::Colour (0xbfffcc02), juce::Colour (0x40ffcc02), 10, 0.75f, 0.0f);
        const auto clipTop = comp.getZeroDbY() + 3.0f;
        nvgSave (nvg);
        nvgIntersectScissor (nvg, (float) area.getX(), clipTop, (float) area.getWidth(), (float) area.getBottom() - clipTop);
        comp.drawPathGL (nvg, reduction, juce::Colour (0xfff75555), juce::Colour (0x40f75555), 0x18, 0.75f, 0.0f);
        nvgRestore (nvg);
        ++frames;
    });
    // The hook draws this test's paths: it goes before they do, also when an assertion ends the test early.
    const juce::ScopeGuard clearHook { [&] { display.setOnGLRender (nullptr); } };

    auto& manager = *dynamic_cast<cmn::PluginEditor&> (*window.getEditor()).getRenderManager();
    ASSERT_TRUE (pumpUntil ([&] { return frames.load() > 0; }, 20000)); // a watchdog: frames come at the machine's pace
    const auto frame = GLTestHarness::captureFrame (manager);
    ASSERT_TRUE (frame.isValid());

    const auto where = window.getEditor()->getLocalArea (&display, display.getLocalBounds());
    EXPECT_TRUE (GLTestHarness::matchesReference (frame.getClippedImage (where).createCopy(), "framework/editor/reference/level-histories.png"));
}

TEST (SpectrumComp, StaticLayersArePaintedOnlyWhenTheyChange)
{
    // The grid and what a product paints through the paint hook are kept in the editor's cached software
    // layer, which every GPU frame composites as it stands: frames alone paint nothing again.
    DisplayTest t (35);
    EditorWindow window (t.processor);
    ASSERT_NE (window.getEditor(), nullptr);
    auto& display = t.panelOf (window.getEditor()).getDisplay();
    std::atomic<int> paints { 0 };
    display.setOnPaint ([&] (cmn::SpectrumComp&, juce::Graphics&, const juce::Rectangle<int>&) { ++paints; });
    auto& manager = *dynamic_cast<cmn::PluginEditor&> (*window.getEditor()).getRenderManager();

    display.repaint();
    ASSERT_TRUE (pumpUntil ([&] { return paints.load() > 0; }, 20000));
    ASSERT_TRUE (GLTestHarness::captureFrame (manager).isValid());
    const auto settled = paints.load();
    for (int frame = 0; frame < 5; ++frame)
        ASSERT_TRUE (GLTestHarness::captureFrame (manager).isValid());
    EXPECT_EQ (paints.load(), settled);

    display.setSize (display.getWidth() - 10, display.getHeight()); // a new size: painted again
    EXPECT_TRUE (pumpUntil ([&] { return paints.load() > settled; }, 20000));
    display.setOnPaint (nullptr);
}
