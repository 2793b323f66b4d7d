#pragma once

#include <array>

namespace bdx
{
/** A chain of biquad sections in transposed direct form II, run in 64-bit precision over a stereo pair
    whose two channels share one SIMD register.

    The sections run in passes over the whole block, several sections per pass, so that their
    recursions overlap in the processor instead of each waiting for its own previous sample. Where
    the CPU has 256-bit registers and fused multiply-adds, two sections share a register and each
    pass is skewed by one sample per section (a kernel of its own, built for that instruction set and
    chosen when the cascade first runs). The caller owns coefficients and states and keeps them alive
    and unchanged while the cascade runs. Holds no heap memory; adding and running never allocate. */
class StereoBiquadCascade
{
public:
    /** Running coefficients of one section, normalised by a0. */
    struct Coefficients
    {
        double b0 = 0.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    /** The two state values of one section for the left and the right channel. */
    struct alignas (16) State
    {
        double s1[2] {};
        double s2[2] {};
    };

    /** Sections of three stages of the longest design. */
    static constexpr int maxSections = 48;

    /** Appends count sections; adds nothing and returns false when they would not all fit. */
    bool append (const Coefficients* coefficients, State* states, int count) noexcept;

    void clear() noexcept { numSections = 0; }
    int size() const noexcept { return numSections; }
    bool isEmpty() const noexcept { return numSections == 0; }

    /** Runs every section, in order, over numFrames interleaved frames (left, right) in place. frames
        must be 16-byte aligned. Uses the 256-bit fused multiply-add passes where the CPU has them,
        unless allowFused is false (the two differ only in rounding). */
    void process (double* frames, int numFrames, bool allowFused = true) const noexcept;

    /** The same over two float channels in place, each frame taken into doubles and back inside the
        passes (no copies of the block); right may be null for silence in and no output. Between
        passes (more than six sections) the signal is a float. */
    void process (float* left, float* right, int numFrames, bool allowFused = true) const noexcept;

    /** Sets to zero every state value whose magnitude is not above 1e-8 or is not finite: keeps
        denormals out and lets the chain recover after NaN or Inf samples. Once per block. */
    void flushDecayedStates() const noexcept;

    /** Interleaves two float channels into frames of doubles; right may be null for silence. */
    static void interleave (const float* left, const float* right, double* frames, int numFrames) noexcept;
    /** Writes frames of doubles back to two float channels; right may be null to drop that channel. */
    static void deinterleave (const double* frames, float* left, float* right, int numFrames) noexcept;

    /** One section as the cascade sees it: where its coefficients and its state live. */
    struct Section
    {
        const Coefficients* coefficients = nullptr;
        State* state = nullptr;
    };

    /** Two float channels as the passes take their frames; right may be null. */
    struct FloatChannels
    {
        float* left = nullptr;
        float* right = nullptr;
    };

private:
    /** The 256-bit fused multiply-add passes; only where the build has them and the CPU runs them. */
    static bool canRunSkewed() noexcept;
    static void runSkewed (const Section* sections, int numSections, double* frames, int numFrames) noexcept;
    static void runSkewed (const Section* sections, int numSections, FloatChannels channels, int numFrames) noexcept;

    std::array<Section, maxSections> sections {};
    int numSections = 0;
};
} // namespace bdx
