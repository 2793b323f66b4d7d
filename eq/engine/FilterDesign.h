#pragma once

#include "FixedList.h"

#include <cstddef>

namespace bdx
{
/** Type number of an equaliser filter stage; 0 to 7 follow the type choice list, BandShelf has no entry. */
enum class FilterType : int
{
    Peak = 0,
    LowShelf = 1,
    LowPass = 2,
    HighShelf = 3,
    HighPass = 4,
    Notch = 5,
    BandPass = 6,
    TiltShelf = 7,
    BandShelf = 8
};

/** One section H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2); a0 is not always 1. */
struct BiquadSection
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
};

/** The most sections one design can hold (Peak or BandShelf of order 16). */
constexpr std::size_t maxFilterSections = 16;

/** A cascade of sections in processing order; empty passes the signal unchanged. Held in place, so
    a design never allocates and may run on the audio thread. */
using FilterDesign = FixedList<BiquadSection, maxFilterSections>;

/** Q values of the sections of one cascade. */
using SectionQs = FixedList<double, maxFilterSections>;

/** Numerator and denominator both 1 + z^-1 + z^-2: reproduces its input exactly. */
constexpr BiquadSection passThroughSection { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 };

/** Multiplies its input by gain the same way the pass-through section passes it. */
constexpr BiquadSection flatGainSection (double gain) noexcept
{
    return { gain, gain, gain, 1.0, 1.0, 1.0 };
}

/** A polynomial p0 + p1 z^-1 + p2 z^-2, or its squared-magnitude coordinates (P0, P1, P2). */
struct Polynomial
{
    double c0 = 0.0, c1 = 0.0, c2 = 0.0;
};

/** Squared-magnitude coordinates of a polynomial: |p(w)|^2 = P0 phi0(w) + P1 phi1(w) + P2 phi2(w). */
Polynomial squaredMagnitudeCoordinates (const Polynomial& p) noexcept;

/** Denominator (1, a1, a2) whose poles are the impulse-invariant images of s^2 + 2 zeta w0 s + c^2 w0^2. */
Polynomial matchedPoles (double omega0, double zeta, double c) noexcept;

/** Turns squared-magnitude coordinates back into a polynomial with that squared magnitude. */
Polynomial factorSquaredMagnitude (const Polynomial& coordinates) noexcept;

/** The floor(order / 2) section Q values of a cascade: Butterworth at q = 1/sqrt(2), spread by q otherwise. */
SectionQs makeSectionQs (std::size_t order, double q) noexcept;

/** Band edge ratio k(q) = e^asinh(1 / (2q)): the edges of a band of Q q lie at w0 / k and w0 * k. */
double bandEdgeRatio (double q) noexcept;

BiquadSection designPeakSection (double omega0, double gain, double q) noexcept;
BiquadSection designLowPassSection (double omega0, double q) noexcept;
BiquadSection designBandPassSection (double omega0, double q) noexcept;
BiquadSection designNotchSection (double omega0, double q) noexcept;
/** Gain 1/sqrt(g) at DC tending to sqrt(g) towards high frequencies. */
BiquadSection designTiltSection (double omega0, double gain, double q) noexcept;
/** First-order section with DC gain 1/sqrt(g) and high-frequency gain near sqrt(g). */
BiquadSection designFirstOrderTilt (double omega0, double gain) noexcept;

FilterDesign designLowPass (std::size_t order, double omega0, double q) noexcept;
FilterDesign designHighPass (std::size_t order, double omega0, double q) noexcept;
/** Gain G at DC, 1 at high frequencies. */
FilterDesign designLowShelf (std::size_t order, double omega0, double gain, double shelfQ) noexcept;
/** Gain 1 at DC, G at high frequencies. */
FilterDesign designHighShelf (std::size_t order, double omega0, double gain, double shelfQ) noexcept;
/** Gain 1/sqrt(G) at DC, sqrt(G) at high frequencies. */
FilterDesign designTiltShelf (std::size_t order, double omega0, double gain, double shelfQ) noexcept;
/** A flat band of gain G between w0 / k(q) and w0 * k(q); empty for orders up to 2. */
FilterDesign designBandShelf (std::size_t order, double omega0, double gain, double q) noexcept;

/** Designs one equaliser stage. type is a FilterType value (others give the pass-through section),
    gains are in dB, order is the filter order (1, 2, 4, ... 16). Pure and allocation-free: safe on any
    thread. Inputs outside the designable range are brought into it: a sample rate or frequency that is
    not a positive finite number gives the pass-through section, frequencies are kept between 10 Hz and
    0.475 times the sample rate, Q between 0.025 and 40, gain within +-120 dB and orders up to 16. */
FilterDesign designFilter (int type, double frequencyHz, double sampleRate, double gainDb, double q, std::size_t order) noexcept;
} // namespace bdx
