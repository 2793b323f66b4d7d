#include "CompressorEngine.h"

#include "FastDecibels.h"
#include "GainSmoother.h"

#include <cfloat>
#include <cmath>

namespace
{
// A host may announce no block size; the engine then works in pieces of this many samples.
constexpr int fallbackBlockSize = 1024;

// Levels and gains go through the smoothing, the engine's one serial recursion, this many samples at a
// time, and so do the gains applied to the main signal when no automatic make-up waits for the block's
// end. Each step of the loop over the stretches takes the levels of one stretch, the smoothing of the
// stretch before and the gains of the one before that: written in this order, the vector work stands
// beside the recursion in the program, and the processor runs it while the recursion waits on its
// latency. (Levels, smoothing and gains of one stretch in turn leave it idle: the smoothing of a
// stretch alone nearly fills the processor's out-of-order window, so the next stretch's levels are not
// yet in sight, and the gains wait for the smoothing's last step.) Two AVX vectors of floats.
constexpr int smoothingStretch = 16;

/** Calls work (start, length) for stretch k of a block of n samples, if there is such a stretch. */
template <typename Work>
ORVIX_LOOP_HELPER void forStretch (int k, int n, Work&& work) noexcept
{
    const int s = k * smoothingStretch;
    if (k >= 0 && s < n)
        work (s, juce::jmin (smoothingStretch, n - s));
}

/** Replaces detector input samples by the static curve's gain change for their level in dB. */
ORVIX_LOOP_HELPER void levelsToGains (const GainComputer::Curve& curve, float* __restrict values, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        values[i] = curve.gainDb (FastDecibels::magnitudeToDb (values[i]));
}

/** Replaces gains in dB by linear factors, extraDb added; -100 dB and less give 0. */
ORVIX_LOOP_HELPER void toGains (float* __restrict curve, int n, float extraDb) noexcept
{
    for (int i = 0; i < n; ++i)
        curve[i] = FastDecibels::dbToGain (curve[i] + extraDb);
}

ORVIX_LOOP_HELPER void multiply (float* __restrict data, const float* __restrict factors, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        data[i] *= factors[i];
}

/** The stereo detector inputs: each channel's magnitude against the other's scaled by the link. */
ORVIX_LOOP_HELPER void linkChannels (float link, const float* __restrict left, const float* __restrict right,
                                     float* __restrict linkedLeft, float* __restrict linkedRight, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float a = std::abs (left[i]);
        const float b = std::abs (right[i]);
        const float ka = link * a;
        const float kb = link * b;
        linkedLeft[i] = a > kb ? a : kb;
        linkedRight[i] = ka > b ? ka : b;
    }
}

/** The mid/side detector input: the key component's magnitude against the other's, each weighted. */
ORVIX_LOOP_HELPER void weighMidSide (float midWeight, float sideWeight, const float* __restrict left, const float* __restrict right,
                                     float* __restrict key, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float m = midWeight * std::abs ((left[i] + right[i]) * 0.5f);
        const float s = sideWeight * std::abs ((left[i] - right[i]) * 0.5f);
        key[i] = m > s ? m : s;
    }
}

/** Main channel ch times curve ch mod 2, the curves turned into linear gains first. */
ORVIX_LOOP_HELPER void applyStereoCurves (juce::AudioBuffer<float>& main, int start, float* leftCurve, float* rightCurve,
                                          int n, float leftExtraDb, float rightExtraDb) noexcept
{
    toGains (leftCurve, n, leftExtraDb);
    toGains (rightCurve, n, rightExtraDb);
    for (int ch = 0; ch < main.getNumChannels(); ++ch)
        multiply (main.getWritePointer (ch, start), ch % 2 == 0 ? leftCurve : rightCurve, n);
}

