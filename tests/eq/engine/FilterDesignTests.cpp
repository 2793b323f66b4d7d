/*
 * Designs filters over a wide range of settings and judges the resulting biquad sections by their
 * response and their poles. The magnitude helpers evaluate a section, or a whole cascade, at a
 * frequency in radians per sample, where 0 is DC and pi is half the sample rate. Tests for each
 * filter type check gains at the frequencies where theory fixes them, and how many sections an
 * order yields. The last tests feed in extreme settings and sweep the parameter space, asking for
 * finite coefficients and stable poles.
 */
#include <eq/engine/FilterDesign.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace bdx;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Evaluates the transfer function on the unit circle, with z1 standing for a delay of one sample.
// The sections are not assumed to be scaled to a0 = 1, so a0 takes part in the denominator.
double magnitude (const BiquadSection& s, double omega)
{
    const auto z1 = std::polar (1.0, -omega);
    const auto z2 = z1 * z1;
    return std::abs ((s.b0 + s.b1 * z1 + s.b2 * z2) / (s.a0 + s.a1 * z1 + s.a2 * z2));
}

// Sections run in series, so their gains multiply. A design without sections counts as a gain of
// 1.
double magnitude (const FilterDesign& design, double omega)
{
    double m = 1.0;
    for (const auto& s : design)
        m *= magnitude (s, omega);
    return m;
}

// Decibels of an amplitude: 2 gives about 6.02, and 0 gives minus infinity.
double toDb (double m)
{
    return 20.0 * std::log10 (m);
}

// Converts to radians per sample: 1000 Hz at 48000 is about 0.131.
double omegaOf (double hz, double samplesPerSecond)
{
    return hz * 2.0 * pi / samplesPerSecond;
}

/** Numerator and denominator proportional to (1, 1, 1): the pass-through and flat-gain forms. */
bool isCancelledSection (const BiquadSection& s)
{
    // The two polynomials cancel and leave the plain gain b0 / a0. Such a denominator has its
    // roots on the unit circle, so polesInside rejects it, and the stability tests have to accept
    // this form separately.
    return s.a0 == s.a1 && s.a1 == s.a2 && s.b0 == s.b1 && s.b1 == s.b2;
}

/** Poles strictly inside the unit circle: the stability triangle of the normalised denominator. */
bool polesInside (double a0, double a1, double a2)
{
    // The triangle applies to a denominator led by 1, hence the division. With a0 = 1, a1 = -1.8
    // and a2 = 0.81 the test is 1.8 < 1.81 and passes. A NaN fails the comparisons.
    const auto n1 = a1 / a0;
    const auto n2 = a2 / a0;
    return std::abs (n2) < 1.0 && std::abs (n1) < 1.0 + n2;
}

// Covers the numerator too, which polesInside never looks at.
bool allFinite (const BiquadSection& s)
{
    for (auto v : { s.b0, s.b1, s.b2, s.a0, s.a1, s.a2 })
        if (! std::isfinite (v))
            return false;
    return true;
}
} // namespace

TEST (FilterDesign, PeakSectionHasUnityAtDcAndGainAtCentre)
{
    // 20 log10 of 2 is about 6.02 dB, so the centre must come out at a gain of exactly 2 within
    // rounding.
    const auto design = designFilter ((int) FilterType::Peak, 1000.0, 48000.0, 20.0 * std::log10 (2.0), 1.0, 2);
    ASSERT_EQ (design.size(), 1u);
    EXPECT_NEAR (magnitude (design, 0.0), 1.0, 1e-9);
    EXPECT_NEAR (magnitude (design, omegaOf (1000.0, 48000.0)), 2.0, 1e-9);

    // Gains below 1 are cuts. Dividing the measured value by the gain makes the tolerance
    // relative, equally strict for 0.05 and for 30.
    for (auto gain : { 0.05, 0.5, 4.0, 30.0 })
        for (auto omega0 : { 0.01, 0.3, 2.5 })
        {
            SCOPED_TRACE (testing::Message() << "gain " << gain << " omega0 " << omega0);
            const auto s = designPeakSection (omega0, gain, 2.0);
            EXPECT_NEAR (magnitude (s, 0.0), 1.0, 1e-6);
            EXPECT_NEAR (magnitude (s, omega0) / gain, 1.0, 1e-6);
        }
}

