#pragma once

#include "PathButton.h"

#include <framework/editor/ControlAttachments.h>
#include <framework/editor/ParameterWatch.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace bdx
{
class Dragger;
class OverlayPanel;

/** The small panel that floats beside the handle of the band under the mouse: a power button, the
    band's frequency and, as the band's options allow, gain and Q fields and type and slope lists, each
    bound to the band's parameter. Places itself above or below the handle and follows it. Created and
    owned by the overlay while its band is highlighted. */
class BandPopup : public juce::Component,
                  public juce::ComponentListener
{
public:
    class PopupLookAndFeel;
    class PopupEditor;
    class FreqEditor;
    class GainEditor;
    class QEditor;
    class PopupComboBox;

    /** PNG resource of the frame's alpha: a rectangle whose edges fade out. */
    static constexpr int frameImageId = 64040;

    BandPopup (OverlayPanel& overlay, std::uint64_t band);
    ~BandPopup() override;

    /** Whether a change of the band's type waits for the frame tick. [any thread] */
    bool isUpdatePending() const noexcept { return watch.isPending(); }

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    /** Lays the controls out and places the pop-up above or below the component c (the handle's knob),
        inside the overlay. */
    void reposition (juce::Component& c);

    OverlayPanel& getOverlay() const noexcept { return overlay; }
    std::uint64_t getBand() const noexcept { return band; }
    Dragger& getHandle() const noexcept { return *handle; }
    juce::AudioProcessorValueTreeState& getParams() const;
    PopupLookAndFeel& getPopupLookAndFeel() const noexcept { return *popupLookAndFeel; }

    PathButton* getPowerButton() const noexcept { return powerButton.get(); }
    PopupEditor* getFreqEditor() const noexcept;
    PopupEditor* getGainEditor() const noexcept;
    PopupEditor* getQEditor() const noexcept;
    juce::ComboBox* getTypeBox() const noexcept;
    juce::ComboBox* getSlopeBox() const noexcept;
    int getBorderX() const noexcept { return borderX; }
    int getBorderY() const noexcept { return borderY; }

    /** The power icon in JUCE's serialised path format. */
    static juce::MemoryBlock makePowerIconData();

private:
    void layoutContent();

    OverlayPanel& overlay;
    std::uint64_t band;
    Dragger* handle;
    std::atomic<int> filterType { 9 };
    std::atomic<float> widthFactor { 0.0f };
    std::atomic<float> heightFactor { 0.0f };
    std::unique_ptr<PathButton> powerButton;
    juce::OwnedArray<cmn::ButtonAttachment> buttonAttachments;
    std::unique_ptr<FreqEditor> freqEditor;
    std::unique_ptr<QEditor> qEditor;
    std::unique_ptr<GainEditor> gainEditor;
    std::unique_ptr<PopupComboBox> typeBox;
    std::unique_ptr<PopupComboBox> slopeBox;
    juce::OwnedArray<cmn::ComboBoxAttachment> comboAttachments;
    std::unique_ptr<PopupLookAndFeel> popupLookAndFeel;
    juce::Image frameImage;
    int borderX = 0;
    int borderY = 0;

    // Last: it stops listening before anything its callback touches goes.
    cmn::ParameterWatch watch { [this] (cmn::ParameterWatch::Changes) { applyTypeChange(); } };
    int typeBit = -1;
    /** [message thread] Follows a change of the band's type: slope choices and placement. */
    void applyTypeChange();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandPopup)
};
} // namespace bdx
