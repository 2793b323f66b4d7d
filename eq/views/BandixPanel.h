#pragma once

#include "BandPanel.h"
#include "FftAnalyzerPanel.h"
#include "FreqScalePanel.h"
#include "GridPanel.h"
#include "OverlayPanel.h"
#include "Padding.h"
#include "ResponcesPanel.h"
#include "ViewStyle.h"

#include <eq/engine/BandixController.h>
#include <framework/editor/ParameterWatch.h>
#include <framework/editor/Render3DManager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace bdx
{
/** The equaliser's frequency-response chart. The panel paints only its background; its layers, child
    components stacked bottom to top, draw the analyser spectra (on the GPU), the frequency scale, the
    grid, each band's curve and the summed curves. */
class BandixPanel : public juce::Component,
                    public juce::Renderer3D,
                    public Padding<float>
{
public:
    /** With a render manager the panel registers with it and draws the analyser layer on the GPU;
        without one (null) it has no analyser layer. style must outlive the panel. */
    BandixPanel (juce::Render3DManager* renderManager, BandixController<float>& controller, ViewStyle& style);
    /** Unregisters from the render manager (waiting for the OpenGL thread to leave) before any layer goes. */
    ~BandixPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void glContextCreated() override {}
    /** Draws the analyser layer's spectra and conflict marks. [OpenGL thread] */
    void glRender() override;
    /** The analyser's chart: its background is cleared opaque in every frame. */
    juce::Rectangle<float> getOpaqueGLArea() const override;
    /** Where new spectra change the chart (the rows from the highest spectrum down), or all of it after a
        repaint or a new layout. */
    juce::Rectangle<float> getGLChangedArea() override;
    void glContextClosing() override { areaFill.release(); }
    /** Asks for a frame when an analyser shown has new spectra or conflict values. */
    void checkForNews() override;
    /** Pauses the analysers while the chart is not showing. */
    void showingChanged (bool isShowing) override;

    /** Takes up a "maximum_db" choice as the display range of the grid, band and summed layers.
        [message thread, at the frame tick after the parameter changed] */
    void applyMaximumDb (float choice);

    /** Level range of the analyser spectra in dB, top and bottom. */
    float getAnalyserTopDb() const noexcept { return analyserTopDb; }
    float getAnalyserBottomDb() const noexcept { return analyserBottomDb; }

    /** Height of the frequency-scale strip at the bottom for a panel of the given height. */
    static int getScaleHeight (int panelHeight, float fontHeight) noexcept;

    FftAnalyzerPanel* getAnalyserLayer() const noexcept { return analyserLayer.get(); }
    FreqScalePanel* getFreqScaleLayer() const noexcept { return freqScaleLayer.get(); }
    GridPanel* getGridLayer() const noexcept { return gridLayer.get(); }
    BandPanel* getBandLayer (int band) const noexcept { return bandLayers[(size_t) band].get(); }
    ResponcesPanel* getSummedLayer() const noexcept { return summedLayer.get(); }
    OverlayPanel* getOverlay() const noexcept { return overlay.get(); }

private:
    BandixController<float>& controller;
    ViewStyle& style;
    float analyserTopDb = 0.0f;
    float analyserBottomDb = -72.0f;
    std::unique_ptr<FftAnalyzerPanel> analyserLayer;
    cmn::GLAreaFill areaFill; // the analyser's background and areas, in one pass each [OpenGL thread]
    std::unique_ptr<FreqScalePanel> freqScaleLayer;
    std::unique_ptr<GridPanel> gridLayer;
    std::array<std::unique_ptr<BandPanel>, 3> bandLayers;
    std::unique_ptr<ResponcesPanel> summedLayer;
    std::unique_ptr<OverlayPanel> overlay;
    std::atomic<bool> wholeChartWanted { true }; // a repaint or a new layout since the last frame

    // Last: it stops listening before the layers go.
    cmn::ParameterWatch watch { [this] (cmn::ParameterWatch::Changes) { applyMaximumDb (watch.getValue (maximumDbBit)); } };
    int maximumDbBit = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandixPanel)
};
} // namespace bdx