TEST (FilterDesign, SectionCountsFollowTypeAndOrder)
{
    struct Case
    {
        FilterType type;
        std::size_t order, sections;
    };
    // A section covers two orders, so a low shelf of order 12 has 6, and order 1 still takes one.
    // Peak above order 2 and band shelf consist of two shelves and need twice as many, 4 for order
    // 4. Notch and band-pass of order 1, and band shelf below order 4, give an empty design.
    // Unknown types give a single section.
    const Case cases[] = {
        { FilterType::Peak, 0, 1 },
        { FilterType::Peak, 1, 1 },
        { FilterType::Peak, 2, 1 },
        { FilterType::Peak, 4, 4 },
        { FilterType::Peak, 16, 16 },
        { FilterType::LowShelf, 1, 1 },
        { FilterType::LowShelf, 12, 6 },
        { FilterType::HighShelf, 1, 1 },
        { FilterType::HighShelf, 16, 8 },
        { FilterType::LowPass, 1, 1 },
        { FilterType::LowPass, 2, 1 },
        { FilterType::LowPass, 6, 3 },
        { FilterType::HighPass, 1, 1 },
        { FilterType::HighPass, 16, 8 },
        { FilterType::Notch, 1, 0 },
        { FilterType::Notch, 2, 1 },
        { FilterType::Notch, 16, 8 },
        { FilterType::BandPass, 1, 0 },
        { FilterType::BandPass, 16, 8 },
        { FilterType::TiltShelf, 1, 1 },
        { FilterType::TiltShelf, 8, 4 },
        { FilterType::BandShelf, 1, 0 },
        { FilterType::BandShelf, 2, 0 },
        { FilterType::BandShelf, 4, 4 },
        { FilterType::BandShelf, 16, 16 },
        { (FilterType) 9, 4, 1 },
        { (FilterType) -1, 4, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << (int) c.type << " order " << c.order);
        EXPECT_EQ (designFilter ((int) c.type, 1000.0, 48000.0, 6.0, 0.707, c.order).size(), c.sections);
    }
}

TEST (FilterDesign, PassThroughDesignsForPeakBelowSecondOrderAndUnknownTypes)
{
    // Type 0 is the peak, here below second order, and 42 is no type at all.
    for (auto [type, order] : { std::pair { 0, 1 }, { 0, 0 }, { 42, 2 } })
    {
        const auto design = designFilter (type, 1000.0, 48000.0, 12.0, 1.0, (std::size_t) order);
        ASSERT_EQ (design.size(), 1u);
        EXPECT_TRUE (isCancelledSection (design[0]));
        // The 12 dB asked for must not reach the numerator of a pass-through.
        EXPECT_EQ (design[0].b0, 1.0);
    }
}

TEST (FilterDesign, NotchAndBandPassSections)
{
    for (auto omega0 : { 0.05, 0.5, 2.0 })
    {
        SCOPED_TRACE (omega0);
        const auto notch = designNotchSection (omega0, 3.0);
        // The notch has its zeros on the unit circle at this frequency, so only rounding error
        // remains.
        EXPECT_LT (magnitude (notch, omega0), 1e-12);
        EXPECT_NEAR (magnitude (notch, 0.0), 1.0, 1e-9);

        const auto bandPass = designBandPassSection (omega0, 3.0);
        EXPECT_NEAR (magnitude (bandPass, omega0), 1.0, 1e-9);
        EXPECT_LT (magnitude (bandPass, 0.0), 1e-9);
    }

    // Sixteenth-order notch: eight identical sections, whole cascade -3 dB at the lower band edge.
    const auto omega0 = omegaOf (1000.0, 48000.0);
    // At order 16 the cascade as a whole must keep the requested bandwidth, so each section's own
    // Q cannot simply be the requested 2.
    const auto design = designFilter ((int) FilterType::Notch, 1000.0, 48000.0, 0.0, 2.0, 16);
    ASSERT_EQ (design.size(), 8u);
    for (const auto& s : design)
        EXPECT_EQ (s.a1, design[0].a1);
    // Eight equal sections share the drop at the band edge, so each contributes only about 0.375
    // dB of the 3.
    EXPECT_NEAR (toDb (magnitude (design, omega0 / bandEdgeRatio (2.0))), -3.0, 0.1);

    // The band-pass section Q never goes below 0.025.
    const auto wide = designFilter ((int) FilterType::BandPass, 1000.0, 48000.0, 0.0, 0.025, 16);
    const auto floor = designBandPassSection (omega0, 0.025);
    // Equal denominators show that the cascade's sections were designed with the limit itself.
    EXPECT_EQ (wide[0].a1, floor.a1);
    EXPECT_EQ (wide[0].a2, floor.a2);
}

