#pragma once

#include "Padding.h"
#include "ViewStyle.h"

#include <eq/engine/BandixController.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace bdx
{
/** The strip of frequency labels under the equaliser chart, each centred under its grid line. Opaque;
    takes no mouse clicks. */
class FreqScalePanel : public juce::Component,
                       public juce::AsyncUpdater,
                       public Padding<float>
{
public:
    FreqScalePanel (BandixController<float>& controller, ViewStyle& style, const juce::StringArray& labels);
    ~FreqScalePanel() override;

    void paint (juce::Graphics& g) override;
    void handleAsyncUpdate() override;

private:
    BandixController<float>& controller;
    ViewStyle& style;
    juce::StringArray labels;
    juce::Range<double> frequencyRangeHz;
    juce::Array<float> labelPositions;
    juce::Array<float> intermediatePositions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FreqScalePanel)
};
} // namespace bdx
