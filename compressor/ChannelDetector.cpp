#include "ChannelDetector.h"

#include "FastDecibels.h"
#include "GainComputer.h"
#include "GainSmoother.h"

#include <cfloat>

namespace
{
constexpr float quietestCrestSample = ChannelDetector::quietestCrestSample;
constexpr float loudestCrestSample = ChannelDetector::loudestCrestSample;
constexpr double quietestTrackerValue = 1.0e-30;

/** The square of a sample's magnitude for the crest analysis; a sample that is not finite is silence. */
ORVIX_LOOP_HELPER double crestSquare (float v) noexcept
{
    float a = std::abs (v);
    a = a <= loudestCrestSample ? a : (a <= FLT_MAX ? loudestCrestSample : 0.0f); // not finite: silence
    a = a >= quietestCrestSample ? a : 0.0f;
    return (double) a * (double) a;
}

/** exp (-1 / (seconds x sampleRate)); a time of 0 (or no rate yet) is instantaneous: 0. */
double coefficientFor (double seconds, double sampleRate) noexcept
{
    const double samples = seconds * sampleRate;
    return samples > 0.0 ? std::exp (-1.0 / samples) : 0.0;
}
} // namespace

/** The crest analysis from start to end of N detectors (one, or two side by side: their recursions
    are independent, so one loop lets the processor overlap them). Per sample, the mean and peak
    trackers of the squared magnitude q follow it with the envelope coefficient a and b = 1 - a,
        mean = a mean + b q,   peak = max (a peak + b q, q),
    and the inverse of the squared crest factor, mean / peak, is summed for the block's mean.

    The recursions would make this one long serial loop, so the block is cut into chunks of
    `segments` segments each, which run side by side in lanes (plain loops over the lanes, which the
    compiler vectorises). As the mean tracker is linear and the peak tracker a maximum of linear
    terms, each segment first runs from empty trackers (mean0, peak0); with e = a^(k + 1) at its
    sample k, the true trackers are then
        mean = e meanIn + mean0,   peak = max (e peakIn + mean0, peak0),
    meanIn and peakIn being the trackers before the segment. Only the segments' starts are serial.
    The rest of the block after the last whole chunk runs a sample at a time. Every tracker must be
    above 0, or both 0 with a first sample above 0. */
