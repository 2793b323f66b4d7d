#pragma once

#include "DisplayReaders.h"
#include "DisplaySourceHost.h"
#include "MeterEditor.h"

#include <eq/views/BandixPanel.h>
#include <eq/views/LinearSlider.h>
#include <eq/views/LinearSliderLabel.h>
#include <eq/views/PathButton.h>
#include <eq/views/RegularCombobox.h>
#include <eq/views/SwitchButton.h>
#include <eq/views/ViewStyle.h>
#include <framework/editor/ControlAttachments.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace cmn
{
class PluginEditor;
}

/** The bottom of the main panel: the side-chain controls, the side-chain level before the equaliser, the
    equaliser display, the level after it and the gain reduction. A click above a meter switches numeric
    read-outs on or off. */
class SideChainPanel : public juce::Component,
                       private juce::Timer
{
public:
    static constexpr int readoutIntervalMs = 250;

    /** The side-chain controls: input, level, audition, processing mode and channel link. */
    class ControlsPanel : public juce::Component
    {
    public:
        explicit ControlsPanel (SideChainPanel& owner);
        ~ControlsPanel() override;

        void resized() override;
        void paint (juce::Graphics& g) override;

        int getMargin() const noexcept { return margin; }
        /** Null in the standalone program, where only the main signal can feed the side chain. */
        bdx::SwitchButton* getInputSwitch() const noexcept { return inputSwitch.get(); }
        bdx::LinearSlider& getLevelSlider() noexcept { return levelSlider; }
        bdx::LinearSliderLabel& getLevelLabel() noexcept { return levelLabel; }
        bdx::LinearSlider& getLinkSlider() noexcept { return linkSlider; }
        bdx::LinearSliderLabel& getLinkLabel() noexcept { return linkLabel; }
        bdx::PathButton& getAuditionButton() noexcept { return auditionButton; }
        bdx::RegularCombobox& getProcessingCombo() noexcept { return processingCombo; }
        bdx::LinearSliderLabel& getProcessingLabel() noexcept { return processingLabel; }

    private:
        int margin = 0;
        SideChainPanel& owner;
        bdx::ViewStyle& style;
        std::unique_ptr<bdx::SwitchButton> inputSwitch;
        bdx::LinearSlider levelSlider;
        bdx::LinearSliderLabel levelLabel;
        bdx::LinearSlider linkSlider;
        bdx::LinearSliderLabel linkLabel;
        bdx::PathButton auditionButton;
        bdx::RegularCombobox processingCombo;
        bdx::LinearSliderLabel processingLabel;
        juce::OwnedArray<cmn::ButtonAttachment> buttonAttachments;
        juce::OwnedArray<cmn::SliderAttachment> sliderAttachments;
        juce::OwnedArray<cmn::ComboBoxAttachment> comboAttachments;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlsPanel)
    };

    /** One meter with its read-out strip above it. */
    struct MeterSlot
    {
        std::unique_ptr<mtr::MeterEditor> meter;
        juce::Rectangle<int> textArea;
        juce::String text;
    };

    enum SlotIndex
    {
        preEqSlot,
        postEqSlot,
        grSlot
    };

    /** The meters and the equaliser come from the editor's display source and draw through its render
        manager; the processing menu opens in the editor. */
    explicit SideChainPanel (cmn::PluginEditor& editor);
    ~SideChainPanel() override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    bdx::ViewStyle& getStyle() noexcept { return style; }
    /** Null when the processor has no side-chain equaliser. */
    bdx::BandixPanel* getEqPanel() const noexcept { return eqPanel.get(); }
    ControlsPanel& getControlsPanel() noexcept { return *controlsPanel; }
    const MeterSlot& getSlot (SlotIndex index) const noexcept { return slots[(size_t) index]; }
    bool areReadoutsOn() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override;

    explicit SideChainPanel (const DisplaySourceHost::ViewServices& services);

    juce::Component* menuParent;
    juce::AudioProcessorValueTreeState& params;
    bdx::ViewStyle style { 18.0f };
    std::unique_ptr<bdx::BandixPanel> eqPanel;
    std::unique_ptr<ControlsPanel> controlsPanel;
    std::array<MeterSlot, 3> slots;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SideChainPanel)
};