/** The main signal's mid or side times the curve, turned into linear gains first. */
ORVIX_LOOP_HELPER void applyMidSideCurve (juce::AudioBuffer<float>& main, int start, float* curve, int n, float extraDb,
                                          bool gainOnMid) noexcept
{
    toGains (curve, n, extraDb);
    if (main.getNumChannels() >= 2)
    {
        float* mainLeft = main.getWritePointer (0, start);
        float* mainRight = main.getWritePointer (1, start);
        for (int i = 0; i < n; ++i)
        {
            float mid = (mainLeft[i] + mainRight[i]) * 0.5f;
            float side = (mainLeft[i] - mainRight[i]) * 0.5f;
            mid = gainOnMid ? mid * curve[i] : mid;
            side = gainOnMid ? side : side * curve[i];
            mainLeft[i] = mid + side;
            mainRight[i] = mid - side;
        }
    }
    else if (main.getNumChannels() == 1 && gainOnMid)
    {
        multiply (main.getWritePointer (0, start), curve, n);
    }
}

float levelToGain (float db) noexcept
{
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}
} // namespace

CompressorEngine::CompressorEngine()
    : leftDetector (std::make_unique<ChannelDetector>()),
      rightDetector (std::make_unique<ChannelDetector>())
{
}

void CompressorEngine::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    spec = newSpec;
    leftDetector->prepare (spec);
    rightDetector->prepare (spec);

    const int capacity = spec.maximumBlockSize > 0 ? (int) spec.maximumBlockSize : fallbackBlockSize;
    // Everything the block loops need is sized here, so nothing grows on the audio thread.
    sideChainCopy.setSize (2, capacity);
    workBuffer.setSize (2, capacity);
    sideChainCopy.clear();
    workBuffer.clear();

    for (auto* filter : { &highPass, &lowPass })
    {
        filter->setSampleRate (spec.sampleRate);
        filter->setNumChannels (filter->getNumChannels(), true);
    }
}

void CompressorEngine::setAttack (float ms) noexcept
{
    leftDetector->setAttackTime ((double) ms * 0.001);
    rightDetector->setAttackTime ((double) ms * 0.001);
}

void CompressorEngine::setRelease (float ms) noexcept
{
    leftDetector->setReleaseTime ((double) ms * 0.001);
    rightDetector->setReleaseTime ((double) ms * 0.001);
}

void CompressorEngine::setSideChainHighPass (double hz) noexcept
{
    // 20 Hz and below switch the high-pass off.
    if (hz < 20.0)
    {
        highPass.reset();
        highPassFrequency = 20.0;
        return;
    }
    const double f = juce::jmin (hz, 20000.0);
    if (f <= 20.0)
        highPass.reset();
    else
        highPass.setCoefficients (f, 0.707, false);
    highPassFrequency = f;
}

void CompressorEngine::setSideChainLowPass (double hz) noexcept
{
    // 20 kHz and above switch the low-pass off; below 20 Hz it runs at 20 Hz.
    double f = 20.0;
    if (hz >= 20.0)
    {
        f = juce::jmin (hz, 20000.0);
        if (f >= 20000.0)
        {
            lowPass.reset();
            lowPassFrequency = f;
            return;
        }
    }
    lowPass.setCoefficients (f, 0.707, true);
    lowPassFrequency = f;
}

void CompressorEngine::setAdaptiveTimes (bool shouldAdapt) noexcept
{
    for (auto* d : { leftDetector.get(), rightDetector.get() })
    {
        d->setAdaptiveAttack (shouldAdapt);
        d->setAdaptiveRelease (shouldAdapt);
    }
}

