#pragma once

#include "Padding.h"
#include "ViewStyle.h"

#include <eq/engine/BandixController.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace bdx
{
/** The equaliser chart's grid: a vertical line at every labelled and unlabelled frequency step and a
    horizontal line at each fixed fraction of the curve area's height. Takes no mouse clicks. */
class GridPanel : public juce::Component,
                  public juce::AsyncUpdater,
                  public Padding<float>
{
public:
    /** levelFractions: where the horizontal lines go, 0 top .. 1 bottom of the curve area. */
    GridPanel (BandixController<float>& controller, ViewStyle& style, const juce::Array<float>& levelFractions,
               const juce::StringArray& labels);
    ~GridPanel() override;

    /** Display range in dB. The lines stay at their fractions; the grid is only repainted. [any thread] */
    void setRangeDb (float newRangeDb);
    float getRangeDb() const noexcept { return rangeDb.load(); }

    void paint (juce::Graphics& g) override;
    void handleAsyncUpdate() override;

private:
    BandixController<float>& controller;
    ViewStyle& style;
    juce::Array<float> levelFractions;
    juce::StringArray labels;
    std::atomic<float> rangeDb { 30.0f };
    juce::Range<double> frequencyRangeHz;
    juce::Array<float> labelPositions;
    juce::Array<float> intermediatePositions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridPanel)
};
} // namespace bdx
