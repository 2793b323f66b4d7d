/*
 * Times the compressor engine per stereo frame in three setups, each next to a plain reference
 * engine given the same settings, so that the two figures can be compared directly. A setup is
 * applied to a CompressorEngine, which is then prepared; the reference takes its gain computer,
 * detector times and filter coefficients from that engine, so it has to be built afterwards. Both
 * variants then run through one shared loop that feeds a looping two-channel signal, block by
 * block, to the main and side-chain buffers.
 */
#include <compressor/CompressorEngine.h>

#include <ReferenceEngine.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

enum class Setup
{
    fullStereoLinked,
    midSide,
    easyVocal
};

void configure (CompressorEngine& engine, Setup setup)
{
    auto& gc = engine.getGainComputer();
    if (setup == Setup::easyVocal)
    {
        // As the product's easy mode with vocal on at the default sensitivity.
        engine.setAdaptiveTimes (true);
        engine.setAutoMakeUp (true);
        gc.setThreshold (-15.0f);
        gc.setRatio (2.75f);
        gc.setLimit (true);
        engine.setSideChainHighPass (60.0);
        engine.setSideChainLowPass (1060.0);
    }
    else
    {
        // The product's defaults: knee from -42 to +6 dB.
        gc.setThreshold (-18.0f);
        gc.setRatio (4.0f);
        gc.setKnee (24.0f);
        gc.setKneeDepth (0.33f);
        engine.setAttack (10.0f);
        engine.setRelease (100.0f);
        engine.setChannelLink (1.0f);
        engine.setSideChainMode (setup == Setup::midSide ? 1 : 0);
    }
    // Comes last in both branches, once threshold, ratio and any knee settings are in place. The
    // easy branch sets no knee, so it runs with the gain computer's initial one.
    gc.updateKnee();
}

/** Two decorrelated channels whose level wanders between about -30 and 0 dBFS, so that the
    detector spends its time inside and above the knee. */
std::vector<float> makeProgramme (int numSamples, int seed)
{
    std::vector<float> out ((size_t) numSamples);
    juce::Random random (seed);
    for (int i = 0; i < numSamples; ++i)
    {
        // A 3 Hz swing between 0.05 and 0.95. The tone and noise weights below add up to 1, so
        // samples stay within ±0.95.
        const double envelope = 0.5 + 0.45 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * i / sampleRate);
        // The seed also shifts the pitch: 250 Hz for seed 1, 280 Hz for seed 2.
        const double tone = std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 + 30 * seed) * i / sampleRate);
        out[(size_t) i] = (float) (envelope * (0.7 * tone + 0.3 * (random.nextFloat() * 2.0f - 1.0f)));
    }
    return out;
}

/** Runs the engine, or the plain reference engine with the same settings, over the programme. */
template <bool isReference>
void runEngine (benchmark::State& state, Setup setup)
{
    const int blockSize = (int) state.range (0);
    // Built for the reference runs too, where it is never processed and only supplies the
    // settings.
    CompressorEngine engine;
    configure (engine, setup);
    engine.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });

    const bool easy = setup == Setup::easyVocal;
    orvix::test::ReferenceEngine reference { engine.getGainComputer(), setup == Setup::midSide ? 1 : 0, easy ? 0.0 : 1.0, 0.0, easy, easy, {}, {}, {}, sampleRate };
    for (auto& d : reference.detectors)
    {
        d.attackTime = engine.getLeftDetector().getAttackTime();
        d.releaseTime = engine.getLeftDetector().getReleaseTime();
    }
    if (easy)
    {
        reference.highPass = orvix::test::ReferenceEngine::Biquad { engine.getHighPass().getCoefficients() };
        reference.lowPass = orvix::test::ReferenceEngine::Biquad { engine.getLowPass().getCoefficients() };
    }

    // Rounded down to whole blocks, so that position wraps to exactly 0 and no copy reads past the
    // end: 512 gives 93 blocks, 47616 samples; 64 gives the full 48000.
    const int length = 48000 / blockSize * blockSize;
    const auto left = makeProgramme (length, 1);
    const auto right = makeProgramme (length, 2);
    juce::AudioBuffer<float> main (2, blockSize), sideChain (2, blockSize);

    int position = 0;
    for (auto _ : state)
    {
        // Fresh input every block (the engine works in place); the copies are part of the figure.
        for (auto* b : { &main, &sideChain })
        {
            b->copyFrom (0, 0, left.data() + position, blockSize);
            b->copyFrom (1, 0, right.data() + position, blockSize);
        }
        // Decided at compile time, so the timed loop carries no branch for the choice.
        if constexpr (isReference)
            reference.process (main, sideChain);
        else
            engine.process (main, sideChain);
        benchmark::DoNotOptimize (main.getReadPointer (0));
        position = (position + blockSize) % length;
    }
    // Billions of frames divided by seconds, then inverted, gives nanoseconds per frame: 1,000,000
    // blocks of 64 in 0.32 s are 0.064 / 0.32 = 0.2, inverted 5 ns.
    state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize * 1.0e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void fullModeStereoLinked (benchmark::State& state)
{
    runEngine<false> (state, Setup::fullStereoLinked);
}
void midSideMidOnly (benchmark::State& state)
{
    runEngine<false> (state, Setup::midSide);
}
void easyModeVocal (benchmark::State& state)
{
    runEngine<false> (state, Setup::easyVocal);
}
void referenceFullModeStereoLinked (benchmark::State& state)
{
    runEngine<true> (state, Setup::fullStereoLinked);
}
void referenceMidSideMidOnly (benchmark::State& state)
{
    runEngine<true> (state, Setup::midSide);
}
void referenceEasyModeVocal (benchmark::State& state)
{
    runEngine<true> (state, Setup::easyVocal);
}
} // namespace

// Each argument is the block size that runEngine reads from state.range (0).
BENCHMARK (fullModeStereoLinked)->Arg (64)->Arg (512);
BENCHMARK (referenceFullModeStereoLinked)->Arg (64)->Arg (512);
BENCHMARK (midSideMidOnly)->Arg (64)->Arg (512);
BENCHMARK (referenceMidSideMidOnly)->Arg (64)->Arg (512);
BENCHMARK (easyModeVocal)->Arg (64)->Arg (512);
BENCHMARK (referenceEasyModeVocal)->Arg (64)->Arg (512);
