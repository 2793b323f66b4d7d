/*
 * Interpolates equally spaced samples with a sum of shifted degree-5 B-splines. fit() solves a
 * five-diagonal linear system for n + 4 coefficients, and operator() sums the few basis functions
 * that reach the point asked for. Coefficient j belongs to the basis function centred on sample
 * position j - 2, an offset that both methods rely on.
 */
#include "QuinticSplineInterpolator.h"

#include <algorithm>
#include <cmath>

namespace bdx
{
quintic_spline_interpolator::quintic_spline_interpolator (const float* y, std::size_t n, double t0, double h, double leftDerivative, double leftSecondDerivative, double rightDerivative, double rightSecondDerivative)
{
    fit (y, n, t0, h, leftDerivative, leftSecondDerivative, rightDerivative, rightSecondDerivative);
}

double quintic_spline_interpolator::basis (double x) noexcept
{
    x = std::abs (x);

    // Outside the support the result is exactly 0. Inside it, for example at x = 0, u runs 3, 2, 1
    // and the sum is 243 - 6 * 32 + 15 = 66, giving 66 / 120 = 0.55.
    if (x >= 3.0)
        return 0.0;

    // truncated-power form of the degree-5 B-spline, mirrored so that only the terms left of x count
    constexpr double binomial[] = { 1.0, 6.0, 15.0, 20.0, 15.0, 6.0, 1.0 };
    double sum = 0.0;

    for (int k = 0; k < 6; ++k)
    {
        const double u = 3.0 - x - (double) k;

        if (u <= 0.0)
            break;

        const double u2 = u * u;
        sum += ((k % 2 == 0) ? 1.0 : -1.0) * binomial[k] * u2 * u2 * u;
    }

    return sum / 120.0;
}

void quintic_spline_interpolator::fit (const float* y, std::size_t n, double t0, double h, double a1, double a2, double b1, double b2)
{
    // A NaN spacing also fails h > 0.0 and leaves the spline empty.
    numSamples = n >= 2 && h > 0.0 ? n : 0;
    start = t0;
    step = h;

    if (numSamples == 0)
        return;

    // One equation per sample plus two end conditions on each side.
    const auto m = n + 4;
    coefficients.resize (m);
    band.resize (5 * m);

    const auto at = [this] (std::size_t row, int offset) -> double& { return band[5 * row + (std::size_t) (offset + 2)]; };
    // The elimination overwrites the band, so values from the previous fit must be cleared.
    std::fill (band.begin(), band.end(), 0.0);

    auto& rhs = coefficients; // solved in place

    // Row 0 combines the value, first-derivative and second-derivative equations at the first
    // sample so that coefficients 3 and 4 cancel. Row 1 does the same with value and first
    // derivative, cancelling only coefficient 4. This keeps both rows within two places of the
    // diagonal.
    at (0, 0) = 1.0;
    at (0, 1) = 10.0;
    at (0, 2) = 9.0;
    rhs[0] = 20.0 * y[0] - 12.0 * h * a1 + 2.0 * h * h * a2;

    at (1, -1) = 1.0;
    at (1, 0) = 18.0;
    at (1, 1) = 33.0;
    at (1, 2) = 8.0;
    rhs[1] = 60.0 * y[0] - 12.0 * h * a1;

    for (std::size_t k = 2; k <= n + 1; ++k)
    {
        // These weights are 120 * basis() at distances 2, 1, 0, 1, 2, hence the factor 120 on the
        // sample.
        at (k, -2) = 1.0;
        at (k, -1) = 26.0;
        at (k, 0) = 66.0;
        at (k, 1) = 26.0;
        at (k, 2) = 1.0;
        rhs[k] = 120.0 * y[k - 2];
    }

    // The last two rows mirror rows 1 and 0; the first-derivative terms change sign because the
    // direction is reversed.
    at (n + 2, -2) = 8.0;
    at (n + 2, -1) = 33.0;
    at (n + 2, 0) = 18.0;
    at (n + 2, 1) = 1.0;
    rhs[n + 2] = 60.0 * y[n - 1] + 12.0 * h * b1;

    at (n + 3, -2) = 9.0;
    at (n + 3, -1) = 10.0;
    at (n + 3, 0) = 1.0;
    rhs[n + 3] = 20.0 * y[n - 1] + 12.0 * h * b1 + 2.0 * h * h * b2;

    // banded elimination below the diagonal; the upper band gains no fill-in
    for (std::size_t c = 0; c + 1 < m; ++c)
    {
        const double pivot = at (c, 0);

        // Only the two rows below can hold a value in column c. For c = 0, row 1 has factor 1 and
        // its 18, 33 become 8, 24.
        for (std::size_t r = c + 1; r <= std::min (c + 2, m - 1); ++r)
        {
            const int offset = (int) c - (int) r;
            const double factor = at (r, offset) / pivot;

            if (factor == 0.0)
                continue;

            at (r, offset) = 0.0;
            for (int j = 1; j <= 2; ++j)
                at (r, offset + j) -= factor * at (c, j);

            rhs[r] -= factor * rhs[c];
        }
    }

    // Back substitution from the last row up: the entries above index i already hold solved
    // coefficients, while entry i is still the right-hand side.
    for (std::size_t i = m; i-- > 0;)
    {
        double value = rhs[i];

        for (int j = 1; j <= 2 && i + (std::size_t) j < m; ++j)
            value -= at (i, j) * coefficients[i + (std::size_t) j];

        coefficients[i] = value / at (i, 0);
    }
}

double quintic_spline_interpolator::operator() (double t) const noexcept
{
    // Written as ! (t >= start) so that a NaN position gives 0 too.
    if (numSamples == 0 || ! (t >= start) || t > start + (double) (numSamples - 1) * step)
        return 0.0;

    const double x = (t - start) / step;
    const auto last = (long) numSamples + 3;
    // Keeps the j with |x - j + 2| <= 3: x = 2.5 gives j = 2 to 7. The clamps keep the index
    // inside the n + 4 coefficients near the ends.
    const auto first = std::max (0L, (long) std::ceil (x - 1.0));
    const auto end = std::min (last, (long) std::floor (x + 5.0));
    double sum = 0.0;

    for (long j = first; j <= end; ++j)
        sum += coefficients[(std::size_t) j] * basis (x - (double) j + 2.0);

    return sum;
}
} // namespace bdx