TEST (FilterDesign, BandPassPassesItsCentreAtEveryRateFrequencyQAndOrder)
{
    // Low centres at high rates are matched from points whose squared magnitudes differ in their ninth
    // digit; the denominator's squared magnitude there has to keep that many digits, or the section's
    // gain at its centre goes wrong by tens of dB and the side chain drives the compressor with it.
    int checked = 0;
    // The last centre scales with the rate, 13230 Hz at 44100, so it stays below half the sample
    // rate throughout.
    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto hz : { 10.0, 11.0, 15.0, 20.0, 30.0, 50.0, 75.0, 150.0, 1000.0, rate * 0.3 })
            for (const auto q : { 0.025, 0.3, 1.0, 4.0, 10.0, 20.0, 40.0 })
                for (const std::size_t order : { 2u, 4u, 8u, 16u })
                {
                    const auto design = designFilter ((int) FilterType::BandPass, hz, rate, 0.0, q, order);
                    // Measured on the whole cascade, which multiplies any error: at order 16 eight
                    // equal sections may each be off by little more than 0.001 dB.
                    const auto centreDb = toDb (magnitude (design, omegaOf (hz, rate)));
                    ASSERT_NEAR (centreDb, 0.0, 0.01) << rate << " Hz rate, " << hz << " Hz, Q " << q << ", order " << order;
                    for (const auto& s : design)
                        ASSERT_TRUE (polesInside (s.a0, s.a1, s.a2));
                    ++checked;
                }
    // Confirms that all 1120 combinations of rate, centre, Q and order were reached.
    EXPECT_EQ (checked, 4 * 10 * 7 * 4);
}

TEST (FilterDesign, LowPassSectionHasGainQAtCornerOnBothSidesOfTheSwitch)
{
    // The design method changes at pi / 32. The values pi / 31 and pi / 33 lie just on either side
    // of that point, the other two well away from it.
    for (auto omega0 : { pi / 8.0, pi / 31.0, pi / 33.0, pi / 200.0 })
        for (auto q : { 0.5, 0.707, 4.0 })
        {
            SCOPED_TRACE (testing::Message() << "omega0 " << omega0 << " q " << q);
            const auto s = designLowPassSection (omega0, q);
            // A second-order low-pass has a gain equal to its Q at the corner, so a Q of 4 must
            // measure 4 there.
            EXPECT_NEAR (magnitude (s, omega0) / q, 1.0, 1e-6);
            // Below the switch the gain at DC is only held to within one percent, above it almost
            // exactly.
            EXPECT_NEAR (magnitude (s, 0.0), 1.0, omega0 > pi / 32.0 ? 1e-9 : 1e-2);
        }

    // First order: unity in the pass band, near -3 dB at the corner.
    for (auto omega0 : { 0.01, 0.3, 2.0 })
    {
        SCOPED_TRACE (omega0);
        const auto lp = designLowPass (1, omega0, 0.707);
        const auto hp1 = designHighPass (1, omega0, 0.707);
        ASSERT_EQ (lp.size(), 1u);
        // A first-order filter is stored in the same biquad form with its second-order numerator
        // term at zero.
        EXPECT_EQ (lp[0].b2, 0.0);
        EXPECT_NEAR (magnitude (lp, 0.0), 1.0, 1e-9);
        EXPECT_NEAR (magnitude (hp1, 0.0), 0.0, 1e-12);
        // The half-decibel tolerance leaves room for the digital response to deviate from the
        // analogue one, as the corners go up to 2 radians per sample.
        EXPECT_NEAR (toDb (magnitude (lp, omega0)), -3.0, 0.5);
        EXPECT_NEAR (toDb (magnitude (hp1, omega0)), -3.0, 0.5);
    }

    // At order 2 the requested Q goes straight to the single section, giving a gain of 3 at the
    // corner and nothing at DC.
    const auto hp = designHighPass (2, 0.2, 3.0);
    EXPECT_NEAR (magnitude (hp, 0.2), 3.0, 1e-9);
    EXPECT_NEAR (magnitude (hp, 0.0), 0.0, 1e-12);
}

