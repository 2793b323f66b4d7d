#include "ChartTestSupport.h"
#include "support/GLTestHarness.h"

#include <eq/views/BandixPanel.h>

#include <gtest/gtest.h>

using namespace orvix::test;

namespace
{
/** A window with a render manager, as the plug-in editor has. */
struct GpuEditor : juce::Component
{
    GpuEditor()
    {
        setSize (600, 260);
        addToDesktop (0);
        setVisible (true);
        manager = std::make_unique<juce::Render3DManager> (*this);
    }

    ~GpuEditor() override
    {
        panel = nullptr; // it unregisters while the manager exists
        manager = nullptr;
    }

    std::unique_ptr<juce::Render3DManager> manager;
    std::unique_ptr<bdx::BandixPanel> panel;
};
} // namespace

TEST (BandixPanelGpu, AnalyserLayerIsDrawnThroughTheRenderManager)
{
    ChartFixture f;
    GpuEditor editor;
    editor.panel = std::make_unique<bdx::BandixPanel> (editor.manager.get(), *f.controller, f.style);
    editor.addAndMakeVisible (*editor.panel);
    editor.panel->setBounds (editor.getLocalBounds());

    auto* analyser = editor.panel->getAnalyserLayer();
    ASSERT_NE (analyser, nullptr);
    EXPECT_GE (editor.manager->indexOfComponent (editor.panel.get()), 0);
    EXPECT_EQ (analyser->getBounds(), juce::Rectangle<int> (0, 0, 600, 260 - 21));
    EXPECT_TRUE (f.controller->processor->spectrumAnalyser.enabled.load());

    // Each frame takes up a spectrum that reports new data.
    auto& out = f.controller->processor->spectrumAnalyser.out;
    for (int frame = 0; frame < 3; ++frame)
    {
        out.hasNewData = true;
        EXPECT_TRUE (GLTestHarness::waitUntil ([&] { return ! out.hasNewData.load(); }));
    }

    // Deleted while frames run: it unregisters first, then its analysers stop.
    const auto* panelAddress = editor.panel.get();
    editor.panel = nullptr;
    EXPECT_EQ (editor.manager->indexOfComponent (panelAddress), -1);
    EXPECT_FALSE (f.controller->processor->spectrumAnalyser.enabled.load());
}

TEST (BandixPanelGpu, WithoutARenderManagerThereIsNoAnalyserLayer)
{
    ChartFixture f;
    bdx::BandixPanel panel (nullptr, *f.controller, f.style);
    panel.setBounds (0, 0, 600, 200);
    EXPECT_EQ (panel.getAnalyserLayer(), nullptr);
    EXPECT_FALSE (f.controller->processor->spectrumAnalyser.enabled.load());

    // The background covers the whole chart.
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (5, 5), f.style.getColourScheme().getBackgroundColour());
}

TEST (BandixPanelGpu, AnalysersAndTheCurveWorkerPauseWhileTheWindowIsHiddenAndResumeWhenShown)
{
    ChartFixture f;
    f.setPeak (0, 1000.0f, 6.0f);
    GpuEditor editor;
    editor.panel = std::make_unique<bdx::BandixPanel> (editor.manager.get(), *f.controller, f.style);
    editor.addAndMakeVisible (*editor.panel);
    editor.panel->setBounds (editor.getLocalBounds());
    auto& processor = *f.controller->processor;
    auto& out = processor.spectrumAnalyser.out;
    out.hasNewData = true;
    ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return ! out.hasNewData.load(); }));
    EXPECT_FALSE (processor.spectrumAnalyser.paused.load());

    // A host hides its plug-in window: nothing is fed to the analysers and no spectrum is taken.
    editor.getPeer()->setVisible (false);
    ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return processor.spectrumAnalyser.paused.load(); }));
    EXPECT_TRUE (processor.conflictAnalyser.paused.load());
    EXPECT_TRUE (processor.spectrumAnalyser.enabled.load()) << "paused, not stopped: the channels keep their state";
    out.hasNewData = true;
    // Nor is a band's response computed: its change waits until the window shows again.
    auto& stage = processor.bands[0].staticStage;
    ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return ! stage.hasResponseChanged(); }));
    f.setBand (0, "freq", 2000.0f);
    GLTestHarness::waitUntil ([] { return false; }, 300);
    EXPECT_TRUE (out.hasNewData.load());
    EXPECT_TRUE (stage.hasResponseChanged());

    editor.getPeer()->setVisible (true);
    EXPECT_TRUE (GLTestHarness::waitUntil ([&] { return ! out.hasNewData.load(); }));
    EXPECT_TRUE (GLTestHarness::waitUntil ([&] { return ! stage.hasResponseChanged(); }));
    EXPECT_FALSE (processor.spectrumAnalyser.paused.load());
    EXPECT_FALSE (processor.conflictAnalyser.paused.load());
}

// The chart's grid, scale, band and summed curves are software components: painted once into the picture the
// frames blend over the analyser, and painted again only when their inputs change, never for a new spectrum.
TEST (BandixPanelGpu, StaticLayersArePaintedAgainOnlyAfterAChangeOfTheirInputs)
{
    ChartFixture f;
    f.setPeak (0, 1000.0f, 6.0f);
    GpuEditor editor;
    editor.panel = std::make_unique<bdx::BandixPanel> (editor.manager.get(), *f.controller, f.style);
    editor.addAndMakeVisible (*editor.panel);
    editor.panel->setBounds (editor.getLocalBounds());
    auto& manager = *editor.manager;
    const auto chartPixels = (juce::int64) editor.panel->getGridLayer()->getWidth() * editor.panel->getGridLayer()->getHeight();

    // Until the summing worker's first curve and everything else has been painted.
    const auto settle = [&] {
        for (juce::int64 last = -1, turns = 0; last != manager.getNumSoftwarePixelsPainted() && turns < 30; ++turns)
        {
            last = manager.getNumSoftwarePixelsPainted();
            GLTestHarness::waitUntil ([] { return false; }, 150);
        }
        return manager.getNumSoftwarePixelsPainted();
    };
    ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return manager.getNumFramesDrawn() > 0; }));
    const auto painted = settle();
    ASSERT_GE (painted, chartPixels);

    auto& out = f.controller->processor->spectrumAnalyser.out;
    const auto frames = manager.getNumFramesDrawn();
    for (int spectrum = 0; spectrum < 8; ++spectrum)
    {
        out.hasNewData = true;
        ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return ! out.hasNewData.load(); }));
        GLTestHarness::waitUntil ([&] { return manager.getNumFramesDrawn() > frames + spectrum; }, 500);
    }
    EXPECT_GE (manager.getNumFramesDrawn(), frames + 8) << "each spectrum is drawn";
    EXPECT_EQ (manager.getNumSoftwarePixelsPainted(), painted) << "the static layers are not";

    // A new display range: the grid and the band and summed curves are painted again.
    f.setGlobal ("maximum_db", 0.0f);
    EXPECT_TRUE (GLTestHarness::waitUntil ([&] { return manager.getNumSoftwarePixelsPainted() >= painted + chartPixels; }));
    const auto afterRange = settle();

    // A new size: all of it.
    editor.panel->setBounds (0, 0, 500, 260);
    EXPECT_TRUE (GLTestHarness::waitUntil ([&] { return manager.getNumSoftwarePixelsPainted() >= afterRange + 500 * 260; }));
}