void CompressorEngine::applySideChainLevel (juce::AudioBuffer<float>& sideChain, int numSamples) noexcept
{
    const float target = sideChainLevel.load (std::memory_order_relaxed);
    const float newGain = levelToGain (target);
    const float oldGain = levelToGain (appliedSideChainLevel);
    const int numChannels = sideChain.getNumChannels();

    if (target == appliedSideChainLevel)
    {
        if (newGain == 0.0f)
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::clear (sideChain.getWritePointer (ch), numSamples);
        else if (newGain != 1.0f)
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::multiply (sideChain.getWritePointer (ch), newGain, numSamples);
        return;
    }

    const bool unchangedGain = std::abs (newGain - oldGain) <= FLT_EPSILON * juce::jmax (std::abs (newGain), std::abs (oldGain));
    const float step = (newGain - oldGain) / (float) numSamples;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* data = sideChain.getWritePointer (ch);
        if (unchangedGain)
            juce::FloatVectorOperations::multiply (data, oldGain, numSamples);
        else
            for (int j = 0; j < numSamples; ++j)
                data[j] *= oldGain + (float) j * step;
    }
    appliedSideChainLevel = target;
}

void CompressorEngine::process (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& sideChain) noexcept
{
    jassert (sideChain.getNumSamples() >= main.getNumSamples());
    const int numSamples = juce::jmin (main.getNumSamples(), sideChain.getNumSamples());
    if (numSamples <= 0)
        return;

    applySideChainLevel (sideChain, numSamples);

    if (preHook)
        preHook (main, sideChain);

    const int mode = sideChainMode.load (std::memory_order_relaxed);
    const float link = juce::jlimit (0.0f, 1.0f, channelLink.load (std::memory_order_relaxed));
    const int capacity = workBuffer.getNumSamples();

    Results results;
    if (capacity > 0 && mode >= stereo && mode <= sideToMid)
    {
        results = { FLT_MAX, FLT_MAX, FLT_MAX };
        for (int start = 0; start < numSamples; start += capacity)
        {
            const auto piece = processPiece (main, sideChain, start, juce::jmin (capacity, numSamples - start), mode, link);
            results.overall = juce::jmin (results.overall, piece.overall);
            results.left = juce::jmin (results.left, piece.left);
            results.right = juce::jmin (results.right, piece.right);
        }
    }
    else
    {
        filterSideChain (sideChain, 0, numSamples);
    }

    gainReduction.exchange (results.overall);
    gainReductionLeft.exchange (results.left);
    gainReductionRight.exchange (results.right);

    if (postHook)
        postHook (main, sideChain);
}

void CompressorEngine::filterSideChain (juce::AudioBuffer<float>& sideChain, int start, int n) noexcept
{
    const int numChannels = juce::jmin (sideChain.getNumChannels(), SideChainFilter::maxChannels);
    float* channels[SideChainFilter::maxChannels];
    for (int ch = 0; ch < numChannels; ++ch)
        channels[ch] = sideChain.getWritePointer (ch, start);

    if (isHighPassOn() && isLowPassOn())
        SideChainFilter::processCascade (highPass, lowPass, channels, numChannels, n);
    else if (isHighPassOn())
        highPass.process (channels, numChannels, n);
    else if (isLowPassOn())
        lowPass.process (channels, numChannels, n);
}

CompressorEngine::Results CompressorEngine::processPiece (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& sideChain,
                                                          int start, int n, int mode, float link) noexcept
{
    return mode == stereo ? processStereo (main, sideChain, start, n, link)
                          : processMidSide (main, sideChain, start, n, mode, link);
}

// Each block runs as whole-block passes: side-chain filter, detector inputs, the crest analysis that
// sets adaptive times, then stretch by stretch, two stretches apart, the levels and static gains, the
// smoothing (the one serial loop) and the gains applied to the main signal; with the automatic make-up,
// known only at the end of the block, the gains are applied after the last stretch.

