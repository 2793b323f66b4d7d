#include "StereoBiquadCascade.h"

#include <juce_core/juce_core.h>
#include <xsimd/xsimd.hpp>

#include <cmath>
#include <limits>

namespace bdx
{
namespace
{
/** Left and right sample of one frame in one register. */
using Pair = xsimd::make_sized_batch_t<double, 2>;
using Section = StereoBiquadCascade::Section;

/** Frame i of interleaved doubles, or of two float channels (a missing right one is silence). */
inline Pair readFrame (const double* frames, int i) noexcept
{
    return Pair::load_aligned (frames + 2 * i);
}

inline Pair readFrame (StereoBiquadCascade::FloatChannels channels, int i) noexcept
{
    return Pair { (double) channels.left[i], channels.right != nullptr ? (double) channels.right[i] : 0.0 };
}

inline void writeFrame (double* frames, int i, Pair y) noexcept
{
    y.store_aligned (frames + 2 * i);
}

inline void writeFrame (StereoBiquadCascade::FloatChannels channels, int i, Pair y) noexcept
{
    alignas (16) double v[2];
    y.store_aligned (v);
    channels.left[i] = (float) v[0];
    if (channels.right != nullptr)
        channels.right[i] = (float) v[1];
}

/** Sections per pass over the block: enough for their recursions to hide each other's latency, few
    enough for all their states to stay in registers. */
constexpr int maxGroupSize = 6;

/** One pass of groupSize sections over the block, their states in registers. */
template <int groupSize, typename Frames>
void runGroup (const Section* group, Frames frames, int numFrames) noexcept
{
    constexpr auto n = (size_t) groupSize; // an array bound is a size; the loops count in int
    Pair b0[n], b1[n], b2[n], a1[n], a2[n];
    Pair s1[n], s2[n];

    for (int k = 0; k < groupSize; ++k)
    {
        const auto& c = *group[k].coefficients;
        b0[k] = Pair (c.b0);
        b1[k] = Pair (c.b1);
        b2[k] = Pair (c.b2);
        a1[k] = Pair (c.a1);
        a2[k] = Pair (c.a2);
        s1[k] = Pair::load_aligned (group[k].state->s1);
        s2[k] = Pair::load_aligned (group[k].state->s2);
    }

    for (int i = 0; i < numFrames; ++i)
    {
        auto x = readFrame (frames, i);

        for (int k = 0; k < groupSize; ++k)
        {
            // y = b0 x + s1; s1 = b1 x - a1 y + s2; s2 = b2 x - a2 y. The s2 term is added before the
            // feedback term, which keeps one operation out of the recursion's critical path.
            const auto y = b0[k] * x + s1[k];
            s1[k] = (b1[k] * x + s2[k]) - a1[k] * y;
            s2[k] = b2[k] * x - a2[k] * y;
            x = y;
        }

        writeFrame (frames, i, x);
    }

    for (int k = 0; k < groupSize; ++k)
    {
        s1[k].store_aligned (group[k].state->s1);
        s2[k].store_aligned (group[k].state->s2);
    }
}

/** Runs the sections in groups of near-equal size: seven sections run as four and three, not as
    six and one. */
template <typename Frames>
void runGroups (const Section* sections, int numSections, Frames frames, int numFrames) noexcept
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

inline void flushDecayed (double& v) noexcept
{
    if (! (std::abs (v) > 1.0e-8 && std::abs (v) < std::numeric_limits<double>::infinity()))
        v = 0.0;
}
} // namespace

#if ORVIX_CASCADE_AVX2
bool StereoBiquadCascade::canRunSkewed() noexcept
{
    static const bool hasAvx2 = xsimd::available_architectures().fma3_avx2;
    return hasAvx2;
}
#else
bool StereoBiquadCascade::canRunSkewed() noexcept
{
    return false;
}

void StereoBiquadCascade::runSkewed (const Section*, int, double*, int) noexcept
{
}

void StereoBiquadCascade::runSkewed (const Section*, int, FloatChannels, int) noexcept
{
}
#endif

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

    if (allowFused && canRunSkewed())
        runSkewed (sections.data(), numSections, frames, numFrames);
    else
        runGroups (sections.data(), numSections, frames, numFrames);
}

void StereoBiquadCascade::process (float* left, float* right, int numFrames, bool allowFused) const noexcept
{
    if (numFrames <= 0 || numSections == 0)
        return;

    if (allowFused && canRunSkewed())
        runSkewed (sections.data(), numSections, FloatChannels { left, right }, numFrames);
    else
        runGroups (sections.data(), numSections, FloatChannels { left, right }, numFrames);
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
