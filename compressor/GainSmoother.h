#pragma once

#include "ChannelDetector.h"

#include <cfloat>
#include <cmath>

/** The attack/release smoothing of one or two detectors' gain curves, their states side by side
    in one register pair. Taken from the detectors at construction, given back by store().

    The recursion is the engine's one serial loop, so it is kept short: both candidates are
    computed and the attack/release choice is a select (a branch on it would be mispredicted all
    the time); with FMA each step is one fused multiply-add and one blend. */
class GainSmoother
{
public:
    GainSmoother (ChannelDetector& firstDetector, ChannelDetector& secondDetector) noexcept
        : first (firstDetector), second (secondDetector)
    {
        state = Pair { first.getGainState(), second.getGainState() };
        attack = Pair { first.getAttackCoefficient(), second.getAttackCoefficient() };
        release = Pair { first.getReleaseCoefficient(), second.getReleaseCoefficient() };
        attackInput = Pair { 1.0 - attack[0], 1.0 - attack[1] };
        releaseInput = Pair { 1.0 - release[0], 1.0 - release[1] };
    }

    /** Smooths n gains in dB of both detectors in place. */
    ORVIX_LOOP_HELPER void run (float* firstGains, float* secondGains, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            step (Pair { (double) firstGains[i], (double) secondGains[i] });
#if defined(__GNUC__)
            const auto out = __builtin_convertvector(state, FloatPair); // one conversion for both
            firstGains[i] = out[0];
            secondGains[i] = out[1];
#else
            firstGains[i] = (float) state[0];
            secondGains[i] = (float) state[1];
#endif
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
        first.setGainState (std::abs (state[0]) < 1.0e-20 ? 0.0 : state[0]);
        if (&second != &first)
            second.setGainState (std::abs (state[1]) < 1.0e-20 ? 0.0 : state[1]);
    }

private:
#if defined(__GNUC__)
    typedef double Pair __attribute__ ((vector_size (16)));
    typedef float FloatPair __attribute__ ((vector_size (8)));

    ORVIX_LOOP_HELPER void step (Pair g) noexcept
    {
        // The state's product first: it is the one that fuses, keeping the add off the recursion.
        const Pair falling = attack * state + attackInput * g;
        const Pair rising = release * state + releaseInput * g;
        state = state > g ? falling : rising;
    }
#else
    struct Pair
    {
        double v[2];
        double operator[] (int i) const noexcept { return v[i]; }
    };

    ORVIX_LOOP_HELPER void step (Pair g) noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            const double falling = attack.v[c] * state.v[c] + attackInput.v[c] * g.v[c];
            const double rising = release.v[c] * state.v[c] + releaseInput.v[c] * g.v[c];
            state.v[c] = state.v[c] > g.v[c] ? falling : rising;
        }
    }
#endif

    ChannelDetector& first;
    ChannelDetector& second;
    Pair state, attack, release, attackInput, releaseInput;
};

/** The lowest value and the sum of a detector's smoothed gains over a block, taken in lanes of
    eight so that it vectorises (a plain float sum would not, its order being fixed). */
class GainTally
{
public:
    /** Adds n gains, n at most laneCount at a time. */
    ORVIX_LOOP_HELPER void add (const float* gains, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            lowest[i] = gains[i] < lowest[i] ? gains[i] : lowest[i];
            sums[i] += gains[i];
        }
    }

    /** Adds a whole block of n gains. */
    ORVIX_LOOP_HELPER void addBlock (const float* gains, int n) noexcept
    {
        for (int start = 0; start < n; start += laneCount)
            add (gains + start, n - start < laneCount ? n - start : laneCount);
    }

    float getLowest() const noexcept
    {
        float result = lowest[0];
        for (float v : lowest)
            result = v < result ? v : result;
        return result;
    }

    float getSum() const noexcept
    {
        float result = 0.0f;
        for (float v : sums)
            result += v;
        return result;
    }

    static constexpr int laneCount = 8;

private:
    float lowest[laneCount] { FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX };
    float sums[laneCount] {};
};