ORVIX_BLOCK_LOOP CompressorEngine::Results CompressorEngine::processStereo (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& sideChain,
                                                                            int start, int n, float link) noexcept
{
    float* in0 = workBuffer.getWritePointer (0);
    float* in1 = workBuffer.getWritePointer (1);

    filterSideChain (sideChain, start, n);
    // A missing side-chain channel is silence (the cleared copy), a mono side chain feeds both.
    const int scChannels = sideChain.getNumChannels();
    const float* left = scChannels > 0 ? sideChain.getReadPointer (0, start) : sideChainCopy.getReadPointer (0);
    const float* right = scChannels > 1 ? sideChain.getReadPointer (1, start) : left;
    linkChannels (link, left, right, in0, in1, n);

    ChannelDetector::beginPair (*leftDetector, in0, *rightDetector, in1, n);
    const auto curve = gainComputer.getCurve();
    const float extraDb = makeUp.load (std::memory_order_relaxed);
    const bool gainsWaitForMakeUp = isAutoMakeUp();
    GainSmoother smoother (*leftDetector, *rightDetector);
    const int numStretches = (n + smoothingStretch - 1) / smoothingStretch;
    for (int k = 0; k < numStretches + 2; ++k)
    {
        forStretch (k, n, [&] (int s, int length) {
            levelsToGains (curve, in0 + s, length);
            levelsToGains (curve, in1 + s, length);
        });
        forStretch (k - 1, n, [&] (int s, int length) { smoother.run (in0 + s, in1 + s, length); });
        if (! gainsWaitForMakeUp)
            forStretch (k - 2, n, [&] (int s, int length) {
                applyStereoCurves (main, start + s, in0 + s, in1 + s, length, extraDb, extraDb);
            });
    }
    smoother.store();

    const auto l = leftDetector->finishBlock (smoother.getLowest (0), smoother.getSum (0), n, gainsWaitForMakeUp);
    const auto r = rightDetector->finishBlock (smoother.getLowest (1), smoother.getSum (1), n, gainsWaitForMakeUp);

    if (gainsWaitForMakeUp)
        applyStereoCurves (main, start, in0, in1, n, l.makeUpDb + extraDb, r.makeUpDb + extraDb);
    return { juce::jmin (l.gainDb, r.gainDb), l.gainDb, r.gainDb };
}

ORVIX_BLOCK_LOOP CompressorEngine::Results CompressorEngine::processMidSide (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& sideChain,
                                                                             int start, int n, int mode, float link) noexcept
{
    float* key = workBuffer.getWritePointer (0);

    filterSideChain (sideChain, start, n);
    const int scChannels = sideChain.getNumChannels();
    const float* left = scChannels > 0 ? sideChain.getReadPointer (0, start) : sideChainCopy.getReadPointer (0);
    const float* right = scChannels > 1 ? sideChain.getReadPointer (1, start) : left;
    // One detector keyed by the side chain's mid or side, the other component weighed by 1 - link.
    const bool keyIsMid = mode == midOnly || mode == midToSide;
    weighMidSide (keyIsMid ? 1.0f : 1.0f - link, keyIsMid ? 1.0f - link : 1.0f, left, right, key, n);

    leftDetector->beginBlock (key, n);
    const auto curve = gainComputer.getCurve();
    const float extraDb = makeUp.load (std::memory_order_relaxed);
    const bool gainsWaitForMakeUp = isAutoMakeUp();
    const bool gainOnMid = mode == midOnly || mode == sideToMid;
    GainSmoother smoother (*leftDetector, *leftDetector);
    const int numStretches = (n + smoothingStretch - 1) / smoothingStretch;
    for (int k = 0; k < numStretches + 2; ++k)
    {
        forStretch (k, n, [&] (int s, int length) { levelsToGains (curve, key + s, length); });
        forStretch (k - 1, n, [&] (int s, int length) { smoother.run (key + s, length); });
        if (! gainsWaitForMakeUp)
            forStretch (k - 2, n, [&] (int s, int length) { applyMidSideCurve (main, start + s, key + s, length, extraDb, gainOnMid); });
    }
    smoother.store();

    const auto result = leftDetector->finishBlock (smoother.getLowest (0), smoother.getSum (0), n, gainsWaitForMakeUp);

    if (gainsWaitForMakeUp)
        applyMidSideCurve (main, start, key, n, result.makeUpDb + extraDb, gainOnMid);
    return { result.gainDb, result.gainDb, result.gainDb };
}
