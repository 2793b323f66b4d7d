#pragma once

#include <eq/views/LinearSlider.h>
#include <eq/views/ViewStyle.h>
#include <framework/editor/ControlAttachments.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace cmn
{
class PluginEditor;
}

/** The knee strip under the compressor plot: a "Knee:" caption and the Depth, Slope and Range sliders. */
class AdvParamsPanel : public juce::Component
{
public:
    static constexpr int maxCaptionWidth = 100;
    static constexpr int sliderWidth = 140;
    static constexpr int sliderGap = 20;

    /** The sliders are attached to the knee parameters of the editor's display source. */
    explicit AdvParamsPanel (cmn::PluginEditor& editor);
    ~AdvParamsPanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    bdx::LinearSlider& getDepthSlider() noexcept { return *depthSlider; }
    bdx::LinearSlider& getSlopeSlider() noexcept { return *slopeSlider; }
    bdx::LinearSlider& getRangeSlider() noexcept { return *rangeSlider; }
    const bdx::ViewStyle& getStyle() const noexcept { return style; }

private:
    int captionWidth = 60;
    bdx::ViewStyle style { 18.0f };
    std::unique_ptr<bdx::LinearSlider> depthSlider, slopeSlider, rangeSlider;
    juce::OwnedArray<cmn::SliderAttachment> attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AdvParamsPanel)
};
