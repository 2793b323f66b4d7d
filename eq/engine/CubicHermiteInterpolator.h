#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace bdx
{
/** Piecewise cubic Hermite interpolant through points (x, y) with the slopes dydx; abscissas strictly increasing.

    Outside the abscissas it holds the end values. The values and slopes can be rewritten in place over the same
    abscissas, so a caller that refits every frame allocates nothing. */
template <typename RandomAccessContainer>
class cubic_hermite_interpolator
{
public:
    using Real = typename RandomAccessContainer::value_type;

    cubic_hermite_interpolator (RandomAccessContainer&& x, RandomAccessContainer&& y, RandomAccessContainer&& dydx);

    Real operator() (Real x) const noexcept;

    std::size_t size() const noexcept { return xs.size(); }
    const RandomAccessContainer& abscissas() const noexcept { return xs; }
    RandomAccessContainer& values() noexcept { return ys; }
    RandomAccessContainer& slopes() noexcept { return ss; }

private:
    RandomAccessContainer xs, ys, ss;
};

/** Modified Akima slopes of n points: the end slopes are the given values, the interior ones weigh the
    neighbouring segment slopes so that flat stretches and steps do not overshoot. */
void makimaSlopes (const float* x, const float* y, float* slopes, std::size_t n, float leftSlope, float rightSlope) noexcept;

/** A shared modified-Akima interpolant through (x, y) with the given end slopes. */
std::shared_ptr<cubic_hermite_interpolator<std::vector<float>>> makeMakimaInterpolator (std::vector<float> x, std::vector<float> y, float leftSlope, float rightSlope);
} // namespace bdx
