// cmn::PluginProcessor: the input and output spectrum analysers and what the editor reads of them.
//
// Threads: they are made and replaced on the host's thread (prepare) or the message thread under
// analyserLock, and stopped outside it; the audio thread feeds them under a try-lock; the editor reads
// their spectra under the lock, and their levels, which the feeding publishes, without it.

#include "PluginProcessor.h"

namespace cmn
{
namespace
{
void stopAndDelete (std::unique_ptr<FftAnalyser<float>> analyser)
{
    if (analyser != nullptr)
        analyser->stop (FftAnalyser<float>::stopTimeoutMs);
}

float levelOf (const FftAnalyser<float>* analyser) noexcept
{
    const bool measures = analyser != nullptr && (analyser->getFlags() & (measureRmsLevel | measurePeakLevel)) != 0;
    return measures ? analyser->getLevelDb() : -100.0f;
}
} // namespace

void PluginProcessor::publishAnalyserLevels() noexcept
{
    analyserLevelsDb[0].store (levelOf (inputAnalyser.get()));
    analyserLevelsDb[1].store (levelOf (outputAnalyser.get()));
}

void PluginProcessor::prepareAnalysers (bool keepExisting)
{
    const int analyserFlags = getAnalyserFlags();
    const double rate = sampleRate.load();
    const int size = blockSize.load();
    std::unique_ptr<FftAnalyser<float>> newInput, newOutput;
    if (! keepExisting && analyserFlags != 0)
    {
        if ((analyserFlags & analyseInput) != 0)
            newInput = std::make_unique<FftAnalyser<float>> (analyserFlags, rate);
        if ((analyserFlags & analyseOutput) != 0)
            newOutput = std::make_unique<FftAnalyser<float>> (analyserFlags, rate);
    }

    {
        const juce::ScopedLock lock (analyserLock);
        if (newInput != nullptr)
            std::swap (inputAnalyser, newInput);
        if (newOutput != nullptr)
            std::swap (outputAnalyser, newOutput);

        for (auto* analyser : { inputAnalyser.get(), outputAnalyser.get() })
            if (analyser != nullptr)
                analyser->prepare (rate, size);
        publishAnalyserLevels();
    }

    // The replaced ones are stopped and deleted outside the lock, so the audio thread never waits for that.
    stopAndDelete (std::move (newInput));
    stopAndDelete (std::move (newOutput));
}

void PluginProcessor::resetAnalysers()
{
    std::unique_ptr<FftAnalyser<float>> oldInput, oldOutput;
    {
        const juce::ScopedLock lock (analyserLock);
        std::swap (oldInput, inputAnalyser);
        std::swap (oldOutput, outputAnalyser);
        publishAnalyserLevels();
    }
    stopAndDelete (std::move (oldInput));
    stopAndDelete (std::move (oldOutput));
}

void PluginProcessor::pushToAnalysers (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output) noexcept
{
    const juce::ScopedTryLock lock (analyserLock);
    if (! lock.isLocked())
        return;
    if (inputAnalyser != nullptr)
        inputAnalyser->pushSamples (input, 0, input.getNumChannels());
    if (outputAnalyser != nullptr)
        outputAnalyser->pushSamples (output, 0, output.getNumChannels());
    publishAnalyserLevels();
}

bool PluginProcessor::hasNewAnalyserData()
{
    const juce::ScopedLock lock (analyserLock);
    for (auto* analyser : { inputAnalyser.get(), outputAnalyser.get() })
        if (analyser != nullptr && analyser->testAndClearNewData())
            return true;
    return false;
}

float PluginProcessor::getAnalyserLevel (bool input) const noexcept
{
    return analyserLevelsDb[input ? 0 : 1].load();
}

void PluginProcessor::getAnalyserSpectrum (juce::Path& path, juce::Rectangle<float> area, float cornerRadius, bool input)
{
    path.clear();
    const juce::ScopedLock lock (analyserLock);
    if (auto* analyser = input ? inputAnalyser.get() : outputAnalyser.get())
        analyser->createSpectrumPath (path, area, cornerRadius, analyserGridFrequencies.getFirst(),
                                      analyserGridFrequencies.getLast(), -96.0, 12.0);
}
} // namespace cmn
