#include "ChannelDetector.h"

#include "CompressorEngine.h"
#include "FastDecibels.h"
#include "GainSmoother.h"

#include <cfloat>
#include <cstring>

namespace
{
constexpr float quietestCrestSample = ChannelDetector::quietestCrestSample;
constexpr float loudestCrestSample = ChannelDetector::loudestCrestSample;
constexpr double quietestTrackerValue = 1.0e-30;

/** The square of a sample's magnitude for the crest analysis; a sample that is not finite is silence. */
inline double crestSquare (float v) noexcept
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

/** The crest analysis in plain scalar code, for one detector or for two side by side (the
    recursions of two detectors are independent, so one loop lets the processor overlap them). */
template <int N>
struct DetectorKernels
{
    /** Crest analysis from start to end; both trackers of every detector must be above 0. */
    ORVIX_BLOCK_LOOP static void crest (ChannelDetector* const* d, const float* const* v, int start, int end, double* ratioSums) noexcept
    {
        double meanSquare[N], peakSquared[N], a[N], b[N], sum[N];
        for (int c = 0; c < N; ++c)
        {
            meanSquare[c] = d[c]->meanSquare;
            peakSquared[c] = d[c]->peakSquared;
            a[c] = d[c]->envelopeCoefficient;
            b[c] = d[c]->envelopeComplement;
            sum[c] = 0.0;
        }

        for (int i = start; i < end; ++i)
        {
            for (int c = 0; c < N; ++c)
            {
                const double q = crestSquare (v[c][i]);
                // The trackers' products first: they are the ones that fuse.
                meanSquare[c] = a[c] * meanSquare[c] + b[c] * q;
                const double p = a[c] * peakSquared[c] + b[c] * q;
                peakSquared[c] = p > q ? p : q;
                // The inverse of the squared crest factor; the float division keeps it cheap.
                sum[c] += (double) ((float) meanSquare[c] / (float) peakSquared[c]);
            }
        }

        for (int c = 0; c < N; ++c)
        {
            d[c]->meanSquare = meanSquare[c];
            d[c]->peakSquared = peakSquared[c];
            ratioSums[c] = sum[c];
        }
    }
};

#if defined(__GNUC__)
/** The crest analysis of two running detectors over a block, with each channel's block cut into
    four segments that run side by side in one vector. The mean tracker is linear and the peak
    tracker a maximum of linear terms, so a segment is first run from empty trackers; with e the
    envelope coefficient to the power of the samples since the segment's start, the true values
    are then
        mean = e * meanIn + mean0,   peak = max (e * peakIn + mean0, peak0),
    where meanIn and peakIn are the trackers at the segment's start and mean0 and peak0 the
    values from empty. Only the four segments' starts are serial; the rest runs in vector lanes. */
struct SegmentedCrest
{
    typedef double Quad __attribute__ ((vector_size (32)));
    typedef float FloatQuad __attribute__ ((vector_size (16)));

    /** Samples per segment: a chunk is four of them. */
    static constexpr int segmentLength = 16;
    static constexpr int chunkLength = 4 * segmentLength;

    struct Channel
    {
        double meanSquare, peakSquared, envelope, complement;
        double powers[segmentLength]; // envelope to the powers 1 .. segmentLength
        Quad ratioSums;

        void init (double newMeanSquare, double newPeakSquared, double a, double b) noexcept
        {
            meanSquare = newMeanSquare;
            peakSquared = newPeakSquared;
            envelope = a;
            complement = b;
            double e = 1.0;
            for (auto& p : powers)
                p = e *= a;
            ratioSums = Quad {};
        }
    };

