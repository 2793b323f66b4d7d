#include <eq/engine/BandixController.h>
#include <tests/eq/engine/EqTestTrees.h>

#include <benchmark/benchmark.h>

namespace
{
/** The whole side-chain equaliser path on a stereo block at 48 kHz, with no band or with three. */
void eqPath (benchmark::State& state, bool withBands)
{
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const auto blockSize = (int) state.range (0);

    orvix::test::EqTestTrees trees;
    auto controller = makeSideChainEq (trees.params, trees.otherState);
    if (withBands)
    {
        bdx::BandSettings highPass;
        highPass.type = (int) bdx::FilterType::HighPass;
        highPass.freq = 80.0f;
        highPass.slope = 24.0f;
        controller->setBand (0, highPass, false);

        bdx::BandSettings peak;
        peak.freq = 1000.0f;
        peak.gain = 6.0f;
        peak.q = 1.0f;
        controller->setBand (1, peak, false);

        bdx::BandSettings lowPass;
        lowPass.type = (int) bdx::FilterType::LowPass;
        lowPass.freq = 12000.0f;
        lowPass.slope = 24.0f;
        controller->setBand (2, lowPass, false);
    }

    auto& processor = *controller->processor;
    processor.prepare ({ 48000.0, (juce::uint32) blockSize, 2 });

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (42);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    for (auto _ : state)
    {
        processor.process (buffer, buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto frames = (double) state.iterations() * blockSize;
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK_CAPTURE (eqPath, noBand, false)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (eqPath, threeBands, true)->Arg (64)->Arg (512);
