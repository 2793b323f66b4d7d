#include "FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace bdx
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double sqrtHalf = 0.70710678118654752440;

// Lowest corner frequency of a band-shelf part that still gets a real shelf, and highest one.
constexpr double bandShelfLowestEdge = pi / 2400.0;
constexpr double bandShelfHighestEdge = 11.0 * pi / 12.0;

// Below this corner the low-pass and band-pass sections match away from the (too close) corner.
constexpr double lowCornerLimit = pi / 32.0;

/** phi0, phi1, phi2 of the squared-magnitude coordinates at one angular frequency. phi1 is taken from
    sin^2 directly (not as 1 - phi0) so that low frequencies keep their precision. */
struct Phi
{
    explicit Phi (double omega) noexcept
    {
        const auto s = std::sin (0.5 * omega);
        const auto c = std::cos (0.5 * omega);
        p1 = s * s;
        p0 = c * c;
        p2 = 4.0 * p0 * p1;
    }

    double squaredMagnitude (const Polynomial& coords) const noexcept { return coords.c0 * p0 + coords.c1 * p1 + coords.c2 * p2; }

    double p0 = 1.0, p1 = 0.0, p2 = 0.0;
};

/** |A(w)|^2 of matchedPoles (w0, zeta, c) as the product over its poles p of |1 - p e^-jw|^2, each written
    (1 - |p|)^2 + 4 |p| sin^2 ((arg p - w) / 2) with 1 - |p| from expm1: exact to the last digits where the
    poles crowd towards z = 1 and the squared magnitude is tiny. */
double matchedPolesSquaredMagnitude (double omega0, double zeta, double c, double omega) noexcept
{
    const auto factor = [omega] (double logRadius, double angle) {
        const auto oneMinusRadius = -std::expm1 (logRadius);
        const auto s = std::sin (0.5 * (angle - omega));
        return oneMinusRadius * oneMinusRadius + 4.0 * std::exp (logRadius) * s * s;
    };

    if (c >= zeta)
    {
        const auto logRadius = -zeta * omega0;
        const auto angle = omega0 * std::sqrt (c * c - zeta * zeta);
        return factor (logRadius, angle) * factor (logRadius, -angle);
    }

    const auto r = std::sqrt (zeta * zeta - c * c);
    return factor ((r - zeta) * omega0, 0.0) * factor (-(r + zeta) * omega0, 0.0);
}

/** Coordinates (P0, P1, P2) whose squared magnitude meets three targets. The first point lies at DC
    (fixing P0) or at Nyquist (fixing P1); the other two give a 2x2 system, solved by Cramer's rule. */
Polynomial matchThreePoints (bool firstAtNyquist, double firstTarget, double omegaB, double targetB, double omegaC, double targetC) noexcept
{
    const Phi pb (omegaB), pc (omegaC);
    Polynomial result;

    // Unknowns u (P1 or P0) and P2: u * x + P2 * y = r at both points.
    double xb, xc, rb, rc;
    if (firstAtNyquist)
    {
        result.c1 = firstTarget;
        xb = pb.p0;
        xc = pc.p0;
        rb = targetB - firstTarget * pb.p1;
        rc = targetC - firstTarget * pc.p1;
    }
    else
    {
        result.c0 = firstTarget;
        xb = pb.p1;
        xc = pc.p1;
        rb = targetB - firstTarget * pb.p0;
        rc = targetC - firstTarget * pc.p0;
    }

    const auto det = xb * pc.p2 - pb.p2 * xc;
    if (det == 0.0)
        return result;

    const auto u = (rb * pc.p2 - pb.p2 * rc) / det;
    result.c2 = (xb * rc - rb * xc) / det;

    if (firstAtNyquist)
        result.c0 = u;
    else
        result.c1 = u;

    return result;
}

BiquadSection makeSection (const Polynomial& numerator, const Polynomial& denominator) noexcept
{
    return { numerator.c0, numerator.c1, numerator.c2, denominator.c0, denominator.c1, denominator.c2 };
}

