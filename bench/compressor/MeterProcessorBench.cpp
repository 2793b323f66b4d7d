#include <compressor/MeterProcessor.h>

#include <benchmark/benchmark.h>

namespace
{
/** The audio thread's part of the side-chain level source: one stereo block pushed into the FIFO at
    48 kHz, with the wake-up check. The caller empties the FIFO outside the timing, so every push is
    copied (the source's own thread would fall behind a loop this fast, leaving only dropped pushes). */
void meterPush (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);

    mtr::MeterProcessor<float> meter (mtr::MeterProcessor<float>::Measuring::byCaller);
    meter.prepare (2, 48000.0);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::Random random (42);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    for (auto _ : state)
    {
        meter.pushAndNotify (block, 2);

        if (meter.hasBlockWaiting())
        {
            state.PauseTiming();
            while (meter.measureNextBlock())
            {
            }
            state.ResumeTiming();
        }
    }

    meter.reset();

    const auto frames = (double) state.iterations() * blockSize;
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (meterPush)->Arg (64)->Arg (512);
