#include "GainComputer.h"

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
};

/** Written with selects only, so that the block loop vectorises; the result is the same as
    the branch-by-branch evaluation. */
inline float evaluate (const Curve& c, float x) noexcept
{
    const auto& k = c.knots;

    // Cubic Hermite segment between the knot below x and the first knot above it.
    const bool upperSegment = x >= k.x1;
    const float xa = upperSegment ? k.x1 : k.x0;
    const float ya = upperSegment ? k.y1 : k.y0;
    const float ma = upperSegment ? k.m1 : k.m0;
    const float xb = upperSegment ? k.x2 : k.x1;
    const float yb = upperSegment ? k.y2 : k.y1;
    const float mb = upperSegment ? k.m2 : k.m1;
    const float h = xb - xa;
    const float d = x - xa;
    const float t = d / h;
    const float u = 1.0f - t;
    const float u2 = u * u;
    const float t2 = t * t;
    float y = ya * (1.0f + 2.0f * t) * u2 + d * ma * u2 + yb * (3.0f - 2.0f * t) * t2 + h * mb * (t - 1.0f) * t2;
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

Curve takeCurve (float threshold, float knee, float ratio, bool limit, float range, const GainComputer::KneeTable& table) noexcept
{
    const float r = effectiveRatio (ratio, limit);
    const float inverse = 1.0f / r;
    return { threshold - knee, threshold + knee, (1.0f - inverse) * threshold, inverse, effectiveRange (range), table };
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

    auto table = std::make_unique<KneeTable>();
    table->x0 = t - w;
    table->x1 = t;
    table->x2 = t + w;
    table->y0 = t - w;
    table->y1 = t - (0.5f - 0.5f / r) * 0.75f * depth * w;
    table->y2 = t + w / r;
    table->m0 = 1.0f;
    table->m1 = slope + (1.0f - slope) / r;
    table->m2 = 1.0f / r;
    kneeTable = std::move (table);
}

float GainComputer::computeGainDb (float inputDb) const noexcept
{
    const auto curve = takeCurve (threshold.load(), knee.load(), ratio.load(), limit.load(), range.load(), *kneeTable);
    return evaluate (curve, inputDb);
}

void GainComputer::computeGainDb (float* levelsDb, int numSamples) const noexcept
{
    const auto curve = takeCurve (threshold.load(), knee.load(), ratio.load(), limit.load(), range.load(), *kneeTable);
    for (int i = 0; i < numSamples; ++i)
        levelsDb[i] = evaluate (curve, levelsDb[i]);
}