/** Multiplies the numerator of every section by factor. */
void scaleNumerators (FilterDesign& design, double factor) noexcept
{
    for (auto& s : design)
    {
        s.b0 *= factor;
        s.b1 *= factor;
        s.b2 *= factor;
    }
}

std::size_t sectionsForOrder (std::size_t order) noexcept
{
    return order / 2;
}
} // namespace

Polynomial squaredMagnitudeCoordinates (const Polynomial& p) noexcept
{
    const auto sum = p.c0 + p.c1 + p.c2;
    const auto alternating = p.c0 - p.c1 + p.c2;
    return { sum * sum, alternating * alternating, -4.0 * p.c0 * p.c2 };
}

Polynomial matchedPoles (double omega0, double zeta, double c) noexcept
{
    const auto e = std::exp (-zeta * omega0);
    double a1;

    if (c >= zeta)
    {
        a1 = -2.0 * e * std::cos (omega0 * std::sqrt (c * c - zeta * zeta));
    }
    else
    {
        // 2 e cosh (w0 r) written as the sum of the two real poles, which neither overflows nor
        // loses the small pole when zeta * w0 is large.
        const auto r = std::sqrt (zeta * zeta - c * c);
        a1 = -(std::exp ((r - zeta) * omega0) + std::exp (-(r + zeta) * omega0));
    }

    return { 1.0, a1, std::exp (-2.0 * zeta * omega0) };
}

Polynomial factorSquaredMagnitude (const Polynomial& coordinates) noexcept
{
    const auto s0 = std::sqrt (std::max (coordinates.c0, 0.0));
    const auto s1 = std::sqrt (std::max (coordinates.c1, 0.0));
    const auto w = 0.5 * (s0 + s1);
    const auto p0 = 0.5 * (w + std::sqrt (std::max (w * w + coordinates.c2, 0.0)));
    const auto p1 = 0.5 * (s0 - s1);
    const auto p2 = p0 != 0.0 ? -coordinates.c2 / (4.0 * p0) : 0.0;
    return { p0, p1, p2 };
}

SectionQs makeSectionQs (std::size_t order, double q) noexcept
{
    SectionQs qs;
    const auto m = sectionsForOrder (order);
    if (m == 0)
        return qs;

    const auto md = (double) m;
    const auto p = std::sqrt (2.0) * q;
    const auto shared = std::pow (p, 1.0 / md);
    const auto spread = 12.0 * std::log10 (p) / std::pow ((double) order, 1.5);

    for (std::size_t i = 0; i < m; ++i)
    {
        const auto butterworth = 1.0 / (2.0 * std::cos ((2.0 * (double) i + 1.0) * pi / (4.0 * md)));
        qs.push_back (shared * butterworth * std::pow (2.0, ((double) i - md / 2.0 + 0.5) * spread));
    }

    return qs;
}

double bandEdgeRatio (double q) noexcept
{
    return std::pow (2.0, std::asinh (0.5 / q) * 2.0 / std::log (2.0) * 0.5);
}

BiquadSection designPeakSection (double omega0, double gain, double q) noexcept
{
    const auto a = matchedPoles (omega0, 1.0 / (2.0 * q * std::sqrt (gain)), 1.0);
    const auto ac = squaredMagnitudeCoordinates (a);
    const Phi phi (omega0);

    const auto g2 = gain * gain;
    const auto r1 = g2 * phi.squaredMagnitude (ac);
    const auto r2 = g2 * (ac.c1 - ac.c0 + 4.0 * (phi.p0 - phi.p1) * ac.c2);

    Polynomial b;
    b.c0 = ac.c0;
    b.c2 = (r1 - phi.p1 * r2 - b.c0) / (4.0 * phi.p1 * phi.p1);
    b.c1 = r2 + b.c0 + 4.0 * (phi.p1 - phi.p0) * b.c2;

    return makeSection (factorSquaredMagnitude (b), a);
}

