#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

namespace bdx
{
/** Cardinal quintic B-spline interpolant through n samples at equally spaced abscissas t0 + k h.

    The end conditions fix the first and second derivatives at both ends. Refitting with the same number of samples
    reuses the storage, so a caller that refits every frame allocates nothing. Outside t0 .. t0 + (n - 1) h it
    gives 0. */
class quintic_spline_interpolator
{
public:
    quintic_spline_interpolator() = default;
    quintic_spline_interpolator (const float* y, std::size_t n, double t0, double h, double leftDerivative = 0.0, double leftSecondDerivative = 0.0, double rightDerivative = 0.0, double rightSecondDerivative = 0.0);

    /** Fits the spline to n >= 2 samples (fewer leave it empty: every evaluation gives 0). */
    void fit (const float* y, std::size_t n, double t0, double h, double leftDerivative = 0.0, double leftSecondDerivative = 0.0, double rightDerivative = 0.0, double rightSecondDerivative = 0.0);

    double operator() (double t) const noexcept;

    /** The centred cardinal B-spline of degree 5 (support -3 .. 3). */
    static double basis (double x) noexcept;

private:
    std::size_t numSamples = 0;
    double start = 0.0, step = 1.0;
    std::vector<double> coefficients;
    std::vector<double> band; // five diagonals per row, offsets -2 .. +2

    JUCE_LEAK_DETECTOR (quintic_spline_interpolator)
};
} // namespace bdx
