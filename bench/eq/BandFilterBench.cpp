#include <eq/engine/BandFilter.h>

#include <benchmark/benchmark.h>

// Cost of one stage on a stereo block; the counters give nanoseconds per sample frame, per channel,
// and per section and channel.
static void BandFilterProcess (benchmark::State& state)
{
    const auto sections = (std::size_t) state.range (0);
    const auto blockSize = (int) state.range (1);

    bdx::BandFilter stage;
    stage.prepare ({ 48000.0, (juce::uint32) blockSize, 2 });
    // A low pass has one section per two orders; a sixteenth-order peak has sixteen.
    stage.setType ((int) (sections <= 8 ? bdx::FilterType::LowPass : bdx::FilterType::Peak));
    stage.setGainDb (6.0);
    stage.setQ (0.707);
    stage.setOrder (sections <= 8 ? 2 * sections : sections);
    stage.setFrequency (8000.0f);
    if (stage.getSectionCount() != sections)
        state.SkipWithError ("unexpected section count");

    // Fresh noise every block (a block copy, a small share of the time) so that the state never decays.
    juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
    juce::Random random (1);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, random.nextFloat() - 0.5f);

    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, 0, blockSize);
        stage.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto frames = (double) state.iterations() * blockSize;
    state.counters["ns_per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_channel_sample"] = benchmark::Counter (frames * 2.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns_per_section_channel_sample"] = benchmark::Counter (frames * 2.0 * (double) sections, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK (BandFilterProcess)->ArgsProduct ({ { 2, 8, 16 }, { 48, 512 } })->ArgNames ({ "sections", "block" });
