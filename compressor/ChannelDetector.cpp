#include "ChannelDetector.h"

#include "CompressorEngine.h"
#include "FastDecibels.h"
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

double coefficientFor (double seconds, double sampleRate) noexcept
{
    return std::exp (-1.0 / (seconds * sampleRate));
}
} // namespace

/** The crest analysis from start to end of N detectors (one, or two side by side: their recursions
    are independent, so one loop lets the processor overlap them). Per sample, the mean and peak
    trackers of the squared magnitude follow it with the envelope coefficient, the peak never
    below the sample itself; the inverse of the squared crest factor is summed for the block's
    mean. Only the trackers are serial: the ratios of a piece of the block are taken afterwards,
    in a pass of their own, summed in lanes so that it vectorises. Every tracker must be above 0. */
template <int N>
ORVIX_LOOP_HELPER void ChannelDetector::analyseCrest (ChannelDetector* const* detectors, const float* const* values, int start,
                                                      int end, double* ratioSums) noexcept
{
    constexpr int pieceLength = 256;
    constexpr int lanes = 8;
    double meanSquare[N], peakSquared[N], a[N], b[N], sums[N][lanes];
    for (int c = 0; c < N; ++c)
    {
        meanSquare[c] = detectors[c]->meanSquare;
        peakSquared[c] = detectors[c]->peakSquared;
        a[c] = detectors[c]->envelopeCoefficient;
        b[c] = detectors[c]->envelopeComplement;
        for (auto& sum : sums[c])
            sum = 0.0;
    }

    float means[N][pieceLength], peaks[N][pieceLength];
    for (int pieceStart = start; pieceStart < end; pieceStart += pieceLength)
    {
        const int n = juce::jmin (pieceLength, end - pieceStart);
        for (int i = 0; i < n; ++i)
        {
            for (int c = 0; c < N; ++c)
            {
                const double q = crestSquare (values[c][pieceStart + i]);
                // The decayed peak a p + b q stays above q exactly when p does (b = 1 - a), so the
                // choice waits only for the previous peak; the trackers' products come first, as
                // they are the ones that fuse.
                const double p = a[c] * peakSquared[c] + b[c] * q;
                peakSquared[c] = peakSquared[c] >= q ? p : q;
                meanSquare[c] = a[c] * meanSquare[c] + b[c] * q;
                means[c][i] = (float) meanSquare[c];
                peaks[c][i] = (float) peakSquared[c];
            }
        }

        // The float division keeps the ratios cheap.
        for (int c = 0; c < N; ++c)
        {
            int i = 0;
            for (; i + lanes <= n; i += lanes)
                for (int k = 0; k < lanes; ++k)
                    sums[c][k] += (double) (means[c][i + k] / peaks[c][i + k]);
            for (int k = 0; i + k < n; ++k)
                sums[c][k] += (double) (means[c][i + k] / peaks[c][i + k]);
        }
    }

    for (int c = 0; c < N; ++c)
    {
        detectors[c]->meanSquare = meanSquare[c];
        detectors[c]->peakSquared = peakSquared[c];
        double sum = 0.0;
        for (const double laneSum : sums[c])
            sum += laneSum;
        ratioSums[c] = sum;
    }
}

ChannelDetector::ChannelDetector (CompressorEngine& owner)
    : engine (owner)
{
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
        // Empty trackers (never fed, or emptied by long silence) start from the square of the
        // first measurable sample; before it there is no crest factor to speak of.
        while (start < numSamples && crestSquare (values[start]) == 0.0)
            ++start;
        if (start == numSamples)
        {
            hasMeans = false;
            return;
        }
        peakSquared = meanSquare = crestSquare (values[start]);
    }

    double ratioSum = 0.0;
    ChannelDetector* self = this;
    analyseCrest<1> (&self, &values, start, numSamples, &ratioSum);
    finishAnalysis (ratioSum, numSamples - start);
}

void ChannelDetector::finishAnalysis (double ratioSum, int numMeasured) noexcept
{
    // With k the squared crest factor: attack 2 attackScale / k and release 2 releaseScale / k
    // minus the attack, averaged over the samples that had a crest factor.
    const double meanRatio = ratioSum / (double) numMeasured;
    meanAttack = 2.0 * attackScale * meanRatio;
    meanRelease = 2.0 * (releaseScale - attackScale) * meanRatio;
    hasMeans = true;

    if (meanSquare < quietestTrackerValue)
        peakSquared = meanSquare = 0.0; // silence has drained them; restart at the next sound
}

void ChannelDetector::applyAdaptiveTimes() noexcept
{
    // Without a measurable sample (silence) the times stay as they are rather than collapsing.
    if (! hasMeans)
        return;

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

void ChannelDetector::measureLevels (float* values, int numSamples) const noexcept
{
    engine.getGainComputer().computeGainForSamples (values, numSamples);
}

ChannelDetector::Result ChannelDetector::finishBlock (float lowestGainDb, float gainSumDb, int numSamples) noexcept
{
    Result result;
    result.gainDb = lowestGainDb;
    if (engine.isAutoMakeUp())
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

ChannelDetector::Result ChannelDetector::process (float* values, int numSamples) noexcept
{
    if (numSamples <= 0)
        return {};

    beginBlock (values, numSamples);
    measureLevels (values, numSamples);
    GainSmoother smoother (*this, *this);
    smoother.run (values, numSamples);
    smoother.store();
    return finishBlock (smoother.getLowest (0), smoother.getSum (0), numSamples);
}

void ChannelDetector::processPair (ChannelDetector& first, float* firstValues, Result& firstResult,
                                   ChannelDetector& second, float* secondValues, Result& secondResult,
                                   int numSamples) noexcept
{
    if (numSamples <= 0)
    {
        firstResult = {};
        secondResult = {};
        return;
    }

    beginPair (first, firstValues, second, secondValues, numSamples);
    first.measureLevels (firstValues, numSamples);
    second.measureLevels (secondValues, numSamples);
    GainSmoother smoother (first, second);
    smoother.run (firstValues, secondValues, numSamples);
    smoother.store();
    firstResult = first.finishBlock (smoother.getLowest (0), smoother.getSum (0), numSamples);
    secondResult = second.finishBlock (smoother.getLowest (1), smoother.getSum (1), numSamples);
}
