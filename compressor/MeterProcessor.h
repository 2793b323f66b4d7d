#pragma once

#include "IMeterProcessor.h"
#include "MeterBallistics.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace mtr
{
/** Side-chain level source: the audio thread pushes blocks into a lock-free FIFO, and the source's own
    "meter_calc" thread measures them in blocks of 4096 samples and runs the meter ballistics. */
template <typename SampleType>
class MeterProcessor : public IMeterProcessor,
                       public juce::Thread
{
public:
    /** Who measures the waiting blocks: the source's own thread, or the caller through measureNextBlock
        (used where measuring must happen at a known moment, as in tests). */
    enum class Measuring
    {
        onOwnThread,
        byCaller
    };

    explicit MeterProcessor (Measuring measuring = Measuring::onOwnThread);
    ~MeterProcessor() override;

    void prepare (int numChannels, double sampleRate) override;
    int getNumChannels() const override { return numChannels.load(); }
    void updateChannel (int channel, float elapsedSeconds, float peak, float secondPeak, float levelDb, int clipCount) override;
    void advance (float elapsedSeconds, float correlation, float balance) override;
    void getSnapshot (MeterSnapshot& out) const override;
    float getLevel (int channel) const override;

    /** [audio thread] Copies a block into the FIFO without locking or allocating. The block is dropped
        whole when it does not fit, and ignored unless the source is prepared. */
    void pushSamples (const juce::AudioBuffer<SampleType>& block, int numChannelsToPush) noexcept;

    /** True when at least one measuring block waits in the FIFO. */
    bool hasBlockWaiting() const noexcept { return getNumSamplesWaiting() >= blockSize; }
    int getNumSamplesWaiting() const noexcept;

    /** [audio thread] pushSamples, then wakes the meter thread when a measuring block is ready and the
        thread would not look by itself soon enough: while audio flows the thread wakes on its own timer,
        so the audio thread rarely pays for a wake-up. */
    void pushAndNotify (const juce::AudioBuffer<SampleType>& block, int numChannelsToPush) noexcept;

    /** Reads and measures one waiting block; false when fewer than a block's samples wait. Only the
        meter thread calls this, or the owner when measuring byCaller. */
    bool measureNextBlock() noexcept;

    /** Stops the meter thread, puts the values at the floor and empties the FIFO; pushes are ignored until the next prepare. */
    void reset();

    bool isPrepared() const noexcept { return prepared.load(); }
    int getBlockSize() const noexcept { return blockSize; }

    /** The smoothed stereo correlation (+1 in phase, -1 in anti-phase) and balance (positive when channel 1 is louder). */
    float getCorrelation() const;
    float getBalance() const;

    /** Guards the ballistics state; held by whoever calls updateChannel or advance. */
    juce::CriticalSection& getLock() const noexcept { return lock; }

    static constexpr int measuringBlockSize = 4096;
    /** Without new samples for this long the meter thread stops looking by itself and waits to be woken. */
    static constexpr int sleepAfterIdleMs = 250;
    static constexpr float clipThreshold = 0.9999f;

private:
    void run() override;
    void measureBlock() noexcept;
    /** Samples from one FIFO position to another, going forwards round the ring. */
    int ringDistance (int from, int to) const noexcept { return (to - from + fifoSize) % fifoSize; }
    /** How long until the missing samples of the next measuring block arrive in real time. */
    int millisecondsToNextBlock() const noexcept;

    const Measuring measuring;
    std::atomic<bool> prepared { false };

    // The sample FIFO: fifoSize samples per channel, one slot always free. The audio thread writes, the meter
    // thread reads. Each position is written by one thread only and sits on a cache line of its own. A push
    // publishes its samples with a release store, not a full fence: the FIFO is a second long, so the part
    // a push writes has left this core's cache, and a fence would wait for every store of the copy.
    int fifoSize = 96000;
    alignas (64) std::atomic<int> writePosition { 0 };
    alignas (64) std::atomic<int> readPosition { 0 };
    // Set by the meter thread while it waits to be woken rather than on its own timer.
    alignas (64) std::atomic<bool> sleeping { false };
    juce::AudioBuffer<SampleType> fifoBuffer;
    // Both threads go through these pointers, taken once in prepare: the buffer's own accessors
    // touch its "is clear" flag, which the two threads would then share without synchronisation.
    std::array<SampleType*, MeterSnapshot::maxChannels> fifoChannels {};
    juce::AudioBuffer<SampleType> blockBuffer;

    float sampleRate = 44100.0f;
    std::atomic<int> numChannels { 1 };
    int blockSize = 2048;
    bool isStereo = false;

    mutable juce::CriticalSection lock;
    std::unique_ptr<MeterBallistics> ballistics;

    // Per-block scratch of the meter thread.
    std::array<float, MeterSnapshot::maxChannels> blockPeak {}, blockRms {}, blockLevelDb {};
    std::array<int, MeterSnapshot::maxChannels> blockClips {};
    float elapsed = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterProcessor)
};

/** Creates a level source whose thread is constructed but not started. */
std::unique_ptr<MeterProcessor<float>> makeMeterProcessor();
} // namespace mtr
