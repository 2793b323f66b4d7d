#include "GainComputer.h"

#include "FastDecibels.h"

namespace
{
/** One consistent snapshot of the settings and the knee, taken once per call or block. */
struct Curve
{
    float lowerEdgeDb;  // T - W: at or below it the curve is the identity
    float upperEdgeDb;  // T + W: at or above it the curve is the compressor line
    float lineOffsetDb; // (1 - 1/R') T
    float inverseRatio; // 1/R'
    float rangeDb;      // G
    GainComputer::KneeTable knots;
    GainComputer::KneeSegment lower, upper;
};

/** Written with selects only, so that the block loop vectorises; the result is the same as
    the branch-by-branch evaluation. */
inline float evaluate (const Curve& c, float x) noexcept
{
    const auto& k = c.knots;

    // The cubic Hermite segment between the knot below x and the first knot above it.
    const bool upperSegment = x >= k.x1;
    const auto& lo = c.lower;
    const auto& up = c.upper;
    const float d = x - (upperSegment ? up.start : lo.start);
    const float c1 = upperSegment ? up.c1 : lo.c1;
    const float c2 = upperSegment ? up.c2 : lo.c2;
    const float c3 = upperSegment ? up.c3 : lo.c3;
    const float c0 = upperSegment ? up.c0 : lo.c0;
    float y = c0 + d * (c1 + d * (c2 + d * c3));
    y = x < k.x0 ? k.y0 : y;
    y = x >= k.x2 ? k.y2 : y;

    y = x >= c.upperEdgeDb ? c.lineOffsetDb + x * c.inverseRatio : y;

    const float lowest = x - c.rangeDb;
    const float highest = x + c.rangeDb;
    y = y < lowest ? lowest : y;
    y = y > highest ? highest : y;

    // At or below the knee (and for a level that is not a number) the gain is unchanged.
    return x > c.lowerEdgeDb ? y - x : 0.0f;
}

float effectiveRatio (float ratio, bool limit) noexcept
{
    return limit ? 1000.0f : ratio;
}

float effectiveRange (float rangeDb) noexcept
{
    // The top of the range control means "no practical limit".
    return rangeDb >= 60.0f ? 72.0f : rangeDb;
}

/** The Hermite segment from knot a to knot b as a cubic in d = x - xa. */
GainComputer::KneeSegment makeSegment (float xa, float ya, float ma, float xb, float yb, float mb) noexcept
{
    const double h = (double) xb - xa;
    if (! (h > 0.0))
        return { xa, ya, 0.0f, 0.0f, 0.0f }; // a knee of width 0 is never evaluated
    const double hma = h * ma, hmb = h * mb;
    const double c2 = -3.0 * ya - 2.0 * hma + 3.0 * yb - hmb;
    const double c3 = 2.0 * ya + hma - 2.0 * yb + hmb;
    return { xa, ya, (float) (hma / h), (float) (c2 / (h * h)), (float) (c3 / (h * h * h)) };
}
} // namespace

struct GainComputerCurve
{
    static Curve take (const GainComputer& gc) noexcept
    {
        const float threshold = gc.threshold.load();
        const float knee = gc.knee.load();
        const float inverse = 1.0f / effectiveRatio (gc.ratio.load(), gc.limit.load());
        const auto& table = *gc.kneeTable;
        return { threshold - knee, threshold + knee, (1.0f - inverse) * threshold, inverse, effectiveRange (gc.range.load()),
                 table.knots, table.lower, table.upper };
    }
};

namespace
{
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

    auto table = std::make_unique<Knee>();
    auto& k = table->knots;
    k.x0 = t - w;
    k.x1 = t;
    k.x2 = t + w;
    k.y0 = t - w;
    k.y1 = t - (0.5f - 0.5f / r) * 0.75f * depth * w;
    k.y2 = t + w / r;
    k.m0 = 1.0f;
    k.m1 = slope + (1.0f - slope) / r;
    k.m2 = 1.0f / r;
    table->lower = makeSegment (k.x0, k.y0, k.m0, k.x1, k.y1, k.m1);
    table->upper = makeSegment (k.x1, k.y1, k.m1, k.x2, k.y2, k.m2);
    kneeTable = std::move (table);
}

float GainComputer::computeGainDb (float inputDb) const noexcept
{
    return evaluate (GainComputerCurve::take (*this), inputDb);
}

ORVIX_BLOCK_LOOP void GainComputer::computeGainDb (float* levelsDb, int numSamples) const noexcept
{
    const auto curve = GainComputerCurve::take (*this);
    for (int i = 0; i < numSamples; ++i)
        levelsDb[i] = evaluate (curve, levelsDb[i]);
}

ORVIX_BLOCK_LOOP void GainComputer::computeGainForSamples (float* samples, int numSamples) const noexcept
{
    const auto curve = GainComputerCurve::take (*this);
    for (int i = 0; i < numSamples; ++i)
        samples[i] = evaluate (curve, FastDecibels::magnitudeToDb (samples[i]));
}