TEST (FilterDesign, SectionQsAreButterworthAtHalfRootTwo)
{
    // Order 4 splits into two sections whose Butterworth Qs are 1 / (2 cos(pi / 8)) and 1 / (2
    // cos(3 pi / 8)), about 0.541 and 1.307, lowest first.
    const auto qs = makeSectionQs (4, 1.0 / std::sqrt (2.0));
    ASSERT_EQ (qs.size(), 2u);
    EXPECT_NEAR (qs[0], 0.5411961, 1e-6);
    EXPECT_NEAR (qs[1], 1.3065630, 1e-6);

    // Other Q inputs spread the sections symmetrically in log scale around the shared change.
    const auto wide = makeSectionQs (6, 2.0);
    ASSERT_EQ (wide.size(), 3u);
    const auto butterworth = makeSectionQs (6, 1.0 / std::sqrt (2.0));
    // In logs, the changes of the outer two sections must average to that of the middle one.
    EXPECT_NEAR (std::log (wide[0] / butterworth[0]) + std::log (wide[2] / butterworth[2]), 2.0 * std::log (wide[1] / butterworth[1]), 1e-12);
    // With a Q above the Butterworth value, the section that already had the highest Q is raised
    // the most.
    EXPECT_GT (wide[2] / butterworth[2], wide[0] / butterworth[0]);

    // A first-order filter has no pole pair and therefore no Q, so its design cannot rely on this
    // list.
    EXPECT_TRUE (makeSectionQs (1, 1.0).empty());
}

TEST (FilterDesign, ShelfEndGains)
{
    const auto rate = 48000.0;
    for (std::size_t order : { 1u, 2u, 4u, 8u, 16u })
    {
        SCOPED_TRACE (testing::Message() << "order " << order);
        const auto low = designFilter ((int) FilterType::LowShelf, 200.0, rate, 12.0, 0.707, order);
        EXPECT_NEAR (toDb (magnitude (low, 0.0)), 12.0, 1e-6);
        // The gain at DC is met to rounding, while at half the sample rate the response has only
        // come close to its final value, hence 0.2 dB.
        EXPECT_NEAR (toDb (magnitude (low, pi)), 0.0, 0.2);

        const auto high = designFilter ((int) FilterType::HighShelf, 200.0, rate, 12.0, 0.707, order);
        EXPECT_NEAR (toDb (magnitude (high, 0.0)), 0.0, 1e-6);
        EXPECT_NEAR (toDb (magnitude (high, pi)), 12.0, 0.2);

        // A tilt of +12 dB is -6 dB at DC and tends to +6 dB at high frequencies.
        const auto tilt = designFilter ((int) FilterType::TiltShelf, 200.0, rate, 12.0, 0.707, order);
        // Half of the 12 dB goes to each side of the tilt, with opposite signs.
        EXPECT_NEAR (toDb (magnitude (tilt, 0.0)), -6.0, 1e-6);
        EXPECT_NEAR (toDb (magnitude (tilt, pi)), 6.0, 0.2);
        // The two end gains, about 0.5 and 2, must cancel when multiplied.
        EXPECT_NEAR (magnitude (tilt, 0.0) * magnitude (tilt, pi), 1.0, 0.05);
    }
}

