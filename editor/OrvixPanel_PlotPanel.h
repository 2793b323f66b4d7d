#pragma once

#include "DisplayReaders.h"
#include "OrvixPanel.h"

#include <framework/editor/LevelMeterTimeline.h>
#include <framework/editor/ParameterWatch.h>
#include <framework/editor/SpectrumPanel.h>

#include <atomic>
#include <memory>
#include <vector>

/** The compressor plot: the analyser display's input and output level histories, with the gain-reduction
    history, the threshold line and, in the knee view, the full-mode compressor's static transfer curve. */
class OrvixPanel::PlotPanel : public cmn::SpectrumPanel
{
public:
    static constexpr juce::uint32 inputColour = 0xff3e82a6;
    static constexpr juce::uint32 outputColour = 0xffffcc02;
    static constexpr juce::uint32 gainReductionColour = 0xfff75555;
    static constexpr juce::uint32 kneeColour = 0xff008080;
    static constexpr juce::uint32 thresholdColour = 0x66ffffff;
    static constexpr juce::uint32 zeroDbLineColour = 0x1affffff;
    static constexpr juce::uint32 kneeGridColour = 0x1ac0c0c0;
    static constexpr juce::uint32 transferCurveColour = 0x80008080;
    /** The gain-reduction history is drawn only this far below the 0 dB row. */
    static constexpr float gainReductionGap = 3.0f;

    /** The threshold and mode, the gain-reduction history and the knee view's curve come from the editor's
        display source. */
    PlotPanel (cmn::PluginEditor& editor, int plotFlags);
    ~PlotPanel() override;

    /** Sets the level histories' colours. */
    bool initialise() override;

    /** Stores the mask and shows the level histories of its Input and Output bits. [message thread] */
    virtual void setShownViews (int mask);
    int getViewMask() const noexcept { return viewMask.load(); }

    /** "-24 dB", "+5 dB", "0 dB": the shortest decimal form of the level. */
    static juce::String formatThreshold (float thresholdDb);

    /** The cached transfer curve in the display's coordinates; empty until a paint rebuilds it. */
    const juce::Path& getTransferCurve() const noexcept { return transferCurve; }
    cmn::LevelMeterTimeline* getGainReductionHistory() const noexcept { return grTimeline.get(); }

    /** Where the display draws a level: its row (y) and, in the knee view, its column (x), both in the
        display's coordinates; nullopt without a dB grid. */
    struct LevelScale
    {
        juce::Rectangle<int> area;
        float zeroOffset; // the 0 dB row below the area's top
        float pxPerDb;

        float rowOf (float levelDb) const noexcept { return (float) area.getY() + zeroOffset - pxPerDb * levelDb; }
        float columnOf (float levelDb) const noexcept { return (float) area.getX() + zeroOffset - pxPerDb * levelDb; }
    };
    std::optional<LevelScale> getLevelScale() const;

private:
    PlotPanel (cmn::PluginEditor& editor, int plotFlags, OrvixDisplaySources& sources);

    /** [message thread] Takes up the watched parameters' changes: drops the cached curve and repaints. */
    void applyChanges (cmn::ParameterWatch::Changes changes);

    void paintOverlay (juce::Graphics& g, const juce::Rectangle<int>& area);
    void rebuildTransferCurve (const juce::Rectangle<int>& area);
    /** [OpenGL thread] */
    void renderGainReduction (cmn::SpectrumComp& comp, juce::NanoVGGraphicsContext& context, const juce::Rectangle<int>& area);

    static const char* const watchedIds[];

    TransferCurveReader& transferCurveReader;
    std::atomic<bool> fullMode { true };
    std::atomic<float> threshold { -144.0f };
    juce::Path transferCurve;
    juce::Rectangle<int> curveArea;
    std::atomic<int> viewMask { 0 };
    std::unique_ptr<cmn::LevelMeterTimeline> grTimeline;
    std::vector<float> curveInputDb;
    std::vector<float> curveOutputDb;

    // Last: it stops listening before anything its callback touches goes.
    cmn::ParameterWatch watch { [this] (cmn::ParameterWatch::Changes changes) { applyChanges (changes); } };
    int thresholdBit = -1, easyPowerBit = -1;
    // After a change, the frames that look again until the compressor has it (applyChanges).
    int catchUpBit = -1;
    bool catchingUp = false;
    std::uint32_t curveTakeCount = 0; // the compressor's take count when the cached curve was read

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlotPanel)
};
