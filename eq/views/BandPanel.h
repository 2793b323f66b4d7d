#pragma once

#include "FlaggedAsyncUpdater.h"
#include "Padding.h"
#include "ViewStyle.h"

#include <eq/engine/BandixController.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>

namespace bdx
{
/** One band of the equaliser chart: its response curve, a translucent area under the curve while the
    band is selected or highlighted, and a marker at its frequency. Shown only while the band is used;
    drawn at a quarter of full opacity while it is switched off. Takes no mouse clicks.

    Parameter callbacks may come on any thread (host automation arrives on the audio thread): they only
    store flags and trigger the asynchronous update, which applies them on the message thread. */
class BandPanel : public juce::Component,
                  public juce::AudioProcessorValueTreeState::Listener,
                  public FlaggedAsyncUpdater,
                  public Padding<float>
{
public:
    BandPanel (std::uint64_t bandIndex, BandixController<float>& controller, ViewStyle& style);
    ~BandPanel() override;

    /** Display range in dB; rebuilds the curves asynchronously. [any thread] */
    void setRangeDb (float newRangeDb);
    float getRangeDb() const noexcept { return rangeDb.load(); }

    /** [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    /** [message thread] Applies visibility and opacity, rebuilds the curves and repaints. */
    void handleAsyncUpdate() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    bool isSelected() const noexcept { return selected.load(); }
    bool isHighlighted() const noexcept { return highlighted.load(); }
    bool isSwitchedOn() const noexcept { return switchedOn.load(); }

private:
    /** Refreshes the band's display response and rebuilds both paths from it. [message thread] */
    void updatePaths();
    BandFilter& getStage() const noexcept;

    juce::StringArray getBandParameterIds() const;
    static juce::StringArray getGlobalParameterIds();

    std::uint64_t bandIndex;
    BandixController<float>& controller;
    ViewStyle& style;
    // Made once, so that the parameter callback only compares.
    const juce::String usedId;
    const juce::String poweredId;
    std::atomic<float> rangeDb { 30.0f };
    std::atomic<bool> selected { false };
    std::atomic<bool> switchedOn { false };
    std::atomic<bool> highlighted { false };
    std::atomic<bool> used { false };
    juce::Path linePath;
    juce::Path areaPath;
    juce::CriticalSection lineLock;
    juce::CriticalSection areaLock;
    bool isSuspended = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandPanel)
};
} // namespace bdx
