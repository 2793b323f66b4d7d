#include "ChannelDetector.h"

#include "CompressorEngine.h"

#include <cfloat>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace
{
// The crest analysis ignores samples below -300 dB and limits them at +300 dB, which keeps
// its trackers and their ratio well inside the float range.
constexpr float quietestCrestSample = 1.0e-15f;
constexpr float loudestCrestSample = 1.0e15f;
constexpr double quietestTrackerValue = 1.0e-30;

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

/** The per-sample loops, for one detector or for two side by side: the recursions of two
    detectors are independent, so running them in one loop lets the processor overlap them. */
template <int N>
struct DetectorKernels
{
    /** Crest analysis from start to end; both trackers of every detector must be above 0. */
    static void crest (ChannelDetector* const* d, const float* const* v, int start, int end, double* ratioSums) noexcept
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

    /** Attack/release smoothing of the static gains in place; also the block's lowest value and sum. */
    static void smooth (ChannelDetector* const* d, float* const* v, int numSamples, float* lowest, float* sums) noexcept
    {
        double state[N], attack[N], release[N], attackInput[N], releaseInput[N];
        float low[N], sum[N];
        for (int c = 0; c < N; ++c)
        {
            state[c] = d[c]->gainState;
            attack[c] = d[c]->attackCoefficient;
            release[c] = d[c]->releaseCoefficient;
            attackInput[c] = 1.0 - attack[c];
            releaseInput[c] = 1.0 - release[c];
            low[c] = std::numeric_limits<float>::max();
            sum[c] = 0.0f;
        }

#if defined(__SSE2__) || defined(_M_X64)
        // Both detectors' states side by side in one register, and the attack/release choice as
        // a mask: a data-dependent branch here would be mispredicted all the time.
        const __m128d attackV = _mm_set_pd (attack[N - 1], attack[0]);
        const __m128d releaseV = _mm_set_pd (release[N - 1], release[0]);
        const __m128d attackInputV = _mm_set_pd (attackInput[N - 1], attackInput[0]);
        const __m128d releaseInputV = _mm_set_pd (releaseInput[N - 1], releaseInput[0]);
        __m128d stateV = _mm_set_pd (state[N - 1], state[0]);
        __m128 lowV = _mm_set1_ps (std::numeric_limits<float>::max());
        __m128 sumV = _mm_setzero_ps();
        for (int i = 0; i < numSamples; ++i)
        {
            const __m128d g = _mm_set_pd ((double) v[N - 1][i], (double) v[0][i]);
            const __m128d falling = _mm_add_pd (_mm_mul_pd (attackInputV, g), _mm_mul_pd (attackV, stateV));
            const __m128d rising = _mm_add_pd (_mm_mul_pd (releaseInputV, g), _mm_mul_pd (releaseV, stateV));
            const __m128d isFalling = _mm_cmpgt_pd (stateV, g);
            stateV = _mm_or_pd (_mm_and_pd (isFalling, falling), _mm_andnot_pd (isFalling, rising));
            const __m128 out = _mm_cvtpd_ps (stateV);
            v[0][i] = _mm_cvtss_f32 (out);
            if constexpr (N == 2)
                v[1][i] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, 1));
            lowV = _mm_min_ps (lowV, out);
            sumV = _mm_add_ps (sumV, out);
        }
        double states[2];
        float lows[4], sumsOut[4];
        _mm_storeu_pd (states, stateV);
        _mm_storeu_ps (lows, lowV);
        _mm_storeu_ps (sumsOut, sumV);
        for (int c = 0; c < N; ++c)
        {
            state[c] = states[c];
            low[c] = lows[c];
            sum[c] = sumsOut[c];
        }
#else
        for (int i = 0; i < numSamples; ++i)
        {
            for (int c = 0; c < N; ++c)
            {
                const double g = (double) v[c][i];
                // Both candidates are computed so that only a select sits on the recursion.
                const double falling = attackInput[c] * g + attack[c] * state[c];
                const double rising = releaseInput[c] * g + release[c] * state[c];
                state[c] = state[c] > g ? falling : rising;
                const float out = (float) state[c];
                v[c][i] = out;
                low[c] = out < low[c] ? out : low[c];
                sum[c] += out;
            }
        }
#endif

        for (int c = 0; c < N; ++c)
        {
            // A state decaying towards 0 dB must not become denormal.
            d[c]->gainState = std::abs (state[c]) < 1.0e-20 ? 0.0 : state[c];
            lowest[c] = low[c];
            sums[c] = sum[c];
        }
    }
};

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

void ChannelDetector::analyseEnvelope (const float* values, int numSamples) noexcept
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
    DetectorKernels<1>::crest (&self, &values, start, numSamples, &ratioSum);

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

ChannelDetector::Result ChannelDetector::process (float* values, int numSamples) noexcept
{
    if (numSamples <= 0)
        return {};

    if (isAdaptive())
    {
        analyseEnvelope (values, numSamples);
        applyAdaptiveTimes();
    }

    measureLevels (values, numSamples);

    float lowest = 0.0f, sum = 0.0f;
    ChannelDetector* self = this;
    DetectorKernels<1>::smooth (&self, &values, numSamples, &lowest, &sum);
    return finishBlock (lowest, sum, numSamples);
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

    ChannelDetector* detectors[2] = { &first, &second };
    float* values[2] = { firstValues, secondValues };

    const bool bothRunning = first.peakSquared > 0.0 && first.meanSquare > 0.0
                             && second.peakSquared > 0.0 && second.meanSquare > 0.0;
    if (first.isAdaptive() && second.isAdaptive() && bothRunning)
    {
        const float* constValues[2] = { firstValues, secondValues };
        double ratioSums[2];
        DetectorKernels<2>::crest (detectors, constValues, 0, numSamples, ratioSums);
        for (int c = 0; c < 2; ++c)
        {
            detectors[c]->finishAnalysis (ratioSums[c], numSamples);
            detectors[c]->applyAdaptiveTimes();
        }
    }
    else
    {
        for (int c = 0; c < 2; ++c)
        {
            if (detectors[c]->isAdaptive())
            {
                detectors[c]->analyseEnvelope (values[c], numSamples);
                detectors[c]->applyAdaptiveTimes();
            }
        }
    }

    first.measureLevels (firstValues, numSamples);
    second.measureLevels (secondValues, numSamples);

    float lowest[2], sums[2];
    DetectorKernels<2>::smooth (detectors, values, numSamples, lowest, sums);
    firstResult = first.finishBlock (lowest[0], sums[0], numSamples);
    secondResult = second.finishBlock (lowest[1], sums[1], numSamples);
}
