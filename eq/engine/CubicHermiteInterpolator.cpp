/*
 * Evaluates a piecewise cubic curve from points and slopes, and computes slopes that restrain
 * overshoot. makeMakimaInterpolator runs makimaSlopes over the points and then moves all three
 * arrays into a shared interpolator. Nothing refits by itself: a caller that rewrites values() in
 * place has to run makimaSlopes again into slopes().
 */
#include "CubicHermiteInterpolator.h"

#include <algorithm>
#include <cmath>

namespace bdx
{
template <typename RandomAccessContainer>
cubic_hermite_interpolator<RandomAccessContainer>::cubic_hermite_interpolator (RandomAccessContainer&& x, RandomAccessContainer&& y, RandomAccessContainer&& dydx)
    : xs (std::move (x)), ys (std::move (y)), ss (std::move (dydx))
{
    jassert (xs.size() == ys.size() && xs.size() == ss.size() && xs.size() >= 2);
}

template <typename RandomAccessContainer>
typename cubic_hermite_interpolator<RandomAccessContainer>::Real cubic_hermite_interpolator<RandomAccessContainer>::operator() (Real x) const noexcept
{
    const auto n = xs.size();

    if (n == 0)
        return Real (0);

    if (! (x > xs[0])) // NaN lands here as well
        return ys[0];

    if (x >= xs[n - 1])
        return ys[n - 1];

    // x now lies strictly inside the range, so b is between 1 and n - 1. An x on an abscissa
    // becomes the left end: with xs 0, 1, 3 and x = 1, b is 2, a is 1 and t is 0, which gives
    // ys[1].
    const auto b = (std::size_t) (std::upper_bound (xs.begin(), xs.end(), x) - xs.begin());
    const auto a = b - 1;
    const auto h = xs[b] - xs[a];
    const auto t = (x - xs[a]) / h;
    const auto u = Real (1) - t;

    return u * u * (Real (1) + Real (2) * t) * ys[a]
           + t * t * (Real (3) - Real (2) * t) * ys[b]
           + u * u * t * h * ss[a]
           + t * t * (t - Real (1)) * h * ss[b];
}

void makimaSlopes (const float* x, const float* y, float* slopes, std::size_t n, float leftSlope, float rightSlope) noexcept
{
    if (n == 0)
        return;

    slopes[0] = leftSlope;
    slopes[n - 1] = rightSlope;

    if (n < 4)
    {
        // too few points for the weights: plain average of the neighbouring segments
        for (std::size_t i = 1; i + 1 < n; ++i)
            slopes[i] = 0.5f * ((y[i] - y[i - 1]) / (x[i] - x[i - 1]) + (y[i + 1] - y[i]) / (x[i + 1] - x[i]));
        return;
    }

    // segment slopes m(-1) .. m(n-1), the outer two extrapolated linearly
    const auto segment = [x, y] (std::size_t i) { return (y[i + 1] - y[i]) / (x[i + 1] - x[i]); };

    float mPrev2 = 2.0f * segment (0) - segment (1); // m(i - 2) for i = 1
    float mPrev = segment (0);
    float mHere = segment (1);

    for (std::size_t i = 1; i + 1 < n; ++i)
    {
        // At the last interior point segment (i + 1) would read past the arrays, so the next slope
        // is extrapolated from the last two.
        const float mNext = i + 1 < n - 1 ? segment (i + 1) : 2.0f * mHere - mPrev;
        const float w1 = std::abs (mNext - mHere) + 0.5f * std::abs (mNext + mHere);
        const float w2 = std::abs (mPrev - mPrev2) + 0.5f * std::abs (mPrev + mPrev2);
        const float denominator = w1 + w2;
        // Each side's slope is weighted by the variation on the other side: slopes 0, 0, 1, 1 give
        // w1 = 1 and w2 = 0, so s = 0 and the flat stretch stays flat.
        const float s = (w1 * mPrev + w2 * mHere) / denominator;
        // On level data both weights are 0 and s is 0 / 0, so the slope falls back to 0.
        slopes[i] = denominator > 0.0f && std::isfinite (s) ? s : 0.0f;

        mPrev2 = mPrev;
        mPrev = mHere;
        mHere = mNext;
    }
}

std::shared_ptr<cubic_hermite_interpolator<std::vector<float>>> makeMakimaInterpolator (std::vector<float> x, std::vector<float> y, float leftSlope, float rightSlope)
{
    std::vector<float> s (x.size());
    makimaSlopes (x.data(), y.data(), s.data(), x.size(), leftSlope, rightSlope);
    return std::make_shared<cubic_hermite_interpolator<std::vector<float>>> (std::move (x), std::move (y), std::move (s));
}

template class cubic_hermite_interpolator<std::vector<float>>;
} // namespace bdx
