#pragma once

#include <eq/engine/EqParameters.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvix::test
{
/** A do-nothing processor that owns the equaliser's two parameter trees, as the product does: "params" with
    the 21 band parameters (with an undo manager) and "otherState" with the 12 engine-wide ones. */
class EqTestTrees : public juce::AudioProcessor
{
public:
    EqTestTrees()
        : params (*this, &undoManager, "params", makeBandLayout()),
          otherState (*this, nullptr, "otherState", makeGlobalLayout())
    {
    }

    const juce::String getName() const override { return "EqTestTrees"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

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
