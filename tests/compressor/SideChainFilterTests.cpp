/*
 * Checks SideChainFilter against the closed-form second-order design, against measured sine gains,
 * and for how its state survives rate changes and non-finite samples. The frequency tests share
 * responseDb, which resets the filter, runs the same sine through two channels and turns the
 * settled magnitude into decibels. Coefficients have to be set before that probe, since it only
 * clears state.
 */
#include <compressor/SideChainFilter.h>

#include <support/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
/** Response in dB of the filter to a sine, measured after it has settled. */
double responseDb (SideChainFilter& filter, double frequencyHz, double sampleRate)
{
    // A quarter of a second, 12000 samples at 48 kHz; only the second half is measured, after the
    // start-up transient.
    const int n = (int) (sampleRate / 4);
    auto sine = orvix::test::makeSine (frequencyHz, sampleRate, n);
    juce::AudioBuffer<float> buffer (2, n);
    buffer.copyFrom (0, 0, sine.data(), n);
    buffer.copyFrom (1, 0, sine.data(), n);
    // One filter is probed at several frequencies in turn, so the tail of the previous sine must
    // go first.
    filter.reset();
    filter.process (buffer);
    const double m0 = orvix::test::magnitudeAt (buffer.getReadPointer (0), n / 2, n, frequencyHz, sampleRate);
    const double m1 = orvix::test::magnitudeAt (buffer.getReadPointer (1), n / 2, n, frequencyHz, sampleRate);
    // Equal input has to give equal output, which fails if the channels share state.
    EXPECT_DOUBLE_EQ (m0, m1);
    return 20.0 * std::log10 (m0);
}
} // namespace

TEST (SideChainFilter, CoefficientsAreTheNormalisedSecondOrderSections)
{
    for (bool lowPass : { true, false })
    {
        SCOPED_TRACE (lowPass ? "low-pass" : "high-pass");
        const double fs = 48000.0, f = 1060.0, q = 0.707;
        SideChainFilter filter (fs);
        filter.setCoefficients (f, q, lowPass);

        const double w = 2.0 * juce::MathConstants<double>::pi * f / fs;
        const double alpha = std::sin (w) / (2.0 * q);
        const double a0 = 1.0 + alpha;
        const double b1 = (lowPass ? 1.0 - std::cos (w) : -(1.0 + std::cos (w))) / a0;
        const auto& c = filter.getCoefficients();
        EXPECT_NEAR (c.b1, b1, 1.0e-12);
        // The high-pass b1 is negative, so dividing by -2 gives a positive b0 of (1 + cos w) / (2
        // a0).
        EXPECT_NEAR (c.b0, b1 / (lowPass ? 2.0 : -2.0), 1.0e-12);
        EXPECT_NEAR (c.b2, c.b0, 1.0e-12);
        EXPECT_NEAR (c.a1, -2.0 * std::cos (w) / a0, 1.0e-12);
        EXPECT_NEAR (c.a2, (1.0 - alpha) / a0, 1.0e-12);
    }
}

TEST (SideChainFilter, CornerIsThreeDecibelsDown)
{
    for (double fs : { 44100.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (fs);
        SideChainFilter low (fs), high (fs);
        low.setCoefficients (1060.0, 0.707, true);
        high.setCoefficients (60.0, 0.707, false);
        // The gain at the corner equals Q, and 20 log10 (0.707) is -3.01 dB.
        EXPECT_NEAR (responseDb (low, 1060.0, fs), -3.01, 0.05);
        EXPECT_NEAR (responseDb (high, 60.0, fs), -3.01, 0.05);
        EXPECT_NEAR (responseDb (low, 100.0, fs), 0.0, 0.05);
        EXPECT_NEAR (responseDb (high, 1000.0, fs), 0.0, 0.05);
        // A decade above the corner a second-order slope has dropped about 40 dB.
        EXPECT_LT (responseDb (low, 10600.0, fs), -38.0);
    }
}

TEST (SideChainFilter, ResetAndRateChangeKeepCoefficients)
{
    SideChainFilter filter (44100.0);
    filter.setCoefficients (1000.0, 0.707, true);
    const auto before = filter.getCoefficients();

    // The coefficients are not redesigned for the new rate, so the 1000 Hz corner moves to 1000 *
    // 96000 / 44100, about 2177 Hz.
    filter.setSampleRate (96000.0);
    filter.setNumChannels (filter.getNumChannels(), true);
    filter.reset();
    EXPECT_EQ (filter.getCoefficients().b0, before.b0);
    EXPECT_EQ (filter.getCoefficients().a1, before.a1);

    // Still filtering after the reset, with the 44.1 kHz design.
    EXPECT_NEAR (responseDb (filter, 1000.0 * 96000.0 / 44100.0, 96000.0), -3.01, 0.05);
}

TEST (SideChainFilter, NonFiniteInputDoesNotStickInState)
{
    SideChainFilter filter (48000.0);
    filter.setCoefficients (60.0, 0.707, false);
    juce::AudioBuffer<float> buffer (3, 64);
    buffer.clear();
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 10, std::numeric_limits<float>::infinity());
    buffer.setSample (2, 10, 1.0f);
    filter.process (buffer);
    EXPECT_EQ (filter.getNumChannels(), 3);

    // With silence going in, whatever comes out is left over from the first block's state.
    buffer.clear();
    filter.process (buffer);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 0.0f);
    EXPECT_NE (buffer.getSample (2, 0), 0.0f) << "the third channel keeps ringing";
}
