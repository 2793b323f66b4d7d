#pragma once

#include "ControlAttachments.h"
#include "LevelFader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace cmn
{
class PluginEditor;

/** The strip at the bottom of every editor: input and output level faders, bypass, and one product slider. */
class PluginStatusBar : public juce::Component
{
public:
    /** A toggle drawn as a caption and a two-frame switch picture (off above, on below). */
    class StatusBarSwitch : public juce::ToggleButton
    {
    public:
        explicit StatusBarSwitch (const juce::String& caption);
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        juce::Image switchImage;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBarSwitch)
    };

    class BypassSwitch : public StatusBarSwitch
    {
    public:
        BypassSwitch()
            : StatusBarSwitch ("Bypass:") {}
    };

    /** A captioned horizontal slider with a picture thumb over a bevelled groove. */
    class StatusBarSlider : public juce::Component
    {
    public:
        class SliderImpl : public juce::Slider
        {
        public:
            explicit SliderImpl (StatusBarSlider& owner);
            void paint (juce::Graphics& g) override;

            juce::Image thumbImage;

        private:
            StatusBarSlider& owner;
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderImpl)
        };

        StatusBarSlider (PluginStatusBar& statusBar, const juce::String& caption);

        void paint (juce::Graphics& g) override;
        void resized() override;
        int getCaptionWidth() const;

        juce::Slider& getSlider() noexcept { return *sliderImpl; }
        juce::Colour captionColour;

    private:
        PluginStatusBar& statusBar;
        std::unique_ptr<SliderImpl> sliderImpl;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusBarSlider)
    };

    explicit PluginStatusBar (PluginEditor& editor);
    ~PluginStatusBar() override;

    /** Makes the product slider, replacing any earlier one; the caller binds it to a parameter. */
    StatusBarSlider* createSlider (const juce::String& caption);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Called at the end of every layout with what no framework child took. */
    std::function<void (PluginStatusBar&, juce::Rectangle<int>&)> layoutHook;

    HorzLevelFader* getInputFader() const noexcept { return inputFader.get(); }
    HorzLevelFader* getOutputFader() const noexcept { return outputFader.get(); }
    BypassSwitch* getBypassSwitch() const noexcept { return bypassSwitch.get(); }
    StatusBarSlider* getSlider() const noexcept { return slider.get(); }
    /** The bars' background: the bar colour brightened by 0.1. */
    juce::Colour getBarBackgroundColour() const noexcept { return barBackground; }

private:
    PluginEditor& editor;
    juce::Colour barBackground;
    std::unique_ptr<HorzLevelFader> inputFader;
    std::unique_ptr<HorzLevelFader> outputFader;
    std::unique_ptr<BypassSwitch> bypassSwitch;
    std::unique_ptr<StatusBarSlider> slider;
    juce::OwnedArray<cmn::SliderAttachment> levelAttachments;
    std::unique_ptr<cmn::ButtonAttachment> bypassAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginStatusBar)
};
} // namespace cmn