BiquadSection designLowPassSection (double omega0, double q) noexcept
{
    const auto a = matchedPoles (omega0, 1.0 / (2.0 * q), 1.0);
    const auto ac = squaredMagnitudeCoordinates (a);
    const auto w02 = omega0 * omega0;

    const auto target = [&] (double omega) {
        const auto d = w02 - omega * omega;
        const auto damping = omega0 * omega / q;
        return Phi (omega).squaredMagnitude (ac) * w02 * w02 / (d * d + damping * damping);
    };

    Polynomial b;
    if (omega0 > lowCornerLimit)
    {
        const auto wb = 0.5 * omega0;
        b = matchThreePoints (false, target (0.0), wb, target (wb), omega0, target (omega0));
    }
    else
    {
        const auto wc = 0.5 * (omega0 + pi);
        b = matchThreePoints (true, target (pi), omega0, target (omega0), wc, target (wc));
    }

    return makeSection (factorSquaredMagnitude (b), a);
}

BiquadSection designBandPassSection (double omega0, double q) noexcept
{
    const auto a = matchedPoles (omega0, 1.0 / (2.0 * q), 1.0);
    const auto ac = squaredMagnitudeCoordinates (a);

    Polynomial b;
    if (omega0 > lowCornerLimit)
    {
        // Match the value and slope of |A|^2 at w0 with a zero at DC: gain 1 at the centre.
        const Phi phi (omega0);
        const auto r1 = phi.squaredMagnitude (ac);
        const auto r2 = ac.c1 - ac.c0 + 4.0 * (phi.p0 - phi.p1) * ac.c2;
        b.c0 = 0.0;
        b.c2 = (r1 - phi.p1 * r2) / (4.0 * phi.p1 * phi.p1);
        b.c1 = r2 + 4.0 * (phi.p1 - phi.p0) * b.c2;
    }
    else
    {
        // The match points lie so close together that their targets differ only in the ninth digit or
        // so, while |A|^2 from the coordinates (A0 phi0 + A1 phi1 + A2 phi2) keeps hardly four digits
        // down here: its terms nearly cancel. Taken from the poles instead, it keeps them all.
        const auto w02 = omega0 * omega0;
        const auto target = [&] (double omega) {
            const auto d = w02 - omega * omega;
            const auto damping = omega0 * omega / q;
            const auto damping2 = damping * damping;
            return matchedPolesSquaredMagnitude (omega0, 1.0 / (2.0 * q), 1.0, omega) * damping2 / (d * d + damping2);
        };
        const auto wc = omega0 * bandEdgeRatio (q);
        b = matchThreePoints (false, target (0.0), omega0, target (omega0), wc, target (wc));
    }

    return makeSection (factorSquaredMagnitude (b), a);
}

BiquadSection designNotchSection (double omega0, double q) noexcept
{
    const auto cosW0 = std::cos (omega0);
    const Polynomial b { 1.0, -2.0 * cosW0, 1.0 };
    const Polynomial bc { (2.0 - 2.0 * cosW0) * (2.0 - 2.0 * cosW0), (2.0 + 2.0 * cosW0) * (2.0 + 2.0 * cosW0), -4.0 };

    const auto k = bandEdgeRatio (q);
    const auto lower = omega0 / k;
    auto upper = omega0 * k;
    if (upper >= pi)
        upper = 0.5 * (lower + omega0);

    const auto w02 = omega0 * omega0;
    const auto target = [&] (double omega) {
        const auto d = w02 - omega * omega;
        const auto damping = omega0 * omega / q;
        return Phi (omega).squaredMagnitude (bc) * (d * d + damping * damping) / (d * d);
    };

    const auto a = factorSquaredMagnitude (matchThreePoints (false, target (0.0), lower, target (lower), upper, target (upper)));
    return makeSection (b, a);
}

