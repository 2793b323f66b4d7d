/*
 * Turns measured magnitudes and levels into the moving values a meter shows. The free functions
 * hold the rules for smoothing, falling back and holding, and work on state passed in by the
 * caller, so level and gain-reduction sources can share them. MeterBallistics keeps that state per
 * channel: updateChannel advances it by the elapsed time and copyTo hands it out. It takes no lock
 * itself, so callers on different threads must provide one.
 */
#include "MeterBallistics.h"

#include <cmath>

namespace mtr
{
namespace
{
// Speed at which a hold lets go once its time is up, in dB per second.
constexpr float holdReleaseDbPerSecond = 26.0f / 3.0f;

float toMeterDb (float magnitude) noexcept
{
    // Zero, and anything that is not a finite positive magnitude, reads as the floor.
    if (! (magnitude > 0.0f) || ! std::isfinite (magnitude))
        return meterFloorDb;

    // A magnitude of 0.5 gives about -6.02 dB, while 0.000001 would give -120 dB and is raised to
    // the floor.
    return juce::jmax (20.0f * std::log10 (magnitude), meterFloorDb);
}

bool isValidChannel (int channel) noexcept
{
    return channel >= 0 && channel < MeterBallistics::maxChannels;
}
} // namespace

float approachExponentially (float tau, float dt, float target, float value) noexcept
{
    if (value == target)
        return value;

    // Jumping to the target also avoids the division by zero below.
    if (tau == 0.0f)
        return target;

    // The factor depends on elapsed time, not on the number of calls: after half of tau 10 % of
    // the distance remains, after all of it 1 %.
    return target + std::pow (0.01f, dt / tau) * (value - target);
}

float applyFallBack (float value, float reading, float dt, float fallTimeSeconds, bool isReversed) noexcept
{
    const auto rate = 78.0f / fallTimeSeconds / 1.5f;

    if (isReversed)
        return reading <= value ? reading : juce::jmin (reading, value + rate * dt);

    return reading >= value ? reading : juce::jmax (reading, value - rate * dt);
}

void applyHold (float& hold, float& timerSeconds, float reading, float dt, float holdTimeSeconds, bool isReversed) noexcept
{
    const auto x = juce::jmin (reading, 0.0f);

    // An equal reading counts too, so a steady signal keeps restarting the timer and its hold
    // never starts to let go.
    if (isReversed ? x <= hold : x >= hold)
    {
        hold = x;
        timerSeconds = 0.0f;
        return;
    }

    timerSeconds += dt;

    if (timerSeconds < holdTimeSeconds)
        return;

    if (isReversed)
    {
        // The timer is not restarted here, so each later step moves the hold on, by about 0.87 dB
        // for 0.1 s, until a reading meets it.
        hold += dt * holdReleaseDbPerSecond;
        hold = juce::jmin (hold, x);
    }
    else
    {
        hold -= dt * holdReleaseDbPerSecond;
        hold = juce::jmax (hold, x);
    }
}

MeterBallistics::MeterBallistics (int numChannelsToUse)
    : numChannels (juce::jlimit (0, maxChannels, numChannelsToUse))
{
    reset();
}

void MeterBallistics::reset() noexcept
{
    // Timers may keep their old time because peak readings are never below the floor: the first
    // one after this replaces the hold and restarts its timer.
    for (auto* values : { &peak, &peakHold, &secondPeak, &secondPeakHold, &level, &levelHold, &maxPeak, &maxSecondPeak })
        values->fill (meterFloorDb);

    clipCount.fill (0);
    correlation = 1.0f;
    balance = 0.0f;
}

void MeterBallistics::updateChannel (int ch, float dt, float peakMagnitude, float secondPeakMagnitude, float levelDb, int clips) noexcept
{
    if (! isValidChannel (ch))
        return;

    // A NaN or infinity let into the exponential smoothing below would stay in the level for good.
    if (! std::isfinite (levelDb))
        levelDb = meterFloorDb;

    const auto p = toMeterDb (peakMagnitude);
    const auto s = toMeterDb (secondPeakMagnitude);

    // The maxima take the raw readings and never fall until reset.
    maxPeak[(size_t) ch] = juce::jmax (maxPeak[(size_t) ch], p);
    maxSecondPeak[(size_t) ch] = juce::jmax (maxSecondPeak[(size_t) ch], s);

    peak[(size_t) ch] = applyFallBack (peak[(size_t) ch], p, dt, peakFallTime, false);
    secondPeak[(size_t) ch] = applyFallBack (secondPeak[(size_t) ch], s, dt, secondPeakFallTime, false);
    applyHold (peakHold[(size_t) ch], peakHoldTimer[(size_t) ch], p, dt, holdTime, false);
    applyHold (secondPeakHold[(size_t) ch], secondPeakHoldTimer[(size_t) ch], s, dt, holdTime, false);

    level[(size_t) ch] = approachExponentially (levelTimeConstant, dt, levelDb, level[(size_t) ch]);

    // The level hold does not fall gradually: once its time is up it vanishes to the floor
    // and restarts from the current level on the next block.
    auto& hold = levelHold[(size_t) ch];
    auto& timer = levelHoldTimer[(size_t) ch];
    const auto x = juce::jmin (level[(size_t) ch], 0.0f);

    if (x >= hold)
    {
        hold = x;
        timer = 0.0f;
    }
    else
    {
        timer += dt;

        if (timer >= holdTime)
        {
            // With the hold at -10 dB and a step of 0.1 s, fallen is about -10.87 dB: a level of
            // -20 dB sends the hold to the floor, but one of -10.5 dB is close enough to be taken
            // over directly.
            const auto fallen = hold - dt * holdReleaseDbPerSecond;
            hold = fallen >= x ? meterFloorDb : x;
        }
    }

    // The level hold stands only while it is below the peak hold, which was updated earlier in
    // this step.
    if (hold >= peakHold[(size_t) ch])
        hold = meterFloorDb;

    clipCount[(size_t) ch] += clips;
}

void MeterBallistics::setCorrelation (float dt, float target) noexcept
{
    correlation = approachExponentially (balanceTimeConstant, dt, target, correlation);
}

void MeterBallistics::setBalance (float dt, float target) noexcept
{
    balance = approachExponentially (balanceTimeConstant, dt, target, balance);
}

void MeterBallistics::copyTo (MeterSnapshot& out) const noexcept
{
    out.numChannels = numChannels;
    out.level = level;
    out.levelHold = levelHold;
    out.peak = peak;
    out.peakHold = peakHold;
    out.maxPeak = maxPeak;
    out.maxSecondPeak = maxSecondPeak;
    out.clipCount = clipCount;
}

float MeterBallistics::getPeak (int ch) const noexcept
{
    return isValidChannel (ch) ? peak[(size_t) ch] : meterFloorDb;
}
} // namespace mtr
