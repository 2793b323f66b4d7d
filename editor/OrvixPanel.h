#pragma once

#include <framework/editor/ParameterWatch.h>
#include <framework/editor/PluginPanel.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class AdvParamsPanel;
class OrvixDisplaySources;
class SideChainPanel;

/** The compressor editor's main panel: the compressor plot at the top, the knee strip under it and the
    side-chain panel at the bottom; applies the plot views the user chose. */
class OrvixPanel : public cmn::PluginPanel
{
public:
    /** The views of the plot, as bits of a mask. */
    enum PlotFlags
    {
        inputView = 1,
        outputView = 2,
        gainReductionView = 4,
        kneeView = 8,
        allViews = 15
    };

    static constexpr int kneeStripHeight = 36;

    class PlotPanel;

    explicit OrvixPanel (cmn::PluginEditor& editor);
    ~OrvixPanel() override;

    /** The plot's set-up result; true without a plot. */
    bool initialise() override;

    /** Shows the views of the mask (within the allowed ones), shows the knee strip while its view is on and
        easy mode is off, enables the frame's "Knee" toggle while easy mode is off, and keeps the mask in the
        processor. [message thread] */
    void setShownViews (int mask);

    void resized() override;
    void paint (juce::Graphics&) override {}

    PlotPanel* getPlotPanel() const noexcept { return plotPanel.get(); }
    /** Null unless the editor is the compressor's own. */
    AdvParamsPanel* getKneePanel() const noexcept { return kneePanel.get(); }
    /** Null unless the editor is the compressor's own. */
    SideChainPanel* getSideChainPanel() const noexcept { return sideChainPanel.get(); }
    int getAllowedViews() const noexcept { return allowedViews; }

private:
    /** Applies the plot's current views again. [message thread] */
    void reapplyShownViews();

    // The editor's: it outlives the panel.
    OrvixDisplaySources& sources;
    std::unique_ptr<PlotPanel> plotPanel;
    int allowedViews = allViews;
    std::unique_ptr<SideChainPanel> sideChainPanel;
    /** 20 font heights of the side-chain panel's style. */
    int sideChainMinimumHeight = 0;
    std::unique_ptr<AdvParamsPanel> kneePanel;

    // "easy_power" changes, on whatever thread, re-apply the views at the next frame tick. Last: it stops
    // listening before the panels go.
    cmn::ParameterWatch watch { [this] (cmn::ParameterWatch::Changes) { reapplyShownViews(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvixPanel)
};
