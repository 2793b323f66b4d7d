// The cascade's skewed passes on 256-bit registers with fused multiply-adds. This file alone is
// built for that instruction set, and runs only where StereoBiquadCascade::canRunSkewed finds it:
// it includes nothing whose inline functions another file could share.

#include "StereoBiquadCascade.h"

#include <xsimd/xsimd.hpp>

namespace bdx
{
namespace
{
using Arch = xsimd::fma3<xsimd::avx2>;
using Quad = xsimd::batch<double, Arch>;
using QuadMask = xsimd::batch_bool<double, Arch>;
using Section = StereoBiquadCascade::Section;

/** Left and right of frame i: interleaved doubles, or two float channels (a missing right one is
    silence, and its output is dropped). */
inline void readFrame (const double* frames, int i, double& left, double& right) noexcept
{
    left = frames[2 * i];
    right = frames[2 * i + 1];
}

inline void readFrame (StereoBiquadCascade::FloatChannels channels, int i, double& left, double& right) noexcept
{
    left = (double) channels.left[i];
    right = channels.right != nullptr ? (double) channels.right[i] : 0.0;
}

inline void writeFrame (double* frames, int i, double left, double right) noexcept
{
    frames[2 * i] = left;
    frames[2 * i + 1] = right;
}

inline void writeFrame (StereoBiquadCascade::FloatChannels channels, int i, double left, double right) noexcept
{
    channels.left[i] = (float) left;
    if (channels.right != nullptr)
        channels.right[i] = (float) right;
}

/** Lane indices for swizzle: each early lane copied to the late lane beside it. */
struct EarlyLanesTwice
{
    static constexpr uint64_t get (unsigned lane, unsigned) { return lane - lane % 2; }
};

/** Pairs of sections per skewed pass: their states stay in the sixteen 256-bit registers. */
constexpr int maxSkewedPairs = 3;

/** One pass of numPairs pairs of sections, the two sections of a pair side by side in one register,
    the lanes being (early left, late left, early right, late right).

    Section k of the pass works on sample t - k at step t. Every section then takes its input from
    what the step before produced, so within a step no section waits for the one ahead of it, and
    one step costs about one section's recursion whatever the number of pairs. The first and the last
    2 numPairs - 1 steps reach outside the block; there, the lanes outside keep their state, and
    what they compute is never used: their input came from lanes outside too. */
template <int numPairs>
struct SkewedPass
{
    static constexpr auto n = (size_t) numPairs; // an array bound is a size; the loops count in int
    Quad b0[n], b1[n], b2[n], a1[n], a2[n];
    Quad s1[n], s2[n], y[n];

    void load (const Section* sections) noexcept
    {
        for (int p = 0; p < numPairs; ++p)
        {
            const auto& early = sections[2 * p];
            const auto& late = sections[2 * p + 1];
            const auto& e = *early.coefficients;
            const auto& l = *late.coefficients;
            b0[p] = Quad { e.b0, l.b0, e.b0, l.b0 };
            b1[p] = Quad { e.b1, l.b1, e.b1, l.b1 };
            b2[p] = Quad { e.b2, l.b2, e.b2, l.b2 };
            a1[p] = Quad { e.a1, l.a1, e.a1, l.a1 };
            a2[p] = Quad { e.a2, l.a2, e.a2, l.a2 };
            s1[p] = Quad { early.state->s1[0], late.state->s1[0], early.state->s1[1], late.state->s1[1] };
            s2[p] = Quad { early.state->s2[0], late.state->s2[0], early.state->s2[1], late.state->s2[1] };
            y[p] = Quad (0.0);
        }
    }

    void store (const Section* sections) const noexcept
    {
        for (int p = 0; p < numPairs; ++p)
        {
            alignas (32) double v1[4], v2[4];
            s1[p].store_aligned (v1);
            s2[p].store_aligned (v2);
            for (int h = 0; h < 2; ++h)
            {
                auto& state = *sections[2 * p + h].state;
                state.s1[0] = v1[h];
                state.s1[1] = v1[2 + h];
                state.s2[0] = v2[h];
                state.s2[1] = v2[2 + h];
            }
        }
    }