BiquadSection designTiltSection (double omega0, double gain, double q) noexcept
{
    const auto w = gain > 1.0 ? 1.0 / gain : gain;
    const auto d = std::sqrt (w);
    const auto amp = std::sqrt (d);

    const auto a = matchedPoles (omega0, amp / (2.0 * q), amp);
    const auto ac = squaredMagnitudeCoordinates (a);

    const auto w02 = omega0 * omega0;
    const auto k = (amp * omega0 / q) * (amp * omega0 / q);
    const auto target = [&] (double omega) {
        const auto o2 = omega * omega;
        const auto num = (w02 - d * o2) * (w02 - d * o2) + k * o2;
        const auto den = (d * w02 - o2) * (d * w02 - o2) + k * o2;
        return Phi (omega).squaredMagnitude (ac) * num / den;
    };

    // Match points from where the prototype's slope is steepest; D = 0 (section Q of exactly 1/sqrt 2)
    // takes the fallback points, as the neighbouring Q values just below it do.
    auto wb = 0.5 * omega0;
    auto wc = omega0;
    const auto dd = (2.0 * q * q - 1.0) * d;
    const auto ee = -2.0 * (q * omega0) * (q * omega0) * (w + 1.0);
    const auto ff = ee * ee - 4.0 * dd * dd * w02 * w02;

    if (dd != 0.0 && ff > 0.0)
    {
        const auto x1 = (std::sqrt (ff) - ee) / (2.0 * dd);
        const auto x2 = (-ee - std::sqrt (ff)) / (2.0 * dd);
        if (x1 >= 0.0 && x2 >= 0.0)
        {
            const auto e = std::sqrt (x1);
            const auto f = std::sqrt (x2);
            if (e < pi || f < pi)
            {
                wb = std::min (e, f);
                wc = std::min (std::max (e, f), pi);
            }
            else
            {
                wb = 0.5 * pi;
                wc = pi;
            }
        }
    }

    const auto solve = [&] (double omegaC) { return matchThreePoints (false, target (0.0), wb, target (wb), omegaC, target (omegaC)); };
    const auto accepted = [] (const Polynomial& p) {
        if (! (p.c0 > 0.0 && p.c1 > 0.0))
            return false;
        const auto half = 0.5 * (std::sqrt (p.c0) + std::sqrt (p.c1));
        return half * half + p.c2 > 0.0;
    };

    const auto first = solve (wc);
    auto chosen = first;
    auto found = accepted (first);
    for (int attempt = 1; attempt < 19 && ! found; ++attempt)
    {
        wc = 0.5 * (wc + pi);
        chosen = solve (wc);
        found = accepted (chosen);
    }
    if (! found)
        chosen = first;

    const auto h = factorSquaredMagnitude (chosen);
    return gain <= 1.0 ? makeSection (h, a) : makeSection (a, h);
}

BiquadSection designFirstOrderTilt (double omega0, double gain) noexcept
{
    const auto fc = omega0 / pi;
    const auto fm = 0.75 * fc;
    const auto phiM = 1.0 - std::cos (pi * fm);
    const auto scale = 2.0 / (pi * pi);

    const auto alpha = scale * (1.0 / (gain * fc * fc) + 1.0 / (fm * fm)) - 1.0 / phiM;
    const auto beta = scale * (gain / (fc * fc) + 1.0 / (fm * fm)) - 1.0 / phiM;

    const auto a1 = -alpha / (1.0 + alpha + std::sqrt (std::max (1.0 + 2.0 * alpha, 0.0)));
    const auto r = -beta / (1.0 + beta + std::sqrt (std::max (1.0 + 2.0 * beta, 0.0)));

    const auto b0 = (1.0 + a1) / ((1.0 + r) * std::sqrt (gain));
    return { b0, r * b0, 0.0, 1.0, a1, 0.0 };
}

