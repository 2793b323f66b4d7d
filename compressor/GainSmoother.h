#pragma once

#include "ChannelDetector.h"

#include <cfloat>
#include <cmath>

/** The attack/release smoothing of one or two detectors' gain curves over a block, the engine's
    one serial loop, which also keeps the lowest smoothed gain and their sum (for the block's
    result and the automatic make-up). Taken from the detectors at construction, given back by
    store().

    The two detectors' states sit side by side in the two lanes of one vector (GCC's and Clang's
    vector extension): each step is one multiply-add per candidate for both detectors, and the
    attack/release choice is a blend. With the state's product the one that fuses, a step waits for
    one multiply-add and the blend. (Written on scalars, the compiler turned the choice into a
    branch and fused the input's product instead, leaving a multiply and a multiply-add on the
    recursion.) One detector alone runs in both lanes. */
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
            step (Pair { (double) firstGains[i], (double) secondGains[i] });
            firstGains[i] = (float) state[0];
            secondGains[i] = (float) state[1];
        }
    }

    /** Smooths n gains of the first detector only (both detectors being the same one). */
    ORVIX_LOOP_HELPER void run (float* gains, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const double g = (double) gains[i];
            step (Pair { g, g });
            gains[i] = (float) state[0];
        }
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
    typedef double Pair __attribute__ ((vector_size (2 * sizeof (double))));

    ORVIX_LOOP_HELPER void step (Pair g) noexcept
    {
        // The state's product first: it is the one that fuses, keeping the input's product off the recursion.
        const Pair falling = attack * state + attackInput * g;
        const Pair rising = release * state + releaseInput * g;
        state = state > g ? falling : rising;
        lowest = state < lowest ? state : lowest;
        sum += state;
    }

    ChannelDetector* detectors[2];
    Pair state, attack, release, attackInput, releaseInput;
    Pair lowest { DBL_MAX, DBL_MAX };
    Pair sum {};
};