    /** Limited magnitudes of a channel's chunk, with sample j of the four segments side by
        side in columns[j]. */
    ORVIX_LOOP_HELPER static void gatherColumns (const float* v, FloatQuad* columns) noexcept
    {
        typedef int Mask __attribute__ ((vector_size (16)));
        for (int j = 0; j < segmentLength; j += 4)
        {
            FloatQuad r[4];
            for (int s = 0; s < 4; ++s)
            {
                FloatQuad x;
                std::memcpy (&x, v + s * segmentLength + j, sizeof (x));
                FloatQuad a = x < 0.0f ? -x : x;
                a = a <= ChannelDetector::loudestCrestSample ? a : (a <= FLT_MAX ? ChannelDetector::loudestCrestSample : 0.0f);
                r[s] = a >= ChannelDetector::quietestCrestSample ? a : 0.0f;
            }
            const FloatQuad t0 = __builtin_shuffle (r[0], r[1], Mask { 0, 4, 1, 5 });
            const FloatQuad t1 = __builtin_shuffle (r[2], r[3], Mask { 0, 4, 1, 5 });
            const FloatQuad t2 = __builtin_shuffle (r[0], r[1], Mask { 2, 6, 3, 7 });
            const FloatQuad t3 = __builtin_shuffle (r[2], r[3], Mask { 2, 6, 3, 7 });
            columns[j] = __builtin_shuffle (t0, t1, Mask { 0, 1, 4, 5 });
            columns[j + 1] = __builtin_shuffle (t0, t1, Mask { 2, 3, 6, 7 });
            columns[j + 2] = __builtin_shuffle (t2, t3, Mask { 0, 1, 4, 5 });
            columns[j + 3] = __builtin_shuffle (t2, t3, Mask { 2, 3, 6, 7 });
        }
    }

    /** One chunk of chunkLength samples of each of N channels; every channel goes through the
        same steps, so that a detector gives the same alone as in a pair. */
    template <int N>
    ORVIX_LOOP_HELPER static void chunk (Channel* c, const float* const* v, int offset) noexcept
    {
        Quad mean[N][segmentLength], peak[N][segmentLength];
        Quad a[N], b[N], m[N], p[N];
        for (int k = 0; k < N; ++k)
        {
            a[k] = Quad {} + c[k].envelope;
            b[k] = Quad {} + c[k].complement;
            m[k] = p[k] = Quad {};
        }
        FloatQuad columns[N][segmentLength];
        for (int k = 0; k < N; ++k)
            gatherColumns (v[k] + offset, columns[k]);
        for (int j = 0; j < segmentLength; ++j)
        {
            for (int k = 0; k < N; ++k)
            {
                const Quad d = __builtin_convertvector(columns[k][j], Quad);
                const Quad q = d * d;
                m[k] = a[k] * m[k] + b[k] * q;
                const Quad n = a[k] * p[k] + b[k] * q;
                p[k] = n > q ? n : q;
                mean[k][j] = m[k];
                peak[k][j] = p[k];
            }
        }
        for (int k = 0; k < N; ++k)
            finish (c[k], mean[k], peak[k]);
    }

    ORVIX_LOOP_HELPER static void finish (Channel& c, const Quad* mean, const Quad* peak) noexcept
    {
        // The trackers at each segment's start, then the true values of every sample.
        const double e = c.powers[segmentLength - 1];
        const Quad& lastMean = mean[segmentLength - 1];
        const Quad& lastPeak = peak[segmentLength - 1];
        Quad meanIn, peakIn;
        double m = c.meanSquare, p = c.peakSquared;
        for (int s = 0; s < 4; ++s)
        {
            meanIn[s] = m;
            peakIn[s] = p;
            const double nextPeak = e * p + lastMean[s];
            m = e * m + lastMean[s];
            p = nextPeak > lastPeak[s] ? nextPeak : lastPeak[s];
        }
        c.meanSquare = m;
        c.peakSquared = p;

        Quad sums = c.ratioSums;
        for (int j = 0; j < segmentLength; ++j)
        {
            const Quad w = Quad {} + c.powers[j];
            const Quad ms = w * meanIn + mean[j];
            const Quad n = w * peakIn + mean[j];
            const Quad ps = n > peak[j] ? n : peak[j];
            // The inverse of the squared crest factor, in float as the plain kernel does.
            const FloatQuad ratio = __builtin_convertvector(ms, FloatQuad) / __builtin_convertvector(ps, FloatQuad);
            sums += __builtin_convertvector(ratio, Quad);
        }
        c.ratioSums = sums;
    }