FilterDesign designLowPass (std::size_t order, double omega0, double q) noexcept
{
    FilterDesign design;
    if (order == 1)
    {
        const auto fc = omega0 / pi;
        const auto fm = 0.5 * std::sqrt (1.0 + fc * fc);
        const auto h2 = fc * fc / (fm * fm + fc * fc);
        const auto p = std::exp (-omega0);
        const auto beta = (h2 - 1.0) / (1.0 - std::cos (pi * fm)) + 2.0 * p * h2 / ((1.0 - p) * (1.0 - p));
        const auto r = -beta / (1.0 + beta + std::sqrt (std::max (1.0 + 2.0 * beta, 0.0)));
        const auto b0 = (1.0 - p) / (1.0 + r);
        design.push_back ({ b0, r * b0, 0.0, 1.0, -p, 0.0 });
        return design;
    }

    for (auto sectionQ : makeSectionQs (order, q))
        design.push_back (designLowPassSection (omega0, sectionQ));
    return design;
}

FilterDesign designHighPass (std::size_t order, double omega0, double q) noexcept
{
    FilterDesign design;
    if (order == 1)
    {
        const auto wm = 0.5 * omega0;
        const auto s = std::sin (0.5 * wm) * std::sin (0.5 * wm);
        const auto p = std::exp (-omega0);
        const auto t = ((1.0 - p) * (1.0 - p) * (1.0 - s) + (1.0 + p) * (1.0 + p) * s) * wm * wm / (omega0 * omega0 + wm * wm);
        const auto b0 = 0.5 * std::sqrt (t / s);
        design.push_back ({ b0, -b0, 0.0, 1.0, -p, 0.0 });
        return design;
    }

    const Phi phi (omega0);
    for (auto sectionQ : makeSectionQs (order, q))
    {
        const auto a = matchedPoles (omega0, 1.0 / (2.0 * sectionQ), 1.0);
        const auto b0 = sectionQ * std::sqrt (phi.squaredMagnitude (squaredMagnitudeCoordinates (a))) / (4.0 * phi.p1);
        design.push_back ({ b0, -2.0 * b0, b0, 1.0, a.c1, a.c2 });
    }
    return design;
}

namespace
{
/** The shelves share one shape: a cascade of tilt sections, each with the M-th root of the gain,
    and a numerator factor that sets the level of the flat side. */
FilterDesign designTiltCascade (std::size_t order, double omega0, double gain, double shelfQ, bool invertTilt, bool scaleBySqrtGain) noexcept
{
    FilterDesign design;
    if (order == 1)
    {
        design.push_back (designFirstOrderTilt (omega0, invertTilt ? 1.0 / gain : gain));
        if (scaleBySqrtGain)
            scaleNumerators (design, std::sqrt (gain));
        return design;
    }

    const auto m = sectionsForOrder (order);
    if (m == 0)
        return design;

    const auto perSection = std::pow (gain, 1.0 / (double) m);
    for (auto sectionQ : makeSectionQs (order, shelfQ))
        design.push_back (designTiltSection (omega0, invertTilt ? 1.0 / perSection : perSection, sectionQ));

    if (scaleBySqrtGain)
        scaleNumerators (design, std::sqrt (perSection));
    return design;
}
} // namespace

FilterDesign designLowShelf (std::size_t order, double omega0, double gain, double shelfQ) noexcept
{
    return designTiltCascade (order, omega0, gain, shelfQ, true, true);
}

FilterDesign designHighShelf (std::size_t order, double omega0, double gain, double shelfQ) noexcept
{
    return designTiltCascade (order, omega0, gain, shelfQ, false, true);
}

FilterDesign designTiltShelf (std::size_t order, double omega0, double gain, double shelfQ) noexcept
{
    return designTiltCascade (order, omega0, gain, shelfQ, false, false);
}

