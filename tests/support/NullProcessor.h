/*
 * Fills in the overrides of juce::AudioProcessor with the least that lets an object exist: audio
 * and MIDI buffers are left as they came, there is no editor, and state is neither written nor
 * read.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvix::test
{
/** A processor that does nothing, for tests that only need an owner of parameters or trees. */
class NullProcessor : public juce::AudioProcessor
{
public:
    NullProcessor() = default;

    const juce::String getName() const override { return "NullProcessor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    // Has to agree with hasEditor(): a caller that asks for an editor anyway gets null.
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    // One unnamed program at index 0, as JUCE asks processors without programs to report 1 rather
    // than 0.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    // Leaves the block untouched, so parameter values held by a test's own objects are not saved
    // through here.
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NullProcessor)
};
} // namespace orvix::test
