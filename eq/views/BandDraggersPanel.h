#pragma once

#include "Dragger.h"
#include "DraggerParameterAttach.h"
#include "Padding.h"
#include "ViewStyle.h"

#include <eq/engine/BandixController.h>
#include <framework/editor/ParameterWatch.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace bdx
{
/** One band's handle on the equaliser chart: dragged sideways for the band's frequency and up and
    down for its gain (frequency only for the pass and notch types). Binds the handle to the band's
    parameters and lays it out for the band's type; shown while the band is used.

    Parameter changes, on whatever thread they happen (host automation arrives on the audio thread),
    only mark the layer's parameter watch; at the next frame tick the layer rebinds, lays out and shows
    the handle on the message thread. */
class BandDraggersPanel : public juce::Component,
                          public Padding<float>
{
public:
    BandDraggersPanel (std::uint64_t bandIndex, BandixController<float>& controller, ViewStyle& style);
    ~BandDraggersPanel() override;

    /** Display range in dB of the handle's vertical travel; the handle is rebound to it on the message
        thread. [any thread] */
    void setRangeDb (float newRangeDb);
    float getRangeDb() const noexcept { return rangeDb.load(); }

    /** Binds the handle to the band's parameters for the band's current type and the display range.
        [message thread] */
    void bindHandle();
    /** Places the handle's travel for the band's current type, on its curve (a tilt shelf's at half its
        gain). [message thread] */
    void layoutHandle();

    /** [message thread] Sets the routing letter where the tree has no routing parameter. */
    void setRouting (int newRouting);

    /** Whether a change waits for the frame tick. [any thread] */
    bool isUpdatePending() const noexcept { return watch.isPending(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Do to the handle what pressing, dragging and releasing its knob do. */
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    Dragger& getHandle() noexcept { return handle; }
    DraggerParameterAttach* getBinding() const noexcept { return binding.get(); }

private:
    juce::Colour getBandColour() const;
    /** [message thread] Applies what the frame tick reports. */
    void applyChanges (cmn::ParameterWatch::Changes changes);
    /** The share of the band's gain the level of its handle shows, for the given type. */
    float getGainShare (int bandType) const noexcept;

    std::uint64_t bandIndex;
    BandixController<float>& controller;
    BandFilter& stage; // the band's filter stage for the views, taken from the controller once
    ViewStyle& style;
    std::atomic<float> rangeDb { 30.0f };
    Dragger handle;
    std::unique_ptr<DraggerParameterAttach> binding;
    std::atomic<int> type { 0 };
    std::atomic<int> routing { 0 };
    std::atomic<bool> used { false };
    std::atomic<bool> powered { true };
    juce::CriticalSection bindingLock;
    juce::NormalisableRange<float> frequencyRange;

    // What the handle is bound and laid out for, so that an update rebinds only on a change. [message thread]
    int boundType = -1;
    float boundRangeDb = 0.0f;
    float boundShare = -1.0f;
    std::atomic<bool> rebindRequested { false };
    std::atomic<bool> relayoutRequested { false };

    // Last: it stops listening before anything its callback touches goes.
    cmn::ParameterWatch watch { [this] (cmn::ParameterWatch::Changes changes) { applyChanges (changes); } };
    int usedBit = -1, poweredBit = -1, typeBit = -1, routingBit = -1, freqBit = -1, gainBit = -1, updateBit = -1;
    cmn::ParameterWatch::Changes curveBits = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandDraggersPanel)
};
} // namespace bdx
