/*
 * Turns audio blocks into peaks in dB per channel and hands them to the attached clients, which
 * hold the maximum until their reader takes it. Since each client has its own slots, takePeak on
 * one never empties another. The measurer's lock guards the client list and is taken before a
 * client's spin lock, an order that new code has to keep.
 */
#include "LevelMeasurer.h"

#include <cmath>

namespace cmn
{
namespace
{
bool isValidChannel (int channel) noexcept
{
    return channel >= 0 && channel < LevelMeasurer::maxChannels;
}
} // namespace

void LevelMeasurer::Client::reset() noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    slots.fill ({ 0, emptyDb });
}

void LevelMeasurer::Client::offerPeak (int channel, Peak peak) noexcept
{
    if (! isValidChannel (channel))
        return;

    const juce::SpinLock::ScopedLockType sl (lock);
    auto& slot = slots[(size_t) channel];

    // An equal level replaces the slot too, so it carries the time of the latest block that
    // reached the maximum.
    if (peak.db >= slot.db)
        slot = peak;
}

void LevelMeasurer::Client::setNumChannels (int count) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    numChannels = juce::jlimit (0, maxChannels, count);
}

LevelMeasurer::Peak LevelMeasurer::Client::takePeak (int channel) noexcept
{
    if (! isValidChannel (channel))
        return {};

    const juce::SpinLock::ScopedLockType sl (lock);
    const auto peak = slots[(size_t) channel];
    // Only the level is emptied; the old time stays until the next accepted offer.
    slots[(size_t) channel].db = emptyDb;
    return peak;
}

int LevelMeasurer::Client::getNumChannels() const noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return numChannels;
}

void LevelMeasurer::addClient (Client* client)
{
    if (client == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    clients.add (client);
    numClients.store (clients.size());
}

void LevelMeasurer::removeClient (Client* client)
{
    // process holds this same lock while it calls the clients, so a client that was added once is
    // no longer touched after this returns.
    const juce::ScopedLock sl (lock);
    clients.removeFirstMatchingValue (client);
    numClients.store (clients.size());
}

void LevelMeasurer::reset()
{
    const juce::ScopedLock sl (lock);

    for (auto* client : clients)
        client->reset();
}

void LevelMeasurer::process (const juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // Without readers there is nothing to offer; a client that is being added meanwhile simply starts
    // with the next block.
    if (numClients.load() == 0)
        return;

    const juce::ScopedLock sl (lock);

    if (clients.isEmpty())
        return;

    const auto time = juce::Time::getApproximateMillisecondCounter();
    const auto n = juce::jmin (buffer.getNumChannels(), maxChannels);
    numSamples = juce::jlimit (0, buffer.getNumSamples(), numSamples);

    for (int ch = n - 1; ch >= 0; --ch)
    {
        const auto peak = numSamples > 0 ? buffer.getMagnitude (ch, 0, numSamples) : 0.0f;

        // A block whose peak is not a finite number offers nothing rather than a level no fader can show.
        if (! std::isfinite (peak))
            continue;

        // A peak of 1.0 gives 0 dB and 0.5 about -6 dB; zero takes the other branch because its
        // logarithm would be minus infinity.
        const Peak offer { time, peak > 0.0f ? 20.0f * std::log10 (peak) : silenceDb };

        for (auto* client : clients)
            client->offerPeak (ch, offer);
    }

    for (auto* client : clients)
        client->setNumChannels (n);
}

double gainToMeterPosition (double gain) noexcept
{
    auto levelDb = -96.0;

    if (gain > 0.0)
        levelDb = juce::jmax (20.0 * std::log10 (gain), -96.0);

    // Gain 1 is 0 dB and gives 12 / 108, about 0.11; gain 0 keeps -96 and gives 108 / 108 = 1.
    return (12.0 - levelDb) / 108.0;
}
} // namespace cmn