template <int N>
ORVIX_LOOP_HELPER void ChannelDetector::analyseCrest (ChannelDetector* const* detectors, const float* const* values, int start,
                                                      int end, double* ratioSums) noexcept
{
    constexpr int segments = 4;
    constexpr int segmentLength = 16;
    constexpr int chunkLength = segments * segmentLength;
    constexpr int lanes = N * segments; // lane c * segments + s: segment s of detector c

    // Array bounds are sizes; the loops below count in int.
    constexpr auto numDetectors = (size_t) N;
    constexpr auto numLanes = (size_t) lanes;
    constexpr auto numSteps = (size_t) segmentLength;

    double meanSquare[numDetectors], peakSquared[numDetectors];
    double a[numLanes], b[numLanes], powers[numSteps][numLanes], sums[numLanes];
    for (int c = 0; c < N; ++c)
    {
        meanSquare[c] = detectors[c]->meanSquare;
        peakSquared[c] = detectors[c]->peakSquared;
        for (int l = c * segments; l < (c + 1) * segments; ++l)
        {
            a[l] = detectors[c]->envelopeCoefficient;
            b[l] = detectors[c]->envelopeComplement;
            sums[l] = 0.0;
            double e = 1.0;
            for (int k = 0; k < segmentLength; ++k)
                powers[k][l] = e *= a[l]; // a^(k + 1) for sample k of a segment
        }
    }

    int chunkStart = start;
    for (; chunkStart + chunkLength <= end; chunkStart += chunkLength)
    {
        double q[numSteps][numLanes];
        for (int l = 0; l < lanes; ++l)
            for (int k = 0; k < segmentLength; ++k)
                q[k][l] = crestSquare (values[l / segments][chunkStart + (l % segments) * segmentLength + k]);

        // Every segment from empty trackers.
        double mean0[numSteps][numLanes], peak0[numSteps][numLanes];
        for (int l = 0; l < lanes; ++l)
        {
            mean0[0][l] = b[l] * q[0][l];
            peak0[0][l] = q[0][l]; // b q is never above q
        }
        for (int k = 1; k < segmentLength; ++k)
        {
            for (int l = 0; l < lanes; ++l)
            {
                mean0[k][l] = a[l] * mean0[k - 1][l] + b[l] * q[k][l];
                const double p = a[l] * peak0[k - 1][l] + b[l] * q[k][l];
                peak0[k][l] = p > q[k][l] ? p : q[k][l];
            }
        }

        // The trackers at each segment's start, and at the chunk's end.
        double meanIn[numLanes], peakIn[numLanes];
        for (int c = 0; c < N; ++c)
        {
            const double e = powers[segmentLength - 1][c * segments];
            for (int l = c * segments; l < (c + 1) * segments; ++l)
            {
                meanIn[l] = meanSquare[c];
                peakIn[l] = peakSquared[c];
                const double m = mean0[segmentLength - 1][l];
                const double p = e * peakSquared[c] + m;
                meanSquare[c] = e * meanSquare[c] + m;
                peakSquared[c] = p > peak0[segmentLength - 1][l] ? p : peak0[segmentLength - 1][l];
            }
        }

        // The true trackers of every sample and their ratios; the float division keeps them cheap.
        for (int k = 0; k < segmentLength; ++k)
        {
            for (int l = 0; l < lanes; ++l)
            {
                const double m = powers[k][l] * meanIn[l] + mean0[k][l];
                const double n = powers[k][l] * peakIn[l] + mean0[k][l];
                const double p = n > peak0[k][l] ? n : peak0[k][l];
                sums[l] += (double) ((float) m / (float) p);
            }
        }
    }

    for (int c = 0; c < N; ++c)
    {
        const double ca = detectors[c]->envelopeCoefficient;
        const double cb = detectors[c]->envelopeComplement;
        double sum = 0.0;
        for (int i = chunkStart; i < end; ++i)
        {
            const double x = crestSquare (values[c][i]);
            meanSquare[c] = ca * meanSquare[c] + cb * x;
            const double p = ca * peakSquared[c] + cb * x;
            peakSquared[c] = p > x ? p : x;
            sum += (double) ((float) meanSquare[c] / (float) peakSquared[c]);
        }
        for (int l = c * segments; l < (c + 1) * segments; ++l)
            sum += sums[l];
        detectors[c]->meanSquare = meanSquare[c];
        detectors[c]->peakSquared = peakSquared[c];
        ratioSums[c] = sum;
    }
}

void ChannelDetector::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    envelopeCoefficient = std::exp (-1.0 / (sampleRate * 0.2));
    envelopeComplement = 1.0 - envelopeCoefficient;
    attackTimeSmoother.setWeights (1.0, 0.0);
    releaseTimeSmoother.setWeights (1.0, 0.0);
    attackCoefficient = coefficientFor (attackTime, sampleRate);
    releaseCoefficient = coefficientFor (releaseTime, sampleRate);
    gainState = 0.0;
    makeUpSmoother.setWeights (0.03, 0.97);
}

void ChannelDetector::setAttackTime (double seconds) noexcept
{
    if (seconds != attackTime)
    {
        attackTime = seconds;
        attackCoefficient = coefficientFor (seconds, sampleRate);
    }
}

void ChannelDetector::setReleaseTime (double seconds) noexcept
{
    if (seconds != releaseTime)
    {
        releaseTime = seconds;
        releaseCoefficient = coefficientFor (seconds, sampleRate);
    }
}

ORVIX_BLOCK_LOOP void ChannelDetector::analyseEnvelope (const float* values, int numSamples) noexcept
{
    int start = 0;
    if (peakSquared <= 0.0 || meanSquare <= 0.0)
    {
        // Empty trackers (never fed, or emptied by long silence) start from the block's first sample.
        // While both are 0 a sample has no crest factor: it adds nothing to the block's means but counts
        // in them, so silence makes both times 0, and the first sound after it, against trackers that
        // have only begun to fill, has a high crest factor and so a short attack.
        peakSquared = meanSquare = crestSquare (values[0]);
        if (peakSquared == 0.0)
            while (start < numSamples && crestSquare (values[start]) == 0.0)
                ++start;
    }

    double ratioSum = 0.0;
    ChannelDetector* self = this;
    if (start < numSamples)
        analyseCrest<1> (&self, &values, start, numSamples, &ratioSum);
    finishAnalysis (ratioSum, numSamples);
}

