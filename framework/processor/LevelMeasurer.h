#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace cmn
{
/** Peak source for the level faders: each attached client collects, per channel, the highest block peak
    since its own last read, whatever its polling rate. Fed on the audio thread. */
class LevelMeasurer : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LevelMeasurer>;

    static constexpr int maxChannels = 6;

    /** A slot that holds nothing new since the last read. */
    static constexpr float emptyDb = -100.0f;

    /** What a silent block offers, so that silence still wins over an emptied slot. */
    static constexpr float silenceDb = -96.0f;

    struct Peak
    {
        juce::uint32 timeMs = 0;
        float db = emptyDb;
    };

    /** The reader's part: a base of the fader classes. Remove it from its measurer before destroying it. */
    class Client
    {
    public:
        Client() noexcept { reset(); }

        /** [any thread] All slots become {0, -100 dB}. */
        void reset() noexcept;

        /** [audio thread] Replaces the channel's slot when the offered level is at least the stored one. */
        void offerPeak (int channel, Peak peak) noexcept;

        /** [audio thread] The channel count of the last processed block. */
        void setNumChannels (int count) noexcept;

        /** [reader] Returns the channel's slot and empties it. */
        Peak takePeak (int channel) noexcept;

        /** [reader] The channel count of the last processed block, at most six. */
        int getNumChannels() const noexcept;

    private:
        std::array<Peak, maxChannels> slots;
        int numChannels = 0;
        mutable juce::SpinLock lock;
    };

    LevelMeasurer() = default;

    /** [message thread] */
    void addClient (Client* client);

    /** [message thread] Removes the first occurrence of the client, if any. */
    void removeClient (Client* client);

    /** [any thread] Resets every attached client. */
    void reset();

    /** [audio thread] Offers the peak of each of the first six channels of the first numSamples samples to every client. */
    void process (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

private:
    juce::Array<Client*> clients;
    juce::CriticalSection lock;
    /** The size of the client list, for the audio thread to skip the lock while nobody reads. */
    std::atomic<int> numClients { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeasurer)
};

/** Position of a linear gain on a level scale from +12 dB (0, the top) to -96 dB (1, the bottom), linear in dB.
    Zero, negative gains, gains that are not a number and everything at or below -96 dB give exactly 1;
    gains above +12 dB give negative positions. */
double gainToMeterPosition (double gain) noexcept;
} // namespace cmn
