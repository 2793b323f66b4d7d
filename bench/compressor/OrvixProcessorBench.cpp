#include <compressor/OrvixProcessor.h>

#include <eq/engine/SideChainBandIds.h>
#include <eq/engine/EqParameters.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

// The whole plug-in block (routing, engine, side-chain equaliser, meters, mix, gains) per stereo frame.
namespace
{
constexpr double sampleRate = 48000.0;

enum Mode
{
    fullBandsOff,
    fullThreeBands,
    easy
};

/** JUCE's message manager for the processor's dispatch, and a throw-away home for its preset folder. */
void initialiseOnce()
{
    static const bool done = [] {
        const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orvix-bench", "");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getFullPathName().toRawUTF8(), 1);
        juce::initialiseJuce_GUI(); // left running until exit: static teardown order would be unknown
        return true;
    }();
    (void) done;
}

void setParameter (OrvixProcessor& processor, const juce::String& id, float plainValue)
{
    if (auto* parameter = processor.params.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void processBlock (benchmark::State& state)
{
    initialiseOnce();
    const auto mode = (Mode) state.range (0);
    const int blockSize = (int) state.range (1);

    auto processor = std::make_unique<OrvixProcessor>();
    if (mode == fullThreeBands)
    {
        // 24 dB/oct high pass, Peak and 24 dB/oct low pass, as the constructor sets them up.
        for (const unsigned band : { 0u, 1u, 2u })
            setParameter (*processor, makeBandParamId (bdx::bandParamIds::powered, band), 1.0f);
        setParameter (*processor, makeBandParamId (bdx::bandParamIds::gain, 1u), 6.0f);
    }
    if (mode == easy)
        setParameter (*processor, "easy_power", 1.0f);
    processor->handleAsyncUpdate();
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::Random random (42);
    juce::MidiBuffer midi;
    auto fill = [&] {
        for (int channel = 0; channel < 4; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
    };
    juce::AudioBuffer<float> input (4, blockSize);
    fill();
    input.makeCopyOf (buffer);

    // Past the fade-in, so that every block runs the steady path.
    for (int i = 0; i < (int) (0.2 * sampleRate) / blockSize + 1; ++i)
        processor->processBlock (buffer, midi);

    for (auto _ : state)
    {
        for (int channel = 0; channel < 4; ++channel)
            buffer.copyFrom (channel, 0, input, channel, 0, blockSize);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Seconds per stereo frame (the report shows e.g. "9.5n" for 9.5 ns); the copy of the input is included.
    state.counters["per_frame"] = benchmark::Counter ((double) blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

    processor->releaseResources();
    processor.reset();
}
} // namespace

BENCHMARK (processBlock)
    ->ArgNames ({ "mode", "block" })
    ->Args ({ fullBandsOff, 64 })
    ->Args ({ fullBandsOff, 512 })
    ->Args ({ fullThreeBands, 64 })
    ->Args ({ fullThreeBands, 512 })
    ->Args ({ easy, 64 })
    ->Args ({ easy, 512 });