TEST (FilterDesign, FlatShelvesHaveEqualNumeratorAndDenominator)
{
    // At 0 dB a shelf must not colour the sound at any frequency, whatever its Q. Equal
    // coefficients prove that for the whole range, where measuring a few frequencies would not.
    for (auto type : { FilterType::LowShelf, FilterType::HighShelf, FilterType::TiltShelf })
        for (std::size_t order : { 1u, 2u, 6u })
        {
            SCOPED_TRACE (testing::Message() << "type " << (int) type << " order " << order);
            const auto design = designFilter ((int) type, 3000.0, 44100.0, 0.0, 1.3, order);
            ASSERT_FALSE (design.empty());
            for (const auto& s : design)
            {
                EXPECT_NEAR (s.b0, s.a0, 1e-9);
                EXPECT_NEAR (s.b1, s.a1, 1e-9);
                EXPECT_NEAR (s.b2, s.a2, 1e-9);
            }
        }
}

TEST (FilterDesign, HigherOrderPeakIsTwoLowShelvesAtTheBandEdges)
{
    const auto rate = 48000.0;
    const auto omega0 = omegaOf (1000.0, rate);
    // 9 dB is a gain of about 2.82.
    const auto g = std::pow (10.0, 0.05 * 9.0);
    // The band edges lie at the centre divided by k and multiplied by k. The requested Q acts only
    // through this ratio, as both shelves use the Butterworth Q.
    const auto k = bandEdgeRatio (1.0);

    const auto design = designFilter ((int) FilterType::Peak, 1000.0, rate, 9.0, 1.0, 4);
    // Below both edges the gains 1 / g and g cancel, between the edges only the upper shelf's g
    // acts, and above both each shelf is at 1. Order 4 gives each shelf two sections, with the
    // lower shelf's placed first in the design.
    const auto lower = designLowShelf (4, omega0 / k, 1.0 / g, 1.0 / std::sqrt (2.0));
    const auto upper = designLowShelf (4, omega0 * k, g, 1.0 / std::sqrt (2.0));
    ASSERT_EQ (design.size(), 4u);
    EXPECT_DOUBLE_EQ (design[0].a1, lower[0].a1);
    EXPECT_DOUBLE_EQ (design[1].b0, lower[1].b0);
    EXPECT_DOUBLE_EQ (design[2].a1, upper[0].a1);
    EXPECT_DOUBLE_EQ (design[3].b2, upper[1].b2);

    // At the centre both shelves are still in transition, so the gain is only near 9 dB, whereas
    // at DC the two cancel exactly.
    EXPECT_NEAR (toDb (magnitude (design, omega0)), 9.0, 0.5);
    EXPECT_NEAR (toDb (magnitude (design, 0.0)), 0.0, 1e-6);

    // Edges past the design limits give a pass-through first and a flat gain last.
    const auto wideLow = designBandShelf (8, omegaOf (20.0, 192000.0), g, 0.05);
    // The lower edge is too low for a shelf, so one pass-through replaces its four sections. The
    // upper shelf keeps its four, which makes five in all.
    EXPECT_TRUE (isCancelledSection (wideLow.begin()[0]));
    EXPECT_EQ (wideLow[0].b0, 1.0);
    EXPECT_EQ (wideLow.size(), 5u);

    // Here the upper edge lies too high. A shelf with its edge that far up would lift nearly
    // everything by g, so a flat gain takes its place.
    const auto wideHigh = designBandShelf (8, 2.5, g, 1.0);
    EXPECT_TRUE (isCancelledSection (wideHigh[wideHigh.size() - 1]));
    EXPECT_DOUBLE_EQ (wideHigh[wideHigh.size() - 1].b0, g);
    // The lower shelf's 1 / g and the flat g still cancel at DC, which shows why the gain section
    // may not be left out.
    EXPECT_NEAR (toDb (magnitude (wideHigh, 0.0)), 0.0, 1e-6);
}

