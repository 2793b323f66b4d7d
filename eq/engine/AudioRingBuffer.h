#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace bdx
{
/** Multichannel float ring: one producer writes, one consumer reads, without a lock.

    One slot always stays free so that a full ring can be told from an empty one. resize() and
    clear() are not safe against concurrent pushes or pops. */
class AudioRingBuffer
{
public:
    AudioRingBuffer();

    /** Empties the ring and gives it room for capacity samples per channel. Allocates. */
    void resize (int numChannels, int capacity);

    /** Writes the first numSamples samples of source (all of them for -1); what does not fit is dropped. */
    void push (const juce::AudioBuffer<float>& source, int numSamples = -1) noexcept;
    void push (const juce::dsp::AudioBlock<const float>& source) noexcept;

    /** Reads up to the destination's length into its start; a short read leaves the rest as it was. */
    void pop (juce::AudioBuffer<float>& destination) noexcept;
    void pop (const juce::dsp::AudioBlock<float>& destination) noexcept;

    int getNumReady() const noexcept;
    int getFreeSpace() const noexcept { return size - 1 - getNumReady(); }
    int getCapacity() const noexcept { return size - 1; }
    int getNumChannels() const noexcept { return storage.getNumChannels(); }

    void clear() noexcept;

private:
    /** Writes numSamples samples of each channel from channel pointers; returns the count written. */
    template <typename Source>
    int write (const Source& source, int sourceChannels, int numSamples) noexcept;

    template <typename Destination>
    int read (const Destination& destination, int destinationChannels, int numSamples) noexcept;

    int size = 441;
    std::atomic<int> readPos { 0 };
    std::atomic<int> writePos { 0 };
    juce::AudioBuffer<float> storage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioRingBuffer)
};
} // namespace bdx
