#include "StereoBiquadCascade.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#define ORVIX_STEREO_SSE2 1
#else
#define ORVIX_STEREO_SSE2 0
#endif

// Where the compiler can build a 256-bit fused multiply-add version beside the baseline one, the
// cascade runs it on CPUs that have the instructions (checked once, when the program loads).
#if ORVIX_STEREO_SSE2 && defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__)
#define ORVIX_STEREO_FMA 1
#define ORVIX_TARGET_FMA __attribute__ ((target ("avx2,fma")))
#else
#define ORVIX_STEREO_FMA 0
#endif

namespace bdx
{
namespace
{
/** Left and right sample of one frame, both in one register where the platform has one. */
#if ORVIX_STEREO_SSE2
struct Pair
{
    __m128d v;
};

inline Pair loadPair (const double* p) noexcept
{
    return { _mm_load_pd (p) };
}
inline void storePair (double* p, Pair a) noexcept
{
    _mm_store_pd (p, a.v);
}
inline Pair broadcast (double v) noexcept
{
    return { _mm_set1_pd (v) };
}
inline Pair operator+ (Pair a, Pair b) noexcept
{
    return { _mm_add_pd (a.v, b.v) };
}
inline Pair operator- (Pair a, Pair b) noexcept
{
    return { _mm_sub_pd (a.v, b.v) };
}
inline Pair operator* (Pair a, Pair b) noexcept
{
    return { _mm_mul_pd (a.v, b.v) };
}
#else
struct Pair
{
    double left, right;
};

inline Pair loadPair (const double* p) noexcept
{
    return { p[0], p[1] };
}
inline void storePair (double* p, Pair v) noexcept
{
    p[0] = v.left;
    p[1] = v.right;
}
inline Pair broadcast (double v) noexcept
{
    return { v, v };
}
inline Pair operator+ (Pair a, Pair b) noexcept
{
    return { a.left + b.left, a.right + b.right };
}
inline Pair operator- (Pair a, Pair b) noexcept
{
    return { a.left - b.left, a.right - b.right };
}
inline Pair operator* (Pair a, Pair b) noexcept
{
    return { a.left * b.left, a.right * b.right };
}
#endif

using Section = StereoBiquadCascade::Section;

#if ORVIX_STEREO_FMA
const bool hasFusedMultiplyAdd = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}();
#endif

/** Sections per pass over the block: enough for their recursions to hide each other's latency, few
    enough for all their states to stay in registers. */
constexpr int maxGroupSize = 6;

/** One pass of groupSize sections over the block, their states in registers. */
template <int groupSize>
#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline void
runGroup (const Section* group, double* frames, int numFrames) noexcept
{
    Pair b0[groupSize], b1[groupSize], b2[groupSize], a1[groupSize], a2[groupSize];
    Pair s1[groupSize], s2[groupSize];

    for (int k = 0; k < groupSize; ++k)
    {
        const auto& c = *group[k].coefficients;
        b0[k] = broadcast (c.b0);
        b1[k] = broadcast (c.b1);
        b2[k] = broadcast (c.b2);
        a1[k] = broadcast (c.a1);
        a2[k] = broadcast (c.a2);
        s1[k] = loadPair (group[k].state->s1);
        s2[k] = loadPair (group[k].state->s2);
    }

    for (int i = 0; i < numFrames; ++i)
    {
        auto x = loadPair (frames + 2 * i);

#if defined(__GNUC__)
#pragma GCC unroll 8
#endif
        for (int k = 0; k < groupSize; ++k)
        {
            // y = b0 x + s1; s1 = b1 x - a1 y + s2; s2 = b2 x - a2 y. The s2 term is added before the
            // feedback term, which keeps one operation out of the recursion's critical path.
            const auto y = b0[k] * x + s1[k];
            s1[k] = (b1[k] * x + s2[k]) - a1[k] * y;
            s2[k] = b2[k] * x - a2[k] * y;
            x = y;
        }

        storePair (frames + 2 * i, x);
    }

    for (int k = 0; k < groupSize; ++k)
    {
        storePair (group[k].state->s1, s1[k]);
        storePair (group[k].state->s2, s2[k]);
    }
}

/** Runs the sections in groups of near-equal size: seven sections run as four and three, not as
    six and one. */
void runGroups (const Section* sections, int numSections, double* frames, int numFrames) noexcept
{
    const auto numGroups = (numSections + maxGroupSize - 1) / maxGroupSize;

    for (int g = 0, first = 0; g < numGroups; ++g)
    {
        const auto groupSize = (numSections - first) / (numGroups - g);
        const auto* group = sections + first;
        first += groupSize;

        switch (groupSize)
        {
            case 1:
                runGroup<1> (group, frames, numFrames);
                break;
            case 2:
                runGroup<2> (group, frames, numFrames);
                break;
            case 3:
                runGroup<3> (group, frames, numFrames);
                break;
            case 4:
                runGroup<4> (group, frames, numFrames);
                break;
            case 5:
                runGroup<5> (group, frames, numFrames);
                break;
            case 6:
                runGroup<6> (group, frames, numFrames);
                break;
            default:
                jassertfalse;
                break;
        }
    }
}

#if ORVIX_STEREO_FMA
/** Pairs of sections per skewed pass: their states stay in the sixteen 256-bit registers. */
constexpr int maxSkewedPairs = 3;

/** One pass of numPairs pairs of sections, the two sections of a pair side by side in one 256-bit
    register: left and right of the earlier section in the low half, of the later one in the high
    half, with fused multiply-adds.

    Section k of the pass works on sample t - k at step t. Every section then takes its input from
    what the step before produced, so within a step no section waits for the one ahead of it, and
    one step costs about one section's recursion whatever the number of pairs. The first and the last
    2 numPairs - 1 steps reach outside the block; there, the lanes outside keep their state, and
    what they compute is never used: their input came from lanes outside too. */
template <int numPairs>
struct SkewedPass
{
    __m256d b0[numPairs], b1[numPairs], b2[numPairs], a1[numPairs], a2[numPairs];
    __m256d s1[numPairs], s2[numPairs], y[numPairs];