TEST (FilterDesign, InputsOutsideTheDesignRangeStaySafe)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double frequency, rate, gainDb, q;
    };
    // Each row breaks one input: rates that are zero, negative or NaN, frequencies that are NaN,
    // zero, very low or too near or above half the rate, gains that are infinite or huge, and Qs
    // that are zero, negative, NaN or very large.
    const Case cases[] = {
        { 1000.0, 0.0, 6.0, 1.0 },
        { 1000.0, -48000.0, 6.0, 1.0 },
        { 1000.0, nan, 6.0, 1.0 },
        { nan, 48000.0, 6.0, 1.0 },
        { 0.0, 48000.0, 6.0, 1.0 },
        { 30000.0, 44100.0, 6.0, 1.0 },
        { 20000.0, 22050.0, 6.0, 1.0 },
        { 1.0, 192000.0, 6.0, 1.0 },
        { 1000.0, 48000.0, inf, 1.0 },
        { 1000.0, 48000.0, 500.0, 1.0 },
        { 1000.0, 48000.0, 6.0, 0.0 },
        { 1000.0, 48000.0, 6.0, -1.0 },
        { 1000.0, 48000.0, 6.0, nan },
        { 1000.0, 48000.0, 6.0, 1.0e6 },
    };

    for (const auto& c : cases)
        for (int type = 0; type <= 8; ++type)
            for (std::size_t order : { 1u, 2u, 16u, 64u })
            {
                SCOPED_TRACE (testing::Message() << "type " << type << " order " << order << " f " << c.frequency << " fs " << c.rate << " gain " << c.gainDb << " q " << c.q);
                const auto design = designFilter (type, c.frequency, c.rate, c.gainDb, c.q, order);
                // By the rule of two orders per section, order 64 would ask a low-pass for 32
                // sections, so the count has to be checked against the limit.
                EXPECT_LE (design.size(), maxFilterSections);
                for (const auto& s : design)
                {
                    // Finiteness is asserted first, so that a broken coefficient is reported as
                    // such and not as an unstable pole.
                    ASSERT_TRUE (allFinite (s));
                    // Either form is accepted: the flat one, whose poles cancel against its zeros,
                    // or a section with its poles inside the circle.
                    ASSERT_TRUE (isCancelledSection (s) || polesInside (s.a0, s.a1, s.a2));
                }
            }
}

// The sweep over the whole parameter space: every design must be finite and stable.
TEST (FilterDesign, SweepGivesFiniteStableSections)
{
    const double rates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    const double qs[] = { 0.025, 0.1, 0.5, 0.7071067811865476, 1.0, 3.0, 12.0, 40.0 };
    const double gains[] = { -30.0, -12.0, -0.5, 0.0, 0.5, 12.0, 30.0 };
    const std::size_t orders[] = { 1, 2, 4, 6, 8, 12, 16 };

    // Counts bad sections rather than stopping at the first, so one run shows how widespread a
    // problem is.
    int failures = 0;
    for (auto rate : rates)
        for (int fi = 0; fi <= 24; ++fi)
        {
            // 25 points in equal ratios from 10 Hz to 20 kHz; step 12 is about 447 Hz. The top
            // stays below 22050 Hz, half the lowest rate.
            const auto frequency = 10.0 * std::pow (2000.0, fi / 24.0);
            for (int type = 0; type <= 8; ++type)
                for (auto order : orders)
                    for (auto q : qs)
                        for (auto gainDb : gains)
                        {
                            // The loops make 441000 designs, so any further value in a list
                            // multiplies the running time.
                            const auto design = designFilter (type, frequency, rate, gainDb, q, order);
                            for (const auto& s : design)
                            {
                                const auto ok = allFinite (s) && (isCancelledSection (s) || polesInside (s.a0, s.a1, s.a2));
                                // The counter goes up only for a bad section, since the right side
                                // is skipped when ok is true. The first ten are printed in full,
                                // and later ones are still counted.
                                if (! ok && failures++ < 10)
                                    ADD_FAILURE() << "type " << type << " order " << order << " f " << frequency << " fs " << rate << " q " << q << " gain " << gainDb
                                                  << ": " << s.b0 << " " << s.b1 << " " << s.b2 << " / " << s.a0 << " " << s.a1 << " " << s.a2;
                            }
                        }
        }
    // Reports the full number of bad sections, including those beyond the ten printed.
    EXPECT_EQ (failures, 0);
}
