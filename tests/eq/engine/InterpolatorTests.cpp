/*
 * Checks two interpolators against Boost's on the same samples, then pins what a comparison alone
 * would not: that the curves pass through the samples, and what they return beyond the ends. They
 * differ there: the makima one holds its end values, while the quintic one returns 0. The last
 * test checks the spline's basis on its own, by values that can be worked out by hand.
 */
#include <eq/engine/CubicHermiteInterpolator.h>
#include <eq/engine/QuinticSplineInterpolator.h>

#include <boost/math/interpolators/cardinal_quintic_b_spline.hpp>
#include <boost/math/interpolators/makima.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST (CubicHermiteInterpolator, MakimaMatchesReferenceOnIrregularSteppyData)
{
    // irregular abscissas, a flat stretch, a step and a peak: where the slope weights matter
    const std::vector<float> x { -10.0f, 0.0f, 3.0f, 4.0f, 9.0f, 15.0f, 16.0f, 22.0f, 30.0f, 31.0f };
    const std::vector<float> y { -100.0f, -100.0f, -100.0f, -40.0f, -20.0f, -20.0f, -20.0f, -70.0f, -60.0f, -140.0f };

    const auto ours = bdx::makeMakimaInterpolator (x, y, 1.0f, -1.0f);
    const auto reference = boost::math::interpolators::makima<std::vector<double>> (std::vector<double> (x.begin(), x.end()), std::vector<double> (y.begin(), y.end()), 1.0, -1.0);

    for (float t = x.front(); t <= x.back(); t += 0.05f)
        ASSERT_NEAR ((*ours) (t), reference ((double) t), 1e-3) << "at " << t;

    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_FLOAT_EQ ((*ours) (x[i]), y[i]);

    // Outside the samples the nearest end value is held. NaN lies on neither side, so it has a
    // result of its own: the first value.
    EXPECT_EQ ((*ours) (-50.0f), y.front());
    EXPECT_EQ ((*ours) (50.0f), y.back());
    EXPECT_EQ ((*ours) (std::nanf ("")), y.front());
}

TEST (QuinticSplineInterpolator, MatchesReferenceAndPassesThroughSamples)
{
    std::vector<float> y (40);
    for (size_t k = 0; k < y.size(); ++k)
        y[k] = (float) (-60.0 + 30.0 * std::sin (0.4 * (double) k) + (k == 20 ? 25.0 : 0.0));

    const double t0 = -5.0, h = 5.0;
    const bdx::quintic_spline_interpolator ours (y.data(), y.size(), t0, h);
    // Double copies of the float samples, so both splines fit exactly the same numbers.
    const std::vector<double> yd (y.begin(), y.end());
    const boost::math::interpolators::cardinal_quintic_b_spline<double> reference (yd.data(), yd.size(), t0, h, { 0.0, 0.0 }, { 0.0, 0.0 });

    const double end = t0 + h * (double) (y.size() - 1);

    for (double t = t0; t <= end; t += 0.37)
        ASSERT_NEAR (ours (t), reference (t), 1e-6 * 60.0) << "at " << t;

    for (size_t k = 0; k < y.size(); ++k)
        EXPECT_NEAR (ours (t0 + h * (double) k), y[k], 1e-4) << k;

    // The last of the 40 samples lies at -5 + 5 * 39 = 190, so these points are 0.1 outside either
    // end.
    EXPECT_EQ (ours (t0 - 0.1), 0.0);
    EXPECT_EQ (ours (end + 0.1), 0.0);
}

TEST (QuinticSplineInterpolator, BasisHasUnitSumAndKnownKnotValues)
{
    EXPECT_NEAR (bdx::quintic_spline_interpolator::basis (0.0), 66.0 / 120.0, 1e-12);
    EXPECT_NEAR (bdx::quintic_spline_interpolator::basis (-1.0), 26.0 / 120.0, 1e-12);
    EXPECT_NEAR (bdx::quintic_spline_interpolator::basis (2.0), 1.0 / 120.0, 1e-12);
    EXPECT_EQ (bdx::quintic_spline_interpolator::basis (3.0), 0.0);

    for (double x = 0.0; x < 1.0; x += 0.1)
    {
        // The basis is zero from a distance of 3 on, so shifts of -4 to 4 cover all that count. At
        // x = 0 they give (1 + 26 + 66 + 26 + 1) / 120 = 1.
        double sum = 0.0;
        for (int j = -4; j <= 4; ++j)
            sum += bdx::quintic_spline_interpolator::basis (x - j);
        EXPECT_NEAR (sum, 1.0, 1e-12);
    }
}