FilterDesign designBandShelf (std::size_t order, double omega0, double gain, double q) noexcept
{
    FilterDesign design;
    if (order <= 2)
        return design;

    const auto k = bandEdgeRatio (q);
    const auto lower = omega0 / k;
    const auto upper = omega0 * k;

    if (lower > bandShelfLowestEdge)
        design.append (designLowShelf (order, lower, 1.0 / gain, sqrtHalf));
    else
        design.push_back (passThroughSection);

    if (upper < bandShelfHighestEdge)
        design.append (designLowShelf (order, upper, gain, sqrtHalf));
    else
        design.push_back (flatGainSection (gain));

    return design;
}

FilterDesign designFilter (int type, double frequencyHz, double sampleRate, double gainDb, double q, std::size_t order) noexcept
{
    FilterDesign design;

    if (! (std::isfinite (sampleRate) && sampleRate > 0.0 && std::isfinite (frequencyHz) && frequencyHz > 0.0))
    {
        design.push_back (passThroughSection);
        return design;
    }

    // Keep every input inside the range the designs are known to be sound over: a corner at or
    // above Nyquist has no design, and extreme Q or gain values break the matching arithmetic.
    frequencyHz = std::min (std::max (frequencyHz, 10.0), 0.475 * sampleRate);
    q = std::isfinite (q) ? std::min (std::max (q, 0.025), 40.0) : 0.707;
    gainDb = std::isfinite (gainDb) ? std::min (std::max (gainDb, -120.0), 120.0) : 0.0;
    order = std::min (order, (std::size_t) 16);

    const auto omega0 = frequencyHz * 2.0 * pi / sampleRate;
    const auto gain = std::pow (10.0, 0.05 * gainDb);
    const auto shelfQ = std::sqrt (std::sqrt (2.0) * q) / std::sqrt (2.0);
    const auto m = sectionsForOrder (order);

    // Per-section level at the band edge that puts the whole cascade at -3 dB there.
    const auto edgeLevel = [order] { return std::pow (10.0, 0.05 * (-6.0 / (double) order)); };

    switch (static_cast<FilterType> (type))
    {
        case FilterType::Peak:
            if (order <= 1)
                design.push_back (passThroughSection);
            else if (order == 2)
                design.push_back (designPeakSection (omega0, gain, q));
            else
                design = designBandShelf (order, omega0, gain, q);
            break;

        case FilterType::LowShelf:
            design = designLowShelf (order, omega0, gain, shelfQ);
            break;

        case FilterType::LowPass:
            design = designLowPass (order, omega0, q);
            break;

        case FilterType::HighShelf:
            design = designHighShelf (order, omega0, gain, shelfQ);
            break;

        case FilterType::HighPass:
            design = designHighPass (order, omega0, q);
            break;

        case FilterType::Notch:
        {
            if (m == 0)
                break;
            const auto l = edgeLevel();
            const auto lower = omega0 / bandEdgeRatio (q);
            const auto notchQ = l * lower * omega0 / (std::sqrt (1.0 - l * l) * (omega0 * omega0 - lower * lower));
            const auto section = designNotchSection (omega0, notchQ);
            for (std::size_t i = 0; i < m; ++i)
                design.push_back (section);
            break;
        }

        case FilterType::BandPass:
        {
            if (m == 0)
                break;
            const auto l = edgeLevel();
            const auto lower = omega0 / bandEdgeRatio (q);
            const auto bandQ = std::max (std::sqrt (1.0 - l * l) * lower * omega0 / (l * (omega0 * omega0 - lower * lower)), 0.025);
            const auto section = designBandPassSection (omega0, bandQ);
            for (std::size_t i = 0; i < m; ++i)
                design.push_back (section);
            break;
        }

        case FilterType::TiltShelf:
            design = designTiltShelf (order, omega0, gain, shelfQ);
            break;

        case FilterType::BandShelf:
            design = designBandShelf (order, omega0, gain, q);
            break;

        default:
            design.push_back (passThroughSection);
            break;
    }

    return design;
}
} // namespace bdx