    ORVIX_TARGET_FMA void load (const Section* sections) noexcept
    {
        for (int p = 0; p < numPairs; ++p)
        {
            const auto& early = sections[2 * p];
            const auto& late = sections[2 * p + 1];

            const auto& e = *early.coefficients;
            const auto& l = *late.coefficients;
            b0[p] = _mm256_setr_pd (e.b0, e.b0, l.b0, l.b0);
            b1[p] = _mm256_setr_pd (e.b1, e.b1, l.b1, l.b1);
            b2[p] = _mm256_setr_pd (e.b2, e.b2, l.b2, l.b2);
            a1[p] = _mm256_setr_pd (e.a1, e.a1, l.a1, l.a1);
            a2[p] = _mm256_setr_pd (e.a2, e.a2, l.a2, l.a2);
            s1[p] = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_load_pd (early.state->s1)), _mm_load_pd (late.state->s1), 1);
            s2[p] = _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_load_pd (early.state->s2)), _mm_load_pd (late.state->s2), 1);
            y[p] = _mm256_setzero_pd();
        }
    }

    ORVIX_TARGET_FMA void store (const Section* sections) const noexcept
    {
        for (int p = 0; p < numPairs; ++p)
        {
            _mm_store_pd (sections[2 * p].state->s1, _mm256_castpd256_pd128 (s1[p]));
            _mm_store_pd (sections[2 * p].state->s2, _mm256_castpd256_pd128 (s2[p]));
            _mm_store_pd (sections[2 * p + 1].state->s1, _mm256_extractf128_pd (s1[p], 1));
            _mm_store_pd (sections[2 * p + 1].state->s2, _mm256_extractf128_pd (s2[p], 1));
        }
    }

    template <bool isAtEdge>
    ORVIX_TARGET_FMA __attribute__ ((always_inline)) void step (double* frames, int t, int numFrames) noexcept
    {
        // The new frame, in the high half, is the input of the first section.
        const auto input = t < numFrames ? _mm256_broadcast_pd (reinterpret_cast<const __m128d*> (frames + 2 * t)) : _mm256_setzero_pd();

        // Backwards, so that each pair still finds the previous step's outputs of the pair before.
#pragma GCC unroll 4
        for (int p = numPairs - 1; p >= 0; --p)
        {
            // Low half: the output of the section before (the previous pair's high half, or the new
            // frame); high half: the output of this pair's own earlier section.
            const auto x = _mm256_permute2f128_pd (p == 0 ? input : y[p - 1], y[p], 0x21);
            const auto out = _mm256_fmadd_pd (b0[p], x, s1[p]);
            auto next1 = _mm256_fnmadd_pd (a1[p], out, _mm256_fmadd_pd (b1[p], x, s2[p]));
            auto next2 = _mm256_fnmadd_pd (a2[p], out, _mm256_mul_pd (b2[p], x));

            if constexpr (isAtEdge)
            {
                const auto isInside = [&] (int k) { return t - k >= 0 && t - k < numFrames ? -1ll : 0ll; };
                const auto early = isInside (2 * p), late = isInside (2 * p + 1);
                const auto inside = _mm256_castsi256_pd (_mm256_setr_epi64x (early, early, late, late));
                next1 = _mm256_blendv_pd (s1[p], next1, inside);
                next2 = _mm256_blendv_pd (s2[p], next2, inside);
            }

            s1[p] = next1;
            s2[p] = next2;
            y[p] = out;
        }

        // The last section finished the frame it started 2 numPairs - 1 steps ago.
        const auto finished = t - (2 * numPairs - 1);
        if (finished >= 0)
            _mm_store_pd (frames + 2 * finished, _mm256_extractf128_pd (y[numPairs - 1], 1));
    }

    ORVIX_TARGET_FMA void run (const Section* sections, double* frames, int numFrames) noexcept
    {
        load (sections);

        const auto numSteps = numFrames + 2 * numPairs - 1;
        const auto fullFrom = std::min (2 * numPairs - 1, numFrames);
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
ORVIX_TARGET_FMA void runSkewed (const Section* sections, int numSections, double* frames, int numFrames) noexcept
{
    constexpr int maxPassSize = 2 * maxSkewedPairs;
    static constexpr StereoBiquadCascade::Coefficients passThrough { 1.0, 0.0, 0.0, 0.0, 0.0 };

    const auto numPasses = (numSections + maxPassSize - 1) / maxPassSize;

    for (int pass = 0, first = 0; pass < numPasses; ++pass)
    {
        const auto passSize = (numSections - first) / (numPasses - pass);
        StereoBiquadCascade::State spareState;
        Section padded[maxPassSize];
        std::copy (sections + first, sections + first + passSize, padded);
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
            case 3:
                SkewedPass<3>().run (padded, frames, numFrames);
                break;
            default:
                jassertfalse;
                break;
        }
    }
}
#endif

