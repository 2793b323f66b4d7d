#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

/** Marks a whole-block function of the compressor to be compiled twice, for AVX2 with FMA (x86-64-v3)
    and for the baseline instruction set, the better one being chosen when the program loads. Its
    loops are plain code that the compiler vectorises for each. ThreadSanitizer cannot run the
    load-time resolvers (they run before it starts), so its builds keep the baseline only. */
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__) && ! defined(__SANITIZE_THREAD__)
#define ORVIX_BLOCK_LOOP __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
#define ORVIX_BLOCK_LOOP
#endif

/** Marks a helper of such a function that must be inlined into it: a helper left as a call would run
    with the baseline instruction set. */
#if defined(__GNUC__)
#define ORVIX_LOOP_HELPER inline __attribute__ ((always_inline))
#else
#define ORVIX_LOOP_HELPER inline
#endif

/** Decibel conversions for whole blocks: branch-free, so that loops over them vectorise, and
    accurate to about 1e-4 dB over the compressor's range. */
struct FastDecibels
{
    /** 20 log10 (max (|v|, 1e-6)), but never below -100 dB; a sample that is not finite counts
        as silence. */
    ORVIX_LOOP_HELPER static float magnitudeToDb (float v) noexcept
    {
        float a = std::abs (v);
        a = a <= std::numeric_limits<float>::max() ? a : 0.0f;
        a = a > 1.0e-6f ? a : 1.0e-6f;

        std::uint32_t bits;
        std::memcpy (&bits, &a, sizeof (bits));
        int exponent = (int) (bits >> 23) - 127; // a is positive and normal here
        bits = (bits & 0x007fffffu) | 0x3f800000u;
        float m;
        std::memcpy (&m, &bits, sizeof (m)); // mantissa in [1, 2)

        // Centre the mantissa on 1 (m in [0.707, 1.414]) so that a short polynomial suffices.
        const bool fold = m > 1.41421356f;
        m = fold ? m * 0.5f : m;
        exponent = fold ? exponent + 1 : exponent;

        // 20 log10 (1 + x) = x P(x): a near-minimax fit, within 4e-6 dB, and exactly 0 at 1.
        const float x = m - 1.0f;
        const float p = 8.68589856f + x * (-4.34302103f + x * (2.89357934f + x * (-2.16455291f + x * (1.78281738f + x * (-1.61330326f + x * 1.01258418f)))));

        const float db = (float) exponent * 6.02059991f + x * p;
        return db > -100.0f ? db : -100.0f;
    }

    /** 10^(dB / 20), or 0 at -100 dB and below (also for a value that is not a number). */
    ORVIX_LOOP_HELPER static float dbToGain (float db) noexcept
    {
        float x = db * 0.166096405f; // log2 (10) / 20
        x = x > -126.0f ? x : -126.0f;
        x = x < 126.0f ? x : 126.0f;
        const int n = (int) (x + 127.5f) - 127; // nearest integer, as the sum stays positive
        const float f = x - (float) n;          // in [-0.5, 0.5]

        // 2^f by a near-minimax fit, good to about 2.5e-7 at |f| <= 0.5.
        const float p = 1.00000008f + f * (0.693147188f + f * (0.240221075f + f * (0.0555035711f + f * (0.00967603192f + f * 0.00133908634f))));

        const std::uint32_t bits = (std::uint32_t) (n + 127) << 23;
        float scale;
        std::memcpy (&scale, &bits, sizeof (scale));
        return db > -100.0f ? p * scale : 0.0f;
    }
};
