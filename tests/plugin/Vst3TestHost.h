#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace orvix::test
{
/** Loads the built plug-in bundle through JUCE's VST3 hosting, as a host would. */
std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (double sampleRate, int blockSize, juce::String& error);
} // namespace orvix::test
