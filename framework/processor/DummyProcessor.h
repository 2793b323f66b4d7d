/*
 * Gives juce::AudioProcessor's virtual methods empty or neutral answers, so that an object can own
 * parameters without handling audio, MIDI, programs or state.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace cmn
{
/** A processor that does nothing; it only owns parameters that must stay hidden from the host. */
class DummyProcessor : public juce::AudioProcessor
{
public:
    DummyProcessor() = default;

    const juce::String getName() const override { return {}; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // The buffer is left as it came in: audio sent through here is neither changed nor cleared.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // One program and not zero, so that the index 0 from getCurrentProgram() is a valid one.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // Nothing is written or read back, so the values of parameters owned here do not travel with a
    // state saved through this object; their owner has to store them by other means.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DummyProcessor)
};
} // namespace cmn
