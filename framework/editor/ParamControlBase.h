#pragma once

#include "ControlImageStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
class PluginProcessor;

/** Base of the image-strip controls bound to the owner's parameter tree "params": the owner, the skin (owned,
    may be null) and the frame index that a static indicator shows. */
class ParamControlBase : public juce::Component, public juce::SettableTooltipClient
{
public:
    ParamControlBase (PluginProcessor* owner, ControlImageStrip* skin);
    ~ParamControlBase() override;

    /** The frame at the frame index, or a plain blue fill without a skin image or index. */
    void paint (juce::Graphics& g) override;
    void resized() override {}

    PluginProcessor* getOwner() const noexcept { return owner; }
    ControlImageStrip* getSkin() const noexcept { return skin.get(); }
    int getFrameIndex() const noexcept { return frameIndex; }

protected:
    PluginProcessor* owner;
    std::unique_ptr<ControlImageStrip> skin;
    int frameIndex = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamControlBase)
};
} // namespace cmn
