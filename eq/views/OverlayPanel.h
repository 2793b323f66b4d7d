#pragma once

#include "BandDraggersPanel.h"
#include "Padding.h"
#include "ViewStyle.h"

#include <eq/engine/BandixController.h>
#include <framework/editor/ControlAttachments.h>
#include <framework/editor/ParameterWatch.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace bdx
{
class BandPopup;

/** The top layer of the equaliser chart, where the user works on the bands: holds the band handles
    and the pop-up editor of the band under the mouse, selects a band for the mouse wheel, draws a
    lasso around handles and moves the lassoed bands along with the selected one, and adds a band on
    a double-click.

    Changes of the bands' "used", the display range, the selection and the highlight, on whatever
    thread they happen, only mark the overlay's parameter watch; at the next frame tick the overlay
    applies them on the message thread. The selected band's frequency, gain and Q are followed by a
    plain listener: a user's edit of them moves the lassoed bands along within the same gesture, on the
    message thread; from any other thread the listener only stores the value. */
class OverlayPanel : public juce::Component,
                     public juce::AudioProcessorValueTreeState::Listener,
                     public juce::ChangeListener,
                     public juce::LassoSource<unsigned long long>,
                     public Padding<float>
{
public:
    OverlayPanel (BandixController<float>& controller, ViewStyle& style);
    ~OverlayPanel() override;

    /** The selected band's frequency, gain and Q. [any thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Whether a change waits for the frame tick. [any thread] */
    bool isUpdatePending() const noexcept { return watch.isPending(); }

    /** While paused (nobody sees the editor) it does not look for the band under the mouse.
        [message thread] */
    void setPaused (bool shouldPause);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void resized() override;

    void findLassoItemsInArea (juce::Array<unsigned long long>& items, const juce::Rectangle<int>& area) override;
    juce::SelectedItemSet<unsigned long long>& getLassoSelection() override { return lassoSelection; }
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** Writes "highlighted_band_idx" when the band (-1 for none) differs from the last one written. */
    void setHighlightedBand (int band);
    /** Highlights the band whose handle is nearest to the mouse, within a tenth of the width. [message thread] */
    void checkMousePosition();
    /** Rebinds the wheel when the selected band's knob was switched on. [message thread] */
    void onHandleStateChanged();

    BandixController<float>& getController() const noexcept { return controller; }
    ViewStyle& getStyle() const noexcept { return style; }
    BandDraggersPanel* getHandleLayer (std::uint64_t band) const noexcept
    {
        return band < handleLayers.size() ? handleLayers[(size_t) band].get() : nullptr;
    }
    /** The pop-up editor while one is open, else null. */
    BandPopup* getPopup() const noexcept { return popup.get(); }
    /** The selected band as "selected_band_idx" has it; above 2 selects no band. */
    std::uint64_t getSelectedBand() const noexcept { return selectedBand.load(); }
    float getRangeDb() const noexcept { return rangeDb.load(); }
    bool isMarked (std::uint64_t band) const noexcept { return band < marked.size() && marked[(size_t) band].load(); }

private:
    /** Follows whether a change gesture is open on one parameter of the selected band. */
    struct GestureWatch : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { isOpen.store (starting); }

        juce::AudioProcessorParameter* parameter = nullptr;
        std::atomic<bool> isOpen { false };
    };

    class CheckMousePosTimer : public juce::Timer
    {
    public:
        explicit CheckMousePosTimer (OverlayPanel& o)
            : overlay (o) {}
        void timerCallback() override { overlay.checkMousePosition(); }

    private:
        OverlayPanel& overlay;
    };

    static constexpr std::uint64_t numBands = 3;

    void watchSelectedBand (std::uint64_t band);
    void bindWheelToSelectedBand();
    void unbindWheel();
    void moveMarkedBands (const juce::String& name, double oldValue, double newValue);
    void deletePopup();
    /** [message thread] Applies what the frame tick reports. */
    void applyChanges (cmn::ParameterWatch::Changes changes);
    juce::Point<float> getKnobCentre (std::uint64_t band) const;

    BandixController<float>& controller;
    ViewStyle& style;

    // Ids made once: parameter callbacks on the audio thread compare them without building strings.
    std::array<std::array<juce::String, 3>, numBands> followedParamIds;

    std::array<std::unique_ptr<BandDraggersPanel>, numBands> handleLayers;
    juce::Slider wheelSlider;
    juce::CriticalSection wheelLock;
    std::unique_ptr<cmn::SliderParameterAttachment> wheelBinding;
    std::atomic<float> rangeDb { 0.0f };
    std::atomic<std::uint64_t> selectedBand { 0 };
    std::atomic<int> highlightedBand { -1 };
    std::array<std::atomic<bool>, numBands> used {};
    juce::LassoComponent<unsigned long long> lasso;
    juce::SelectedItemSet<unsigned long long> lassoSelection;
    std::array<std::atomic<double>, 3> cachedValues {}; // frequency, gain, Q of the watched band
    std::array<std::atomic<bool>, numBands> marked {};
    int lastHoverWritten = -1;

    // The band whose frequency, gain and Q are watched, -1 for none, and the gestures on them. [message thread]
    std::atomic<int> watchedBand { -1 };
    std::array<GestureWatch, 3> gestureWatches;

    static constexpr int hoverCheckIntervalMs = 100;
    std::unique_ptr<CheckMousePosTimer> hoverTimer;
    std::unique_ptr<BandPopup> popup; // a child while it exists

    // Last: it stops listening before anything its callback touches goes.
    cmn::ParameterWatch watch { [this] (cmn::ParameterWatch::Changes changes) { applyChanges (changes); } };
    std::array<int, numBands> usedBits { -1, -1, -1 };
    int maximumDbBit = -1, selectedBit = -1, highlightedBit = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayPanel)
};
} // namespace bdx
