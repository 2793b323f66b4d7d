/*
 * Checks the compressor's static curve, input level in dB to gain in dB, against hand-worked
 * values and a double-precision reference. Each table row takes a fresh GainComputer, applies its
 * settings, rebuilds the knee and compares both the single-value and the block call. The expected
 * numbers rest on the defaults: threshold -20, ratio 2, knee 6, depth 0.5, slope 0.5. New settings
 * need updateKnee() before they are evaluated, because the knee table keeps its old values until
 * then.
 */
#include <compressor/GainComputer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
struct CurveCase
{
    const char* what;
    std::function<void (GainComputer&)> setUp;
    float inputDb;
    float expectedGainDb;
};

void expectCurve (const CurveCase& c)
{
    SCOPED_TRACE (testing::Message() << c.what << " at " << c.inputDb << " dB");
    GainComputer gc;
    // Rows with {} hold an empty std::function, which would throw std::bad_function_call if
    // called.
    if (c.setUp)
        c.setUp (gc);
    gc.updateKnee();
    EXPECT_NEAR (gc.computeGainDb (c.inputDb), c.expectedGainDb, 1.0e-4f);

    float block[] = { c.inputDb };
    // The block call overwrites levels with gains in place, so block[0] is now the result.
    gc.computeGainDb (block, 1);
    EXPECT_NEAR (block[0], c.expectedGainDb, 1.0e-4f);
}

void setProductDefaults (GainComputer& gc)
{
    gc.setThreshold (-18.0f);
    gc.setRatio (4.0f);
    gc.setKnee (24.0f);
    gc.setKneeDepth (0.33f);
    gc.setKneeSlope (0.5f);
    gc.setRange (60.0f);
}

/** The curve evaluated branch by branch in double, as reference. */
double exactGainDb (double x, double t, double r, double w, double depth, double slope, double range, bool limit)
{
    // Limiting replaces the set ratio with 1000, and a range of 60 or more opens up to 72 dB.
    const double rr = limit ? 1000.0 : r;
    const double g = range >= 60.0 ? 72.0 : range;
    // The knee reaches w dB to each side of the threshold. With w = 0 this branch and the next
    // take every ordinary level, so the division by h below never meets zero.
    if (x <= t - w)
        return 0.0;
    double y;
    if (x >= t + w)
    {
        y = (1.0 - 1.0 / rr) * t + x / rr;
    }
    else
    {
        // The outer knots match the unity line and the ratio line in both value and slope, so the
        // curve joins them without a corner. Depth pulls the middle knot below the threshold: t =
        // -20, r = 2, w = 6 and depth 0.5 give 0.25 * 0.75 * 0.5 * 6 = 0.5625 dB.
        const double xs[] = { t - w, t, t + w };
        const double ys[] = { t - w, t - (0.5 - 0.5 / rr) * 0.75 * depth * w, t + w / rr };
        const double ms[] = { 1.0, slope + (1.0 - slope) / rr, 1.0 / rr };
        const int k = x < t ? 1 : 2;
        const double h = xs[k] - xs[k - 1], d = x - xs[k - 1], u = d / h;
        // Cubic Hermite segment between knots k - 1 and k, with u running from 0 to 1 across it.
        y = ys[k - 1] * (1 + 2 * u) * (1 - u) * (1 - u) + d * ms[k - 1] * (1 - u) * (1 - u)
            + ys[k] * (3 - 2 * u) * u * u + h * ms[k] * (u - 1) * u * u;
    }
    // Keeps the gain within -g to +g. The cubic can rise slightly above the input, as in the
    // +0.01125 dB row below, so both sides need a bound.
    y = std::max (y, x - g);
    y = std::min (y, x + g);
    return y - x;
}
} // namespace

TEST (GainComputer, DefaultCurveFollowsKneeAndLine)
{
    const std::vector<CurveCase> cases {
        { "below knee", {}, -30.0f, 0.0f },
        { "knee start", {}, -26.0f, 0.0f },
        { "middle knot", {}, -20.0f, -0.5625f },
        { "upper half of knee", {}, -17.0f, -1.59375f },
        { "knee end", {}, -14.0f, -3.0f },
        { "line", {}, -10.0f, -5.0f },
        { "line", {}, 0.0f, -10.0f },
        { "line", {}, 10.0f, -15.0f },
    };
    for (const auto& c : cases)
        expectCurve (c);
}

