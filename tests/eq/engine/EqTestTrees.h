#pragma once

#include <eq/engine/EqParameters.h>
#include <tests/support/NullProcessor.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvix::test
{
/** A do-nothing processor that owns the equaliser's two parameter trees, as the product does: "params" with
    the 21 band parameters (with an undo manager) and "otherState" with the 12 engine-wide ones. */
class EqTestTrees : public NullProcessor
{
public:
    EqTestTrees()
        : params (*this, &undoManager, "params", makeBandLayout()),
          otherState (*this, nullptr, "otherState", makeGlobalLayout())
    {
    }

    /** Sets a parameter of either tree to a value in its own units. */
    static void set (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
    {
        auto* p = tree.getParameter (id);
        jassert (p != nullptr);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    static float get (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
    {
        return tree.getRawParameterValue (id)->load();
    }

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState params;
    juce::AudioProcessorValueTreeState otherState;

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout makeBandLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        for (int band = 0; band < 3; ++band)
        {
            layout.add (bdx::makeBandUsedParameter (band));
            layout.add (bdx::makeBandPoweredParameter (band));
            layout.add (bdx::makeBandTypeParameter (band, true));
            layout.add (bdx::makeBandSlopeParameter (band, true));
            layout.add (bdx::makeBandFreqParameter (band));
            layout.add (bdx::makeBandGainParameter (band, true));
            layout.add (bdx::makeBandQParameter (band, true));
        }
        return layout;
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeGlobalLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        auto globals = bdx::createGlobalParameters();
        while (! globals.isEmpty())
            layout.add (std::unique_ptr<juce::RangedAudioParameter> (globals.removeAndReturn (0)));
        return layout;
    }
};
} // namespace orvix::test
