#pragma once

#include "Padding.h"
#include "ViewStyle.h"

#include <eq/engine/BandixController.h>
#include <framework/editor/ParameterWatch.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>

namespace bdx
{
/** One band of the equaliser chart: its response curve, a translucent area under the curve while the
    band is selected or highlighted, and a marker at its frequency. Shown only while the band is used;
    drawn at a quarter of full opacity while it is switched off. Takes no mouse clicks.

    Parameter changes, on whatever thread they happen (host automation arrives on the audio thread),
    only mark the layer's parameter watch; the frame tick applies them on the message thread, at most
    once a frame. The band's response is computed from the filter once per change of its coefficients:
    by the display's curve worker when the layer is part of a display, else by the layer at the tick. */
class BandPanel : public juce::Component,
                  public Padding<float>
{
public:
    /** Takes from the controller what it draws from: the band's parameters, the selection and the band's
        filter stage for the views. */
    BandPanel (std::uint64_t bandIndex, BandixController<float>& controller, ViewStyle& style);
    ~BandPanel() override;

    /** Display range in dB; the curves are rebuilt at the next frame tick. [any thread] */
    void setRangeDb (float newRangeDb);
    float getRangeDb() const noexcept { return rangeDb.load(); }

    /** [message thread] From now on another thread computes the band's response and calls
        responseReady; the layer only builds its paths from it. */
    void useResponsesComputedElsewhere();
    /** [any thread] The band's response was recomputed: the curves are rebuilt at the next frame tick. */
    void responseReady() noexcept;

    /** [any thread] The curves are rebuilt at the next frame tick (after a change of the insets). */
    void invalidateCurves() noexcept { watch.mark (curvesBit); }

    /** Whether a change waits for the frame tick. [any thread] */
    bool isUpdatePending() const noexcept { return watch.isPending(); }

    void resized() override;
    void paint (juce::Graphics& g) override;

    bool isSelected() const noexcept { return selected.load(); }
    bool isHighlighted() const noexcept { return highlighted.load(); }
    bool isSwitchedOn() const noexcept { return switchedOn.load(); }

private:
    /** [message thread] Applies what the frame tick reports. */
    void applyChanges (cmn::ParameterWatch::Changes changes);
    /** Rebuilds both paths from the band's last computed response. [message thread] */
    void updatePaths();
    /** Closes the area path under the curve while the band is selected or highlighted. [message thread] */
    void closeArea();
    /** Where paint draws the curve, the area and the marker, at the widest stroke. [message thread] */
    juce::Rectangle<int> getPaintedArea();
    /** The marker: from the curve at the band's frequency to where the band's handle stands. */
    juce::Line<float> getMarker() const;
    std::uint64_t bandIndex;
    BandFilter& stage;
    ViewStyle& style;
    std::atomic<float> rangeDb { 30.0f };
    std::atomic<bool> selected { false };
    std::atomic<bool> switchedOn { false };
    std::atomic<bool> highlighted { false };
    std::atomic<bool> used { false };
    juce::Path linePath;
    juce::Path areaPath;
    juce::CriticalSection lineLock;
    juce::CriticalSection areaLock;
    bool computedElsewhere = false;
    juce::Rectangle<int> lastPaintedArea; // what the last repaint asked for [message thread]

    // Last: it stops listening before anything its callback touches goes.
    cmn::ParameterWatch watch { [this] (cmn::ParameterWatch::Changes changes) { applyChanges (changes); } };
    int usedBit = -1, poweredBit = -1, selectedBit = -1, highlightedBit = -1;
    cmn::ParameterWatch::Changes coefficientBits = 0;
    int responseBit = -1, curvesBit = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandPanel)
};
} // namespace bdx
