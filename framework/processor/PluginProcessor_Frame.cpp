// cmn::PluginProcessor: the block frame. processBlock takes the pending parameter changes, clears the
// output channels without input and hands the block on in pieces of at most the prepared size; a piece
// runs through input gain, dry copy, the product's processing, soft bypass, output gain, meters and
// analysers.
//
// Threads: the audio thread only. Nothing here allocates; the locks taken are the dispatch lock (held for
// the whole block), frameworkLock around the pre-process hook, and analyserLock by try-lock.

#include "PluginProcessor.h"

namespace cmn
{
void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    hostBypassed = true;
    processBlock (buffer, midi);
}

// [audio thread]
void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    // Held for the whole block. The message thread only tries it, and leaves a change to the blocks while one
    // runs; this thread waits at most for the few stores of a change that thread is putting into the DSP
    // right now. A change thus reaches the DSP at the start of a block, never part-way through one, and the
    // same automation renders the same output whenever the message thread runs.
    const juce::SpinLock::ScopedLockType blockLock (dspDispatchLock);
    takePendingParameters();

    const int numSamples = buffer.getNumSamples();
    for (int channel = getTotalNumInputChannels(); channel < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Unprepared (nothing to work in) or empty: the block passes unchanged rather than allocate here.
    if (pieceCapacity > 0 && numSamples > 0 && buffer.getNumChannels() > 0)
    {
        if (numSamples <= pieceCapacity)
        {
            processPiece (buffer, midi);
        }
        else
        {
            for (int start = 0; start < numSamples; start += pieceCapacity)
            {
                const int length = juce::jmin (pieceCapacity, numSamples - start);
                blockPiece.setDataToReferTo (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
                processPiece (blockPiece, start == 0 ? midi : emptyMidi);
            }
        }
    }

    hostBypassed = false;
}

// [audio thread] The framework's frame around the product's processAudio.
void PluginProcessor::processPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = juce::jmin (buffer.getNumChannels(), dryCapacityChannels);

    runPreProcessHook (buffer);
    applyInputGain (buffer, numSamples);
    keepDryCopy (buffer, getTotalNumInputChannels(), numChannels, numSamples);

    if (updateBypassTarget() && ! hostBypassed)
        processAudio (buffer, midi);
    else
        processBypassedAudio (buffer, midi);

    crossfadeWithDry (buffer, numChannels, numSamples, false);
    finishPiece (buffer, numSamples);
}

void PluginProcessor::runPreProcessHook (juce::AudioBuffer<float>& buffer)
{
    const juce::ScopedLock lock (frameworkLock);
    if (preProcessHook)
        preProcessHook (buffer);
}

void PluginProcessor::applyInputGain (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    if (inLevelSmoother != nullptr)
        inLevelSmoother->syncTarget().applyGain (buffer, numSamples);
}

const float* PluginProcessor::takeInputGains (int numSamples, float& constantGain) noexcept
{
    constantGain = 1.0f;
    if (inLevelSmoother == nullptr)
        return nullptr;

    auto& inLevel = inLevelSmoother->syncTarget();
    if (! inLevel.isSmoothing())
    {
        constantGain = inLevel.getTargetValue();
        return nullptr;
    }

    jassert (numSamples <= inputGains.getNumSamples());
    auto* gains = inputGains.getWritePointer (0);
    for (int i = 0; i < numSamples; ++i)
        gains[i] = inLevel.getNextValue();
    return gains;
}

void PluginProcessor::keepDryCopy (const juce::AudioBuffer<float>& source, int numSourceChannels, int numChannels, int numSamples) noexcept
{
    dryBuffer.setSize (numChannels, numSamples, false, false, true);
    const int numCopied = juce::jlimit (0, numChannels, juce::jmin (numSourceChannels, source.getNumChannels()));
    for (int channel = 0; channel < numCopied; ++channel)
        dryBuffer.copyFrom (channel, 0, source, channel, 0, numSamples);
    for (int channel = numCopied; channel < numChannels; ++channel)
        dryBuffer.clear (channel, 0, numSamples);
}

bool PluginProcessor::updateBypassTarget() noexcept
{
    if (bypassValue != nullptr)
        bypassGain.setTargetValue (bypassValue->load (std::memory_order_relaxed) > 0.5f ? 0.0f : 1.0f);

    // Also while the gain rises from rest at 0, so that the fade-in starts from the very first block.
    return bypassGain.getCurrentValue() > 0.0f || bypassGain.getTargetValue() > 0.0f;
}

void PluginProcessor::crossfadeWithDry (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool dryWhenResting) noexcept
{
    auto* const* out = buffer.getArrayOfWritePointers();
    const auto* const* dry = dryBuffer.getArrayOfReadPointers();

    if (bypassGain.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float g = bypassGain.getNextValue();
            for (int channel = 0; channel < numChannels; ++channel)
                out[channel][i] = (1.0f - g) * dry[channel][i] + g * out[channel][i];
        }
    }
    else if (dryWhenResting && bypassGain.getCurrentValue() <= 0.0f)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::copy (out[channel], dry[channel], numSamples);
    }
}

void PluginProcessor::finishPiece (juce::AudioBuffer<float>& output, int numSamples) noexcept
{
    if (outLevelSmoother != nullptr)
        outLevelSmoother->syncTarget().applyGain (output, numSamples);

    if (inputMeasurer != nullptr)
        inputMeasurer->process (dryBuffer, numSamples);
    if (outputMeasurer != nullptr)
        outputMeasurer->process (output, numSamples);
    pushToAnalysers (dryBuffer, output);
}
} // namespace cmn
