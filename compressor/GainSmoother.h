#pragma once

#include "ChannelDetector.h"

#include <cfloat>
#include <cmath>

/** The attack/release smoothing of one or two detectors' gain curves over a block, the engine's
    one serial loop, which also keeps the lowest smoothed gain and their sum (for the block's
    result and the automatic make-up). Taken from the detectors at construction, given back by
    store().

    Both candidates are computed and the attack/release choice is a select: a branch on it would
    be mispredicted all the time. Two detectors run side by side in one loop, so that the
    processor overlaps their recursions. */
class GainSmoother
{
public:
    GainSmoother (ChannelDetector& firstDetector, ChannelDetector& secondDetector) noexcept
        : detectors { &firstDetector, &secondDetector }
    {
        for (int c = 0; c < 2; ++c)
        {
            state[c] = detectors[c]->getGainState();
            attack[c] = detectors[c]->getAttackCoefficient();
            release[c] = detectors[c]->getReleaseCoefficient();
            attackInput[c] = 1.0 - attack[c];
            releaseInput[c] = 1.0 - release[c];
        }
    }

    /** Smooths n gains in dB of both detectors in place. */
    ORVIX_LOOP_HELPER void run (float* __restrict firstGains, float* __restrict secondGains, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            firstGains[i] = step (0, firstGains[i]);
            secondGains[i] = step (1, secondGains[i]);
        }
    }

    /** Smooths n gains of the first detector only (both detectors being the same one). */
    ORVIX_LOOP_HELPER void run (float* gains, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            gains[i] = step (0, gains[i]);
    }

    /** Gives the states back; a state decaying towards 0 dB must not become denormal. */
    void store() noexcept
    {
        detectors[0]->setGainState (std::abs (state[0]) < 1.0e-20 ? 0.0 : state[0]);
        if (detectors[1] != detectors[0])
            detectors[1]->setGainState (std::abs (state[1]) < 1.0e-20 ? 0.0 : state[1]);
    }

    /** The lowest smoothed gain of detector c (0 or 1) so far, FLT_MAX before any, and their sum. */
    float getLowest (int c) const noexcept { return lowest[c] < (double) FLT_MAX ? (float) lowest[c] : FLT_MAX; }
    float getSum (int c) const noexcept { return (float) sum[c]; }

private:
    ORVIX_LOOP_HELPER float step (int c, float gainDb) noexcept
    {
        const double g = (double) gainDb;
        // The state's product first: it is the one that fuses, keeping the add off the recursion.
        const double falling = attack[c] * state[c] + attackInput[c] * g;
        const double rising = release[c] * state[c] + releaseInput[c] * g;
        state[c] = state[c] > g ? falling : rising;
        lowest[c] = state[c] < lowest[c] ? state[c] : lowest[c];
        sum[c] += state[c];
        return (float) state[c];
    }

    ChannelDetector* detectors[2];
    double state[2], attack[2], release[2], attackInput[2], releaseInput[2];
    double lowest[2] { DBL_MAX, DBL_MAX };
    double sum[2] {};
};