void ChannelDetector::finishAnalysis (double ratioSum, int numMeasured) noexcept
{
    // With k the squared crest factor: attack 2 attackScale / k and release 2 releaseScale / k
    // minus the attack, averaged over the samples that had a crest factor.
    const double meanRatio = ratioSum / (double) numMeasured;
    meanAttack = 2.0 * attackScale * meanRatio;
    meanRelease = 2.0 * (releaseScale - attackScale) * meanRatio;

    if (meanSquare < quietestTrackerValue)
        peakSquared = meanSquare = 0.0; // silence has drained them; restart at the next sound
}

void ChannelDetector::applyAdaptiveTimes() noexcept
{
    const double attackState = attackTimeSmoother.take (meanAttack);
    const double releaseState = releaseTimeSmoother.take (meanRelease);

    if (adaptiveAttack && attackState != attackTime)
    {
        attackTime = attackState;
        attackCoefficient = coefficientFor (attackTime, sampleRate);
    }
    if (adaptiveRelease && releaseState != releaseTime)
    {
        releaseTime = releaseState;
        releaseCoefficient = coefficientFor (releaseTime, sampleRate);
    }
}

void ChannelDetector::measureLevels (const GainComputer& gainComputer, float* values, int numSamples) noexcept
{
    gainComputer.computeGainForSamples (values, numSamples);
}

ChannelDetector::Result ChannelDetector::finishBlock (float lowestGainDb, float gainSumDb, int numSamples, bool isAutoMakeUp) noexcept
{
    Result result;
    result.gainDb = lowestGainDb;
    if (isAutoMakeUp)
    {
        const float makeUp = -gainSumDb / (float) numSamples;
        result.makeUpDb = (float) makeUpSmoother.take (makeUp);
    }
    return result;
}

void ChannelDetector::beginBlock (const float* values, int numSamples) noexcept
{
    if (numSamples > 0 && isAdaptive())
    {
        analyseEnvelope (values, numSamples);
        applyAdaptiveTimes();
    }
}

ORVIX_BLOCK_LOOP void ChannelDetector::beginPair (ChannelDetector& first, const float* firstValues, ChannelDetector& second,
                                                  const float* secondValues, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    if (first.isAdaptive() && second.isAdaptive() && first.isAnalysisRunning() && second.isAnalysisRunning())
    {
        ChannelDetector* detectors[2] = { &first, &second };
        const float* values[2] = { firstValues, secondValues };
        double ratioSums[2];
        analyseCrest<2> (detectors, values, 0, numSamples, ratioSums);
        for (int c = 0; c < 2; ++c)
        {
            detectors[c]->finishAnalysis (ratioSums[c], numSamples);
            detectors[c]->applyAdaptiveTimes();
        }
    }
    else
    {
        first.beginBlock (firstValues, numSamples);
        second.beginBlock (secondValues, numSamples);
    }
}

ChannelDetector::Result ChannelDetector::process (float* values, int numSamples, const GainComputer& gainComputer,
                                                  bool isAutoMakeUp) noexcept
{
    if (numSamples <= 0)
        return {};

    beginBlock (values, numSamples);
    measureLevels (gainComputer, values, numSamples);
    GainSmoother smoother (*this, *this);
    smoother.run (values, numSamples);
    smoother.store();
    return finishBlock (smoother.getLowest (0), smoother.getSum (0), numSamples, isAutoMakeUp);
}

void ChannelDetector::processPair (ChannelDetector& first, float* firstValues, Result& firstResult,
                                   ChannelDetector& second, float* secondValues, Result& secondResult,
                                   int numSamples, const GainComputer& gainComputer, bool isAutoMakeUp) noexcept
{
    if (numSamples <= 0)
    {
        firstResult = {};
        secondResult = {};
        return;
    }

    beginPair (first, firstValues, second, secondValues, numSamples);
    measureLevels (gainComputer, firstValues, numSamples);
    measureLevels (gainComputer, secondValues, numSamples);
    GainSmoother smoother (first, second);
    smoother.run (firstValues, secondValues, numSamples);
    smoother.store();
    firstResult = first.finishBlock (smoother.getLowest (0), smoother.getSum (0), numSamples, isAutoMakeUp);
    secondResult = second.finishBlock (smoother.getLowest (1), smoother.getSum (1), numSamples, isAutoMakeUp);
}
