/*
 * Passes multichannel audio from one writing thread to one reading thread through circular
 * storage. The push and pop overloads wrap their buffer or block in a small accessor and share one
 * write and one read template. Each side loads its own position relaxed and the other side's with
 * acquire, copies in up to two stretches around the end of storage, then publishes its new
 * position with a release store. Resizing and clearing rewrite both positions, so neither side may
 * be running then.
 */
#include "AudioRingBuffer.h"

namespace bdx
{
AudioRingBuffer::AudioRingBuffer()
    : storage (2, 441)
{
    storage.clear();
}

void AudioRingBuffer::resize (int numChannels, int capacity)
{
    numChannels = juce::jmax (0, numChannels);
    capacity = juce::jmax (0, capacity);

    readPos.store (0);
    writePos.store (0);
    storage.clear();
    // The extra slot is the one that stays free: capacity 512 gives size 513, and capacity 0 gives
    // size 1, where every write finds no space.
    size = capacity + 1;
    if (storage.getNumChannels() != numChannels || storage.getNumSamples() != size)
        storage.setSize (numChannels, size, false, true, false);
}

int AudioRingBuffer::getNumReady() const noexcept
{
    const auto r = readPos.load (std::memory_order_acquire);
    const auto w = writePos.load (std::memory_order_acquire);
    // Once the writer has wrapped, the difference is negative: with size 441, r = 430 and w = 10,
    // 10 - 430 + 441 = 21 samples wait.
    return w >= r ? w - r : w - r + size;
}

void AudioRingBuffer::clear() noexcept
{
    readPos.store (0);
    writePos.store (0);
    storage.clear();
}

namespace
{
// Channel access shared by AudioBuffer and AudioBlock, so both push/pop pairs run one copy loop.
struct BufferReader
{
    // Held by reference, so an accessor must not outlive the push call that creates it.
    const juce::AudioBuffer<float>& buffer;
    const float* channel (int ch) const noexcept { return buffer.getReadPointer (ch); }
};

struct BlockReader
{
    const juce::dsp::AudioBlock<const float>& block;
    const float* channel (int ch) const noexcept { return block.getChannelPointer ((size_t) ch); }
};

struct BufferWriter
{
    juce::AudioBuffer<float>& buffer;
    float* channel (int ch) const noexcept { return buffer.getWritePointer (ch); }
};

struct BlockWriter
{
    const juce::dsp::AudioBlock<float>& block;
    float* channel (int ch) const noexcept { return block.getChannelPointer ((size_t) ch); }
};
} // namespace

template <typename Source>
int AudioRingBuffer::write (const Source& source, int sourceChannels, int numSamples) noexcept
{
    const auto r = readPos.load (std::memory_order_acquire);
    const auto w = writePos.load (std::memory_order_relaxed);
    // The final -1 keeps the free slot, so a write can never bring w level with r, which would
    // read as empty.
    const auto freeSpace = r + (w >= r ? size : 0) - w - 1;
    const auto n = juce::jmin (freeSpace, numSamples);
    if (n <= 0)
    {
        writePos.store (w % size, std::memory_order_release);
        return 0;
    }

    // With size 441, w = 430, r = 20 and 30 samples, 11 go to the end of storage and 19 to its
    // start; next becomes 460 - 441 = 19, one short of r, and the ring is full.
    const auto first = juce::jmin (n, size - w);
    const auto second = juce::jmin (n - first, r);
    const auto numChannels = storage.getNumChannels();
    jassert (sourceChannels >= numChannels);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* dest = storage.getWritePointer (ch);
        if (ch < sourceChannels)
        {
            const auto* src = source.channel (ch);
            juce::FloatVectorOperations::copy (dest + w, src, first);
            if (second > 0)
                juce::FloatVectorOperations::copy (dest, src + first, second);
        }
        else
        {
            // A source short of channels writes silence there rather than leaving stale audio.
            juce::FloatVectorOperations::clear (dest + w, first);
            if (second > 0)
                juce::FloatVectorOperations::clear (dest, second);
        }
    }

    auto next = w + first + second;
    if (next >= size)
        next -= size;
    // Only this side writes the position: a release store publishes the samples. An exchange would
    // be a full barrier, waiting for every copy above to drain, on each block.
    writePos.store (next, std::memory_order_release);
    return first + second;
}

template <typename Destination>
int AudioRingBuffer::read (const Destination& destination, int destinationChannels, int numSamples) noexcept
{
    const auto r = readPos.load (std::memory_order_relaxed);
    const auto w = writePos.load (std::memory_order_acquire);
    const auto available = w - r + (w < r ? size : 0);
    const auto n = juce::jmin (available, numSamples);
    if (n <= 0)
    {
        readPos.store (r % size, std::memory_order_release);
        return 0;
    }

    const auto first = juce::jmin (n, size - r);
    const auto second = juce::jmin (n - first, w);
    // Storage channels the destination lacks are skipped, yet the position still advances, so
    // their samples are consumed too.
    const auto numChannels = juce::jmin (storage.getNumChannels(), destinationChannels);
    jassert (destinationChannels >= storage.getNumChannels());

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* src = storage.getReadPointer (ch);
        auto* dest = destination.channel (ch);
        juce::FloatVectorOperations::copy (dest, src + r, first);
        if (second > 0)
            juce::FloatVectorOperations::copy (dest + first, src, second);
    }

    auto next = r + first + second;
    if (next >= size)
        next -= size;
    // Stored only after the copies: the writer acquires this position and may then overwrite the
    // slots it frees.
    readPos.store (next, std::memory_order_release);
    return first + second;
}

void AudioRingBuffer::push (const juce::AudioBuffer<float>& source, int numSamples) noexcept
{
    const auto available = source.getNumSamples();
    // A negative count means the whole buffer; a larger count than the source holds is cut to its
    // length.
    numSamples = numSamples < 0 ? available : juce::jmin (numSamples, available);
    write (BufferReader { source }, source.getNumChannels(), numSamples);
}

void AudioRingBuffer::push (const juce::dsp::AudioBlock<const float>& source) noexcept
{
    write (BlockReader { source }, (int) source.getNumChannels(), (int) source.getNumSamples());
}

void AudioRingBuffer::pop (juce::AudioBuffer<float>& destination) noexcept
{
    if (read (BufferWriter { destination }, destination.getNumChannels(), destination.getNumSamples()) > 0)
        destination.setNotClear();
}

void AudioRingBuffer::pop (const juce::dsp::AudioBlock<float>& destination) noexcept
{
    read (BlockWriter { destination }, (int) destination.getNumChannels(), (int) destination.getNumSamples());
}
} // namespace bdx
