/*
 * Checks the real-input FFT against a directly summed transform and against signals whose spectra
 * are known. The engine is sized with init and works on separate real and imaginary arrays of n /
 * 2 + 1 bins. The object from createFftImpl is sized with setSize, returns magnitudes and gives
 * access to its engine. Further tests cover the scale of the inverse, freedom from allocation once
 * sized, and the behaviour without a size.
 */
#include <eq/engine/FftImpl.h>

#include <support/AllocationCounter.h>
#include <support/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Sums the definition in double precision as the reference. Real input makes the upper bins mirror
// the lower ones, so n / 2 + 1 are enough: 8 bins for a length of 15.
std::vector<std::complex<double>> directDft (const std::vector<float>& x)
{
    const auto n = x.size();
    std::vector<std::complex<double>> bins (n / 2 + 1);

    // Reducing j * k modulo n keeps the angle within one turn, where the sine and cosine lose no
    // digits to a large argument.
    for (std::size_t k = 0; k < bins.size(); ++k)
        for (std::size_t j = 0; j < n; ++j)
            bins[k] += (double) x[j] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * (double) ((j * k) % n) / (double) n);

    return bins;
}
} // namespace

TEST (FftImpl, ForwardMatchesDirectDftForEvenAndOddLengths)
{
    // 12 and 15 are not powers of two, and the odd length has no bin at half the sample rate.
    for (const std::size_t n : { 8u, 12u, 15u, 2048u })
    {
        SCOPED_TRACE (n);
        const auto x = orvix::test::makeNoise ((int) n, 1.0f, 77);
        const auto expected = directDft (x);

        bdx::FftwFFT engine;
        engine.init (n);
        std::vector<float> re (n / 2 + 1), im (n / 2 + 1);
        engine.forward (x.data(), re.data(), im.data());

        // Each bin is a sum of n terms, so the allowed error grows with the length, from 0.00008
        // at 8 to about 0.02 at 2048.
        const double tolerance = 1e-5 * (double) n;

        for (std::size_t k = 0; k < expected.size(); ++k)
        {
            EXPECT_NEAR (re[k], expected[k].real(), tolerance) << "bin " << k;
            EXPECT_NEAR (im[k], expected[k].imag(), tolerance) << "bin " << k;
        }
    }
}

TEST (FftImpl, MagnitudesOfImpulseConstantAndAlternatingInputs)
{
    constexpr std::size_t n = 2048;
    auto front = bdx::createFftImpl();
    front->setSize (n);
    ASSERT_EQ (front->getNumBins(), 1025u);

    // One element more than the 1025 bins, holding a marker that must survive.
    std::vector<float> magnitudes (n / 2 + 2, -1.0f);
    std::vector<float> x (n, 0.0f);

    x[0] = 1.0f;
    front->getMagnitudes (x.data(), magnitudes.data());
    for (std::size_t k = 0; k <= n / 2; ++k)
        ASSERT_NEAR (magnitudes[k], 1.0f, 1e-5f) << "impulse bin " << k;
    EXPECT_EQ (magnitudes[n / 2 + 1], -1.0f) << "wrote past numBins";

    // All of a constant adds up in bin 0: 2048 times -0.5 is -1024, and the magnitude drops the
    // sign.
    std::fill (x.begin(), x.end(), -0.5f);
    front->getMagnitudes (x.data(), magnitudes.data());
    EXPECT_NEAR (magnitudes[0], 0.5f * (float) n, 1e-2f);
    for (std::size_t k = 1; k <= n / 2; ++k)
        ASSERT_NEAR (magnitudes[k], 0.0f, 1e-3f) << "constant bin " << k;

    // Alternating signs are the highest frequency the length can hold, so all 2048 units gather in
    // the last bin.
    for (std::size_t j = 0; j < n; ++j)
        x[j] = j % 2 == 0 ? 1.0f : -1.0f;
    front->getMagnitudes (x.data(), magnitudes.data());
    EXPECT_NEAR (magnitudes[n / 2], (float) n, 1e-2f);
    EXPECT_NEAR (magnitudes[0], 0.0f, 1e-3f);

    // The imaginary parts start at 5, so the zeros expected below must really have been written.
    std::vector<float> re (n / 2 + 1), im (n / 2 + 1, 5.0f);
    front->getEngine().forward (x.data(), re.data(), im.data());
    EXPECT_EQ (im[n / 2], 0.0f);
    EXPECT_EQ (im[0], 0.0f);
}

TEST (FftImpl, InverseRoundTripWithAndWithoutNormalise)
{
    for (const std::size_t n : { 16u, 2048u, 8192u })
    {
        SCOPED_TRACE (n);
        const auto x = orvix::test::makeNoise ((int) n, 0.8f, 5);
        bdx::FftwFFT engine;
        engine.init (n);

        std::vector<float> re (n / 2 + 1), im (n / 2 + 1), y (n);
        engine.forward (x.data(), re.data(), im.data());

        engine.inverse (re.data(), im.data(), y.data(), true);
        for (std::size_t j = 0; j < n; ++j)
            ASSERT_NEAR (y[j], x[j], 1e-5f) << j;

        // Without normalising, the round trip is n times the input. Reusing re and im also
        // requires that the first inverse left them unchanged.
        engine.inverse (re.data(), im.data(), y.data(), false);
        for (std::size_t j = 0; j < n; ++j)
            ASSERT_NEAR (y[j], (float) n * x[j], 1e-5f * (float) n) << j;
    }
}

TEST (FftImpl, TransformsAndRepeatedSizingAllocateNothing)
{
    constexpr std::size_t n = 4096;
    auto front = bdx::createFftImpl();
    front->setSize (n);
    const auto x = orvix::test::makeSine (1000.0, 48000.0, (int) n);
    std::vector<float> magnitudes (n / 2 + 1);

    // Counting starts after the first sizing, which may allocate. Setting the same size again must
    // not.
    orvix::test::ScopedAllocationCounter counter;
    front->setSize (n);
    front->getMagnitudes (x.data(), magnitudes.data());
    EXPECT_EQ (counter.count(), 0u);
}

TEST (FftImpl, WithoutSizeNothingIsWrittenAndResizingWorks)
{
    auto front = bdx::createFftImpl();
    std::vector<float> x (64, 1.0f), magnitudes (33, -1.0f);
    front->getMagnitudes (x.data(), magnitudes.data());
    EXPECT_EQ (magnitudes[0], -1.0f);

    front->setSize (32);
    // Size 0 after a real size has to bring back the state in which nothing is written.
    front->setSize (0);
    front->getMagnitudes (x.data(), magnitudes.data());
    EXPECT_EQ (magnitudes[0], -1.0f);

    front->setSize (64);
    front->getMagnitudes (x.data(), magnitudes.data());
    // Bin 0 is the sum of 64 ones.
    EXPECT_NEAR (magnitudes[0], 64.0f, 1e-4f);
}
