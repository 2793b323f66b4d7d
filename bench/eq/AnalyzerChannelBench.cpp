/*
 * Times pushSamples plus analyse on one channel of bdx::AnalyzerChannel, built with ownFft true or
 * false, over the same two-sine signal at three sample rates.
 */
#include <eq/engine/AnalyzerChannel.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// One analysis frame (50 % hop) per iteration, with the hop's samples pushed first. "realtime_x" is how many
// times faster than real time one channel is analysed at that rate.
static void analyseFrame (benchmark::State& state, bool ownFft)
{
    const double rate = (double) state.range (0);
    bdx::AnalyzerChannel channel (ownFft);
    channel.prepare ({ rate, 512, 2 });
    const int n = channel.getFftSize();
    const int hop = n / 2;

    std::vector<float> signal ((size_t) n);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = (float) (0.5 * std::sin (0.05 * (double) i) + 0.1 * std::sin (1.3 * (double) i));

    // Half a window goes in ahead of the loop, so n samples have been pushed by the first analyse.
    const float* first[] { signal.data() };
    channel.pushSamples (first, 1, hop);
    int offset = 0;

    for (auto _ : state)
    {
        const float* channels[] { signal.data() + offset };
        channel.pushSamples (channels, 1, hop);
        // Flips between 0 and hop, so a push of hop samples stays inside signal.
        offset = hop - offset;
        benchmark::DoNotOptimize (channel.analyse());
    }

    state.counters["fft_size"] = n;
    // Audio seconds over elapsed seconds: a hop of 1024 at 48000 is 21.3 ms, so iterations of 10
    // us would give about 2133.
    state.counters["realtime_x"] = benchmark::Counter ((double) hop / rate * (double) state.iterations(), benchmark::Counter::kIsRate);
}

static void BM_AnalyseOwnFft (benchmark::State& state)
{
    analyseFrame (state, true);
}

static void BM_AnalyseJuceFft (benchmark::State& state)
{
    analyseFrame (state, false);
}

BENCHMARK (BM_AnalyseOwnFft)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_AnalyseJuceFft)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMicrosecond);