inline void flushDecayed (double& v) noexcept
{
    if (! (std::abs (v) > 1.0e-8 && std::abs (v) < std::numeric_limits<double>::infinity()))
        v = 0.0;
}
} // namespace

bool StereoBiquadCascade::append (const Coefficients* coefficients, State* states, int count) noexcept
{
    if (count < 0 || count > maxSections - numSections)
        return false;

    for (int k = 0; k < count; ++k)
        sections[(size_t) (numSections + k)] = { coefficients + k, states + k };

    numSections += count;
    return true;
}

void StereoBiquadCascade::process (double* frames, int numFrames, bool allowFused) const noexcept
{
    jassert ((reinterpret_cast<std::uintptr_t> (frames) & 15) == 0);
    if (numFrames <= 0 || numSections == 0)
        return;

#if ORVIX_STEREO_FMA
    if (allowFused && hasFusedMultiplyAdd)
    {
        runSkewed (sections.data(), numSections, frames, numFrames);
        return;
    }
#endif

#if ! ORVIX_STEREO_FMA
    juce::ignoreUnused (allowFused);
#endif
    runGroups (sections.data(), numSections, frames, numFrames);
}

void StereoBiquadCascade::flushDecayedStates() const noexcept
{
    for (int k = 0; k < numSections; ++k)
    {
        auto& state = *sections[(size_t) k].state;
        for (auto* values : { state.s1, state.s2 })
        {
            flushDecayed (values[0]);
            flushDecayed (values[1]);
        }
    }
}

void StereoBiquadCascade::interleave (const float* left, const float* right, double* frames, int numFrames) noexcept
{
    if (right == nullptr)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            frames[2 * i] = (double) left[i];
            frames[2 * i + 1] = 0.0;
        }
        return;
    }

    for (int i = 0; i < numFrames; ++i)
    {
        frames[2 * i] = (double) left[i];
        frames[2 * i + 1] = (double) right[i];
    }
}

void StereoBiquadCascade::deinterleave (const double* frames, float* left, float* right, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
        left[i] = (float) frames[2 * i];

    if (right != nullptr)
        for (int i = 0; i < numFrames; ++i)
            right[i] = (float) frames[2 * i + 1];
}
} // namespace bdx