TEST (GainComputer, LimitRangeDepthSlopeKneeAndRatio)
{
    // Limiting at 60 dB in gives -19.92 dB out, a gain of -79.92, which the range cuts to -72, or
    // to -59 when it is set to 59.
    const std::vector<CurveCase> cases {
        { "limit uses ratio 1000", [] (GainComputer& gc) { gc.setLimit (true); }, 0.0f, -19.98f },
        { "range 10 clamps", [] (GainComputer& gc) { gc.setRange (10.0f); }, 10.0f, -10.0f },
        { "range 10 clamps", [] (GainComputer& gc) { gc.setRange (10.0f); }, 0.0f, -10.0f },
        { "range 0", [] (GainComputer& gc) { gc.setRange (0.0f); }, 10.0f, 0.0f },
        { "range 0", [] (GainComputer& gc) { gc.setRange (0.0f); }, -17.0f, 0.0f },
        { "range 60 means 72", [] (GainComputer& gc) { gc.setLimit (true); }, 60.0f, -72.0f },
        { "range 59", [] (GainComputer& gc) { gc.setLimit (true); gc.setRange (59.0f); }, 60.0f, -59.0f },
        { "depth 0 slope 1", [] (GainComputer& gc) { gc.setKneeDepth (0.0f); gc.setKneeSlope (1.0f); }, -20.0f, 0.0f },
        { "depth 0 slope 1", [] (GainComputer& gc) { gc.setKneeDepth (0.0f); gc.setKneeSlope (1.0f); }, -17.0f, -1.125f },
        { "hard knee at threshold", [] (GainComputer& gc) { gc.setKnee (0.0f); }, -20.0f, 0.0f },
        { "hard knee just above", [] (GainComputer& gc) { gc.setKnee (0.0f); }, -19.0f, -0.5f },
        { "hard knee below", [] (GainComputer& gc) { gc.setKnee (0.0f); }, -21.0f, 0.0f },
        { "ratio 1", [] (GainComputer& gc) { gc.setRatio (1.0f); }, -20.0f, 0.0f },
        { "ratio 1", [] (GainComputer& gc) { gc.setRatio (1.0f); }, 10.0f, 0.0f },
        { "product defaults", setProductDefaults, -30.0f, 0.01125f },
        { "product defaults", setProductDefaults, -18.0f, -2.2275f },
        { "product defaults", setProductDefaults, 0.0f, -13.42617f },
        { "product defaults", setProductDefaults, 6.0f, -18.0f },
    };
    for (const auto& c : cases)
        expectCurve (c);
}

TEST (GainComputer, TableFollowsSettingsOnlyAfterUpdate)
{
    GainComputer gc;
    gc.setThreshold (-30.0f);
    // Still the default threshold, as the table has not been rebuilt.
    EXPECT_FLOAT_EQ (gc.getKneeTable().x1, -20.0f);
    gc.updateKnee();
    const auto& k = gc.getKneeTable();
    EXPECT_FLOAT_EQ (k.x0, -36.0f);
    EXPECT_FLOAT_EQ (k.x1, -30.0f);
    EXPECT_FLOAT_EQ (k.x2, -24.0f);
    EXPECT_FLOAT_EQ (k.y1, -30.5625f);
    EXPECT_FLOAT_EQ (k.y2, -27.0f);
    EXPECT_FLOAT_EQ (k.m1, 0.75f);
    EXPECT_FLOAT_EQ (k.m2, 0.5f);
}

TEST (GainComputer, BlockAndSingleValuesMatchExactCurveEverywhere)
{
    struct Settings
    {
        float t, r, w, depth, slope, range;
        bool limit;
    };
    // The 0.0625 knee is only 0.125 dB wide in total, yet the 0.0371 dB steps below still land
    // inside it.
    const Settings settings[] = {
        { -20, 2, 6, 0.5f, 0.5f, 60, false },
        { -18, 4, 24, 0.33f, 0.5f, 60, false },
        { -40, 20, 0.0625f, 1, 0, 30, false },
        { 0, 1.5f, 72, 0, 1, 72, true },
    };
    for (const auto& s : settings)
    {
        GainComputer gc;
        gc.setThreshold (s.t);
        gc.setRatio (s.r);
        gc.setKnee (s.w);
        gc.setKneeDepth (s.depth);
        gc.setKneeSlope (s.slope);
        gc.setRange (s.range);
        gc.setLimit (s.limit);
        gc.updateKnee();

        std::vector<float> levels;
        for (float x = -100.0f; x <= 40.0f; x += 0.0371f)
            levels.push_back (x);
        auto block = levels;
        gc.computeGainDb (block.data(), (int) block.size());

        for (size_t i = 0; i < levels.size(); ++i)
        {
            const double exact = exactGainDb (levels[i], s.t, s.r, s.w, s.depth, s.slope, s.range, s.limit);
            ASSERT_NEAR (block[i], exact, 1.0e-3) << "threshold " << s.t << " at " << levels[i];
            // Both calls must agree to the last bit. ASSERT stops at the first mismatch instead of
            // reporting thousands of levels.
            ASSERT_EQ (block[i], gc.computeGainDb (levels[i]));
        }
    }
}

TEST (GainComputer, LevelThatIsNotANumberGivesNoGain)
{
    GainComputer gc;
    EXPECT_EQ (gc.computeGainDb (std::nanf ("")), 0.0f);
}