    template <bool isAtEdge, typename Frames>
    void step (Frames frames, int t, int numFrames) noexcept
    {
        // The new frame, in the late lanes where the previous pair's output would be, is the input of
        // the first section.
        double left = 0.0, right = 0.0;
        if (t < numFrames)
            readFrame (frames, t, left, right);
        const Quad input { 0.0, left, 0.0, right };

        // Backwards, so that each pair still finds the previous step's outputs of the pair before.
        for (int p = numPairs - 1; p >= 0; --p)
        {
            // Early lanes: the output of the section before (the previous pair's late lanes, or the
            // new frame); late lanes: the output of this pair's own early section.
            const auto own = xsimd::swizzle (y[p], xsimd::make_batch_constant<xsimd::batch<uint64_t, Arch>, EarlyLanesTwice>());
            const auto x = xsimd::zip_hi (p == 0 ? input : y[p - 1], own);

            const auto out = xsimd::fma (b0[p], x, s1[p]);
            auto next1 = xsimd::fnma (a1[p], out, xsimd::fma (b1[p], x, s2[p]));
            auto next2 = xsimd::fnma (a2[p], out, b2[p] * x);

            if constexpr (isAtEdge)
            {
                const bool early = t - 2 * p >= 0 && t - 2 * p < numFrames;
                const bool late = t - 2 * p - 1 >= 0 && t - 2 * p - 1 < numFrames;
                const QuadMask inside { early, late, early, late };
                next1 = xsimd::select (inside, next1, s1[p]);
                next2 = xsimd::select (inside, next2, s2[p]);
            }

            s1[p] = next1;
            s2[p] = next2;
            y[p] = out;
        }

        // The last section finished the frame it started 2 numPairs - 1 steps ago.
        const auto finished = t - (2 * numPairs - 1);
        if (finished >= 0)
        {
            alignas (32) double v[4];
            y[numPairs - 1].store_aligned (v);
            writeFrame (frames, finished, v[1], v[3]);
        }
    }

    template <typename Frames>
    void run (const Section* sections, Frames frames, int numFrames) noexcept
    {
        load (sections);

        const auto numSteps = numFrames + 2 * numPairs - 1;
        const auto fullFrom = 2 * numPairs - 1 < numFrames ? 2 * numPairs - 1 : numFrames;
        int t = 0;
        for (; t < fullFrom; ++t)
            step<true> (frames, t, numFrames);
        for (; t < numFrames; ++t)
            step<false> (frames, t, numFrames);
        for (; t < numSteps; ++t)
            step<true> (frames, t, numFrames);

        store (sections);
    }
};

/** Runs the sections in skewed passes of near-equal size; an odd pass gets a pass-through section
    (1, 0, 0, 0, 0) as its last, which reproduces its input exactly. */
template <typename Frames>
void runPasses (const Section* sections, int numSections, Frames frames, int numFrames) noexcept
{
    using Coefficients = StereoBiquadCascade::Coefficients;
    using State = StereoBiquadCascade::State;
    constexpr int maxPassSize = 2 * maxSkewedPairs;
    static constexpr Coefficients passThrough { 1.0, 0.0, 0.0, 0.0, 0.0 };

    const auto numPasses = (numSections + maxPassSize - 1) / maxPassSize;

    for (int pass = 0, first = 0; pass < numPasses; ++pass)
    {
        const auto passSize = (numSections - first) / (numPasses - pass);
        State spareState;
        Section padded[maxPassSize];
        for (int k = 0; k < passSize; ++k)
            padded[k] = sections[first + k];
        if (passSize % 2 != 0)
            padded[passSize] = { &passThrough, &spareState };
        first += passSize;

        switch ((passSize + 1) / 2)
        {
            case 1:
                SkewedPass<1>().run (padded, frames, numFrames);
                break;
            case 2:
                SkewedPass<2>().run (padded, frames, numFrames);
                break;
            default:
                SkewedPass<3>().run (padded, frames, numFrames);
                break;
        }
    }
}
} // namespace

void StereoBiquadCascade::runSkewed (const Section* sections, int numSections, double* frames, int numFrames) noexcept
{
    runPasses (sections, numSections, frames, numFrames);
}

void StereoBiquadCascade::runSkewed (const Section* sections, int numSections, FloatChannels channels, int numFrames) noexcept
{
    runPasses (sections, numSections, channels, numFrames);
}
} // namespace bdx
