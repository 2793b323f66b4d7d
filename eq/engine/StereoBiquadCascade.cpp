#include "StereoBiquadCascade.h"

#include <cmath>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#define ORVIX_STEREO_SSE2 1
#else
#define ORVIX_STEREO_SSE2 0
#endif

// Where the compiler can build a fused multiply-add version beside the baseline one, the cascade
// runs it on CPUs that have the instructions (checked once, when the program loads).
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

/** The three operations of a section, each rounded separately. */
struct SeparateOps
{
    static Pair mulAdd (Pair a, Pair b, Pair c) noexcept { return a * b + c; }
    static Pair negMulAdd (Pair a, Pair b, Pair c) noexcept { return c - a * b; }
    static Pair mul (Pair a, Pair b) noexcept { return a * b; }
};

#if ORVIX_STEREO_FMA
/** The same operations fused: one rounding each, and a shorter recursion. */
struct FusedOps
{
    ORVIX_TARGET_FMA static Pair mulAdd (Pair a, Pair b, Pair c) noexcept { return { _mm_fmadd_pd (a.v, b.v, c.v) }; }
    ORVIX_TARGET_FMA static Pair negMulAdd (Pair a, Pair b, Pair c) noexcept { return { _mm_fnmadd_pd (a.v, b.v, c.v) }; }
    ORVIX_TARGET_FMA static Pair mul (Pair a, Pair b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
};

const bool hasFusedMultiplyAdd = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}();
#endif

/** Sections per pass over the block: enough for their recursions to hide each other's latency, few
    enough for all their states to stay in registers. */
constexpr int maxGroupSize = 6;

/** One pass of groupSize sections over the block, their states in registers. */
template <int groupSize, typename Ops>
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
            const auto y = Ops::mulAdd (b0[k], x, s1[k]);
            s1[k] = Ops::negMulAdd (a1[k], y, Ops::mulAdd (b1[k], x, s2[k]));
            s2[k] = Ops::negMulAdd (a2[k], y, Ops::mul (b2[k], x));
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
template <typename Ops>
#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline void
runGroups (const Section* sections, int numSections, double* frames, int numFrames) noexcept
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
                runGroup<1, Ops> (group, frames, numFrames);
                break;
            case 2:
                runGroup<2, Ops> (group, frames, numFrames);
                break;
            case 3:
                runGroup<3, Ops> (group, frames, numFrames);
                break;
            case 4:
                runGroup<4, Ops> (group, frames, numFrames);
                break;
            case 5:
                runGroup<5, Ops> (group, frames, numFrames);
                break;
            case 6:
                runGroup<6, Ops> (group, frames, numFrames);
                break;
            default:
                jassertfalse;
                break;
        }
    }
}

void runSeparate (const Section* sections, int numSections, double* frames, int numFrames) noexcept
{
    runGroups<SeparateOps> (sections, numSections, frames, numFrames);
}

#if ORVIX_STEREO_FMA
ORVIX_TARGET_FMA void runFused (const Section* sections, int numSections, double* frames, int numFrames) noexcept
{
    runGroups<FusedOps> (sections, numSections, frames, numFrames);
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
        runFused (sections.data(), numSections, frames, numFrames);
        return;
    }
#endif

#if ! ORVIX_STEREO_FMA
    juce::ignoreUnused (allowFused);
#endif
    runSeparate (sections.data(), numSections, frames, numFrames);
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
