#pragma once

#include "ControlAttachments.h"
#include "ParamControlBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
/** A two-state image-strip switch bound to a parameter: frame 0 off, frame 1 on. */
class ParamSwitch : public ParamControlBase
{
public:
    ParamSwitch (PluginProcessor* owner, juce::RangedAudioParameter& parameter, ControlImageStrip* skin);
    ~ParamSwitch() override;

    void resized() override;
    void paint (juce::Graphics&) override {}
    /** Also shows the tip over the button, which covers the switch. */
    void setTooltip (const juce::String& newTooltip) override;

    juce::ToggleButton& getButton() noexcept { return button; }
    const juce::String& getParameterId() const noexcept { return parameterId; }

    /** The clickable face: paints the skin frame for its toggle state. */
    class SwitchButton : public juce::ToggleButton
    {
    public:
        explicit SwitchButton (ParamSwitch& owner);
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        ParamSwitch& owner;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchButton)
    };

private:
    SwitchButton button { *this };
    juce::String parameterId;
    juce::String parameterName;
    std::unique_ptr<cmn::ButtonAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamSwitch)
};
} // namespace cmn
