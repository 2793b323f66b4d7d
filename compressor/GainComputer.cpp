#include "GainComputer.h"

#include "FastDecibels.h"

namespace
{
float effectiveRatio (float ratio, bool limit) noexcept
{
    return limit ? 1000.0f : ratio;
}

float effectiveRange (float rangeDb) noexcept
{
    // The top of the range control means "no practical limit".
    return rangeDb >= 60.0f ? 72.0f : rangeDb;
}

/** The Hermite segment from knot a to knot b as a cubic in d = x - xa, minus the identity x. */
GainComputer::KneeSegment makeSegment (float xa, float ya, float ma, float xb, float yb, float mb) noexcept
{
    const double h = (double) xb - xa;
    if (! (h > 0.0))
        return { xa, ya - xa, 0.0f, 0.0f, 0.0f }; // a knee of width 0 is never evaluated
    const double hma = h * ma, hmb = h * mb;
    const double c2 = -3.0 * ya - 2.0 * hma + 3.0 * yb - hmb;
    const double c3 = 2.0 * ya + hma - 2.0 * yb + hmb;
    return { xa, (float) ((double) ya - xa), (float) (ma - 1.0), (float) (c2 / (h * h)), (float) (c3 / (h * h * h)) };
}
} // namespace

GainComputer::GainComputer()
{
    updateKnee();
}

void GainComputer::updateKnee()
{
    const float t = threshold.load();
    const float w = knee.load();
    const float r = effectiveRatio (ratio.load(), limit.load());
    const float depth = kneeDepth.load();
    const float slope = kneeSlope.load();

    Knee table;
    auto& k = table.knots;
    k.x0 = t - w;
    k.x1 = t;
    k.x2 = t + w;
    k.y0 = t - w;
    k.y1 = t - (0.5f - 0.5f / r) * 0.75f * depth * w;
    k.y2 = t + w / r;
    k.m0 = 1.0f;
    k.m1 = slope + (1.0f - slope) / r;
    k.m2 = 1.0f / r;
    table.lower = makeSegment (k.x0, k.y0, k.m0, k.x1, k.y1, k.m1);
    table.upper = makeSegment (k.x1, k.y1, k.m1, k.x2, k.y2, k.m2);
    kneeTable = table;
}

GainComputer::Curve GainComputer::getCurve() const noexcept
{
    const float t = threshold.load();
    const float w = knee.load();
    const float inverse = 1.0f / effectiveRatio (ratio.load(), limit.load());
    const auto& table = kneeTable;
    return { t - w, t + w, table.knots.x1, (1.0f - inverse) * t, inverse - 1.0f, effectiveRange (range.load()),
             table.lower, table.upper };
}

// Cloned like the block loops, so that a single value is computed exactly as in a block.
ORVIX_BLOCK_LOOP float GainComputer::computeGainDb (float inputDb) const noexcept
{
    return getCurve().gainDb (inputDb);
}

ORVIX_BLOCK_LOOP void GainComputer::computeGainDb (float* levelsDb, int numSamples) const noexcept
{
    const auto curve = getCurve();
    for (int i = 0; i < numSamples; ++i)
        levelsDb[i] = curve.gainDb (levelsDb[i]);
}

ORVIX_BLOCK_LOOP void GainComputer::computeGainForSamples (float* samples, int numSamples) const noexcept
{
    const auto curve = getCurve();
    for (int i = 0; i < numSamples; ++i)
        samples[i] = curve.gainDb (FastDecibels::magnitudeToDb (samples[i]));
}