    /** Runs whole chunks of N channels from the start of the block and returns how many
        samples it took. */
    template <int N>
    ORVIX_LOOP_HELPER static int run (Channel* c, const float* const* v, int numSamples) noexcept
    {
        int i = 0;
        for (; i + chunkLength <= numSamples; i += chunkLength)
            chunk<N> (c, v, i);
        return i;
    }
};
#endif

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
    int done = start;
#if defined(__GNUC__)
    if (start == 0)
    {
        // Whole chunks as a pair of detectors takes them, the rest a sample at a time.
        SegmentedCrest::Channel c;
        c.init (meanSquare, peakSquared, envelopeCoefficient, envelopeComplement);
        done = SegmentedCrest::run<1> (&c, &values, numSamples);
        meanSquare = c.meanSquare;
        peakSquared = c.peakSquared;
        ratioSum = (c.ratioSums[0] + c.ratioSums[1]) + (c.ratioSums[2] + c.ratioSums[3]);
    }
#endif
    double tail = 0.0;
    ChannelDetector* self = this;
    DetectorKernels<1>::crest (&self, &values, done, numSamples, &tail);
    ratioSum += tail;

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
#if defined(__GNUC__)
    if (canAnalysePair (first, second))
    {
        // Whole chunks in segments, the rest a frame at a time.
        SegmentedCrest::Channel c[2];
        c[0].init (first.meanSquare, first.peakSquared, first.envelopeCoefficient, first.envelopeComplement);
        c[1].init (second.meanSquare, second.peakSquared, second.envelopeCoefficient, second.envelopeComplement);
        const float* values[2] = { firstValues, secondValues };
        const int done = SegmentedCrest::run<2> (c, values, numSamples);
        const auto& c0 = c[0];
        const auto& c1 = c[1];
        first.meanSquare = c0.meanSquare;
        first.peakSquared = c0.peakSquared;
        second.meanSquare = c1.meanSquare;
        second.peakSquared = c1.peakSquared;

        PairAnalysis analysis (first, second);
        for (int i = done; i < numSamples; ++i)
            analysis.add (firstValues[i], secondValues[i]);
        analysis.finish (numSamples, (c0.ratioSums[0] + c0.ratioSums[1]) + (c0.ratioSums[2] + c0.ratioSums[3]),
                         (c1.ratioSums[0] + c1.ratioSums[1]) + (c1.ratioSums[2] + c1.ratioSums[3]));
        return;
    }
#endif
    if (first.isAdaptive() && second.isAdaptive() && first.isAnalysisRunning() && second.isAnalysisRunning())
    {
        ChannelDetector* detectors[2] = { &first, &second };
        const float* values[2] = { firstValues, secondValues };
        double ratioSums[2];
        DetectorKernels<2>::crest (detectors, values, 0, numSamples, ratioSums);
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

#if defined(__GNUC__)
ChannelDetector::PairAnalysis::PairAnalysis (ChannelDetector& firstDetector, ChannelDetector& secondDetector) noexcept
    : first (firstDetector), second (secondDetector)
{
    meanSquare = Pair { first.meanSquare, second.meanSquare };
    peakSquared = Pair { first.peakSquared, second.peakSquared };
    envelope = Pair { first.envelopeCoefficient, second.envelopeCoefficient };
    complement = Pair { first.envelopeComplement, second.envelopeComplement };
}

void ChannelDetector::PairAnalysis::finish (int numSamples, double firstRatioSum, double secondRatioSum) noexcept
{
    ChannelDetector* detectors[2] = { &first, &second };
    const double earlierSums[2] = { firstRatioSum, secondRatioSum };
    for (int c = 0; c < 2; ++c)
    {
        detectors[c]->meanSquare = meanSquare[c];
        detectors[c]->peakSquared = peakSquared[c];
        detectors[c]->finishAnalysis (earlierSums[c] + ratioSums[c], numSamples);
        detectors[c]->applyAdaptiveTimes();
    }
}
#endif

ChannelDetector::Result ChannelDetector::process (float* values, int numSamples) noexcept
{
    if (numSamples <= 0)
        return {};

    beginBlock (values, numSamples);
    measureLevels (values, numSamples);
    GainSmoother smoother (*this, *this);
    smoother.run (values, numSamples);
    smoother.store();
    GainTally tally;
    tally.addBlock (values, numSamples);
    return finishBlock (tally.getLowest(), tally.getSum(), numSamples);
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
    GainTally firstTally, secondTally;
    firstTally.addBlock (firstValues, numSamples);
    secondTally.addBlock (secondValues, numSamples);
    firstResult = first.finishBlock (firstTally.getLowest(), firstTally.getSum(), numSamples);
    secondResult = second.finishBlock (secondTally.getLowest(), secondTally.getSum(), numSamples);
}
