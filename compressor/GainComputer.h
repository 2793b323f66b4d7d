#pragma once

#include "FastDecibels.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

/** The static compressor curve: the gain change in dB for an input level in dB, with a spline knee. */
class GainComputer
{
public:
    /** The three knots of the knee: inputs, outputs and slopes. Replaced whole by updateKnee. */
    struct KneeTable
    {
        float x0, x1, x2;
        float y0, y1, y2;
        float m0, m1, m2;
    };

    GainComputer();

    // [message thread] Each setter only stores its value; call updateKnee afterwards.
    void setThreshold (float thresholdDb) noexcept { threshold.store (thresholdDb); }
    void setRatio (float newRatio) noexcept { ratio.store (newRatio); }
    void setKnee (float kneeDb) noexcept { knee.store (kneeDb); }
    void setKneeDepth (float depth) noexcept { kneeDepth.store (depth); }
    void setKneeSlope (float slope) noexcept { kneeSlope.store (slope); }
    void setRange (float rangeDb) noexcept { range.store (rangeDb); }
    void setLimit (bool shouldLimit) noexcept { limit.store (shouldLimit); }

    float getThreshold() const noexcept { return threshold.load(); }
    float getRatio() const noexcept { return ratio.load(); }
    float getKnee() const noexcept { return knee.load(); }
    float getKneeDepth() const noexcept { return kneeDepth.load(); }
    float getKneeSlope() const noexcept { return kneeSlope.load(); }
    float getRange() const noexcept { return range.load(); }
    bool isLimiting() const noexcept { return limit.load(); }

    /** Rebuilds the knee table from the current settings and frees the previous one.
        No reader may be inside computeGainDb meanwhile (callers hold the engine lock). */
    void updateKnee();

    const KneeTable& getKneeTable() const noexcept { return kneeTable.knots; }

    /** The gain change in dB for an input level in dB; negative values reduce the signal. */
    float computeGainDb (float inputDb) const noexcept;

    /** Replaces numSamples input levels in dB by their gain changes in dB, as computeGainDb would
        give them; the settings are read once for the whole block. [audio thread] */
    void computeGainDb (float* levelsDb, int numSamples) const noexcept;

    /** Replaces numSamples samples by the gain changes for their levels (magnitudes measured as
        20 log10 |v|, at least -100 dB; a sample that is not finite counts as silence). [audio thread] */
    void computeGainForSamples (float* samples, int numSamples) const noexcept;

    /** A knee segment as a cubic in the distance d from its first knot, giving the gain change
        (output minus input level) directly. */
    struct KneeSegment
    {
        float start, c0, c1, c2, c3;
    };

    /** One consistent snapshot of the settings and the knee, for evaluating a whole block. */
    struct Curve
    {
        float lowerEdgeDb;       // T - W: at or below it the gain is unchanged
        float upperEdgeDb;       // T + W: at or above it the curve is the compressor line
        float middleKnotDb;      // T: where the upper knee segment takes over
        float lineOffsetDb;      // (1 - 1/R') T, the line's gain change at 0 dB in
        float lineSlopeMinusOne; // 1/R' - 1
        float rangeDb;           // G
        KneeSegment lower, upper;

        /** Written with selects only, so that block loops over it vectorise. */
        ORVIX_LOOP_HELPER float gainDb (float x) const noexcept
        {
            const bool upperSegment = x >= middleKnotDb;
            const float d = x - (upperSegment ? upper.start : lower.start);
            const float c0 = upperSegment ? upper.c0 : lower.c0;
            const float c1 = upperSegment ? upper.c1 : lower.c1;
            const float c2 = upperSegment ? upper.c2 : lower.c2;
            const float c3 = upperSegment ? upper.c3 : lower.c3;
            float g = c0 + d * (c1 + d * (c2 + d * c3));
            g = x >= upperEdgeDb ? lineOffsetDb + x * lineSlopeMinusOne : g;
            g = g > -rangeDb ? g : -rangeDb;
            g = g < rangeDb ? g : rangeDb;
            // At or below the knee (and for a level that is not a number) the gain is unchanged.
            return x > lowerEdgeDb ? g : 0.0f;
        }
    };

    /** Snapshot of the current settings and knee. Callers hold the engine lock (see updateKnee). */
    Curve getCurve() const noexcept;

private:
    std::atomic<float> threshold { -20.0f };
    std::atomic<float> ratio { 2.0f };
    std::atomic<float> knee { 6.0f };
    std::atomic<float> kneeDepth { 0.5f };
    std::atomic<float> kneeSlope { 0.5f };
    std::atomic<float> range { 60.0f };
    std::atomic<bool> limit { false };
    struct Knee
    {
        KneeTable knots;
        KneeSegment lower, upper;
    };
    /** Rebuilt in place, without allocating, so that the audio thread's parameter dispatch may rebuild it;
        readers and the rebuild share the owner's engine lock. */
    Knee kneeTable {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainComputer)
};
