#pragma once

#include "FastDecibels.h"

#include <juce_dsp/juce_dsp.h>

#include <cfloat>
#include <vector>

class GainComputer;

/** One-pole smoother of block values; takes its first value whole. */
struct ValueSmoother
{
    double inputWeight = 1.0;
    double stateWeight = 0.0;
    double state = 0.0;
    bool first = true;

    void setWeights (double newInputWeight, double newStateWeight) noexcept
    {
        inputWeight = newInputWeight;
        stateWeight = newStateWeight;
        first = true;
    }

    double take (double x) noexcept
    {
        if (first)
        {
            state = x;
            first = false;
        }
        state = state * stateWeight + x * inputWeight;
        return state;
    }
};

/** Turns one detector channel into a smoothed gain curve in dB, with optional program-dependent
    attack and release times and the make-up that compensates the average gain. Its owner hands it
    the static curve and whether the make-up is automatic for each block. */
class ChannelDetector
{
public:
    /** Lowest smoothed gain of a block and the automatic make-up, both in dB. */
    struct Result
    {
        float gainDb = 0.0f;
        float makeUpDb = 0.0f;
    };

    ChannelDetector() = default;

    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Replaces numSamples detector samples by the smoothed gain in dB of each, through the given
        static curve; the make-up is computed only when it is automatic. [audio thread] */
    Result process (float* values, int numSamples, const GainComputer& gainComputer, bool isAutoMakeUp) noexcept;

    /** Runs two detectors over a block each, the same as two calls of process, but with their
        serial recursions interleaved so that they overlap. [audio thread] */
    static void processPair (ChannelDetector& first, float* firstValues, Result& firstResult,
                             ChannelDetector& second, float* secondValues, Result& secondResult,
                             int numSamples, const GainComputer& gainComputer, bool isAutoMakeUp) noexcept;

    /** The steps of process, for callers that run the per-sample work themselves (the engine's
        block loop): beginBlock on the block's detector input, then the levels, gains and the
        smoothing (GainSmoother) of each sample, then finishBlock with the smoothed gains' lowest
        value and sum. beginPair does beginBlock for two detectors in one pass. [audio thread] */
    void beginBlock (const float* values, int numSamples) noexcept;
    static void beginPair (ChannelDetector& first, const float* firstValues, ChannelDetector& second,
                           const float* secondValues, int numSamples) noexcept;
    Result finishBlock (float lowestGainDb, float gainSumDb, int numSamples, bool isAutoMakeUp) noexcept;
    void setGainState (double newState) noexcept { gainState = newState; }

    // [message thread] An unchanged time leaves the coefficient as it is.
    void setAttackTime (double seconds) noexcept;
    void setReleaseTime (double seconds) noexcept;

    void setAdaptiveAttack (bool shouldAdapt) noexcept { adaptiveAttack = shouldAdapt; }
    void setAdaptiveRelease (bool shouldAdapt) noexcept { adaptiveRelease = shouldAdapt; }

    double getAttackTime() const noexcept { return attackTime; }
    double getReleaseTime() const noexcept { return releaseTime; }
    double getAttackCoefficient() const noexcept { return attackCoefficient; }
    double getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    double getGainState() const noexcept { return gainState; }

    /** The crest analysis ignores samples below -300 dB and limits them at +300 dB, which keeps
        its trackers and their ratio well inside the float range. */
    static constexpr float quietestCrestSample = 1.0e-15f;
    static constexpr float loudestCrestSample = 1.0e15f;

private:
    /** The crest analysis of N detectors whose trackers both run, side by side; see the .cpp. */
    template <int N>
    static void analyseCrest (ChannelDetector* const* detectors, const float* const* values, int start, int end,
                              double* ratioSums) noexcept;

    bool isAdaptive() const noexcept { return adaptiveAttack || adaptiveRelease; }
    bool isAnalysisRunning() const noexcept { return peakSquared > 0.0 && meanSquare > 0.0; }
    void analyseEnvelope (const float* values, int numSamples) noexcept;
    void finishAnalysis (double ratioSum, int numMeasured) noexcept;
    void applyAdaptiveTimes() noexcept;
    static void measureLevels (const GainComputer& gainComputer, float* values, int numSamples) noexcept;

    double meanAttack = 0.0;
    double meanRelease = 0.0;
    double peakSquared = 0.0;
    double meanSquare = 0.0;
    double envelopeCoefficient = 0.0;
    double envelopeComplement = 1.0;
    double attackScale = 0.08;
    double releaseScale = 1.0;
    ValueSmoother attackTimeSmoother;
    ValueSmoother releaseTimeSmoother;
    double attackTime = 0.01;
    double attackCoefficient = 0.0;
    double releaseTime = 0.14;
    double releaseCoefficient = 0.0;
    double gainState = 0.0;
    double sampleRate = 0.0;
    bool adaptiveAttack = false;
    bool adaptiveRelease = false;
    ValueSmoother makeUpSmoother;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelDetector)
};
