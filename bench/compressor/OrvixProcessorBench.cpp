#include <bench/support/WholeBlockSetup.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <vector>

#if defined(__linux__)
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define ORVIX_BENCH_CALLGRIND 1
#endif

// The whole plug-in block (processBlock through the framework: routing, engine, side-chain equaliser,
// meters, mix, gains) per stereo frame, on a music-like programme at threshold -18 dB and 4:1.
//
// Counters: per_frame is the time per stereo frame; fastest_pass_per_frame the same for one pass
// through the programme made of each of its blocks' fastest time in this run (the block's processing
// alone, not the copying in), which other load on the machine hardly moves; instr_per_frame the
// instructions per frame where the kernel lets the program count them; frames_measured the frames of
// every timed loop so far, which
// is what callgrind counts when the program runs under it with --instr-atstart=no (the timed loops
// switch its instrumentation on). Run with --benchmark_repetitions=N: the "min" row is the fastest.
// bench/compare_builds.py runs two builds of this program alternately and counts their instructions.
namespace
{
using namespace orvix_bench;

/** Instructions retired by this thread, where the kernel allows counting them (not in every virtual
    machine or container); isAvailable() tells. */
class InstructionCounter
{
public:
    InstructionCounter()
    {
#if defined(__linux__)
        perf_event_attr attributes {};
        attributes.type = PERF_TYPE_HARDWARE;
        attributes.size = sizeof (attributes);
        attributes.config = PERF_COUNT_HW_INSTRUCTIONS;
        attributes.disabled = 1;
        attributes.exclude_kernel = 1;
        attributes.exclude_hv = 1;
        descriptor = (int) syscall (SYS_perf_event_open, &attributes, 0, -1, -1, 0);
#endif
    }

    ~InstructionCounter()
    {
#if defined(__linux__)
        if (descriptor >= 0)
            close (descriptor);
#endif
    }

    bool isAvailable() const noexcept { return descriptor >= 0; }

    void start() noexcept
    {
#if defined(__linux__)
        if (descriptor >= 0)
        {
            ioctl (descriptor, PERF_EVENT_IOC_RESET, 0);
            ioctl (descriptor, PERF_EVENT_IOC_ENABLE, 0);
        }
#endif
    }

    /** Instructions since start(), or 0 without a counter. */
    long long stop() noexcept
    {
        long long count = 0;
#if defined(__linux__)
        if (descriptor >= 0)
        {
            ioctl (descriptor, PERF_EVENT_IOC_DISABLE, 0);
            if (read (descriptor, &count, sizeof (count)) != (ssize_t) sizeof (count))
                count = 0;
        }
#endif
        return count;
    }

private:
    int descriptor = -1;
};

void processBlock (benchmark::State& state)
{
    const auto mode = (Mode) state.range (0);
    const int blockSize = (int) state.range (1);
    auto processor = makeProcessor (mode, blockSize);

    // Main and side-chain bus, the programme on both (the external side chain is off).
    const auto& programme = getProgramme();
    const int programmeLength = programme.getNumSamples() - programme.getNumSamples() % blockSize;
    juce::AudioBuffer<float> buffer (4, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    auto nextBlock = [&] {
        for (int channel = 0; channel < 4; ++channel)
            buffer.copyFrom (channel, 0, programme, channel % 2, position, blockSize);
        position = (position + blockSize) % programmeLength;
    };

    // Past the fade-in, so that every block runs the steady path.
    for (int i = 0; i < (int) (0.2 * sampleRate) / blockSize + 1; ++i)
    {
        nextBlock();
        processor->processBlock (buffer, midi);
    }

    InstructionCounter instructions;
    instructions.start();
#if ORVIX_BENCH_CALLGRIND
    CALLGRIND_START_INSTRUMENTATION;
#endif
    // The fastest time of each block of the programme over all its passes: a block that another program,
    // the host system or a migration interrupted is slower in that pass only.
    const int blocksPerPass = programmeLength / blockSize;
    std::vector<double> fastestBlockSeconds ((size_t) blocksPerPass, std::numeric_limits<double>::infinity());
    for (auto _ : state)
    {
        const int block = position / blockSize;
        nextBlock();
        const auto started = std::chrono::steady_clock::now();
        processor->processBlock (buffer, midi);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        fastestBlockSeconds[(size_t) block] = std::min (fastestBlockSeconds[(size_t) block], took.count());
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
#if ORVIX_BENCH_CALLGRIND
    CALLGRIND_STOP_INSTRUMENTATION;
#endif
    const auto count = instructions.stop();

    const double frames = (double) state.iterations() * blockSize;
    static std::map<std::pair<int, int>, double> framesMeasured;
    framesMeasured[{ (int) mode, blockSize }] += frames;

    // Seconds per stereo frame (the report shows e.g. "9.5n" for 9.5 ns); copying the input in is included.
    state.counters["per_frame"] = benchmark::Counter ((double) blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const double fastestPass = std::accumulate (fastestBlockSeconds.begin(), fastestBlockSeconds.end(), 0.0);
    if (std::isfinite (fastestPass))
        state.counters["fastest_pass_per_frame"] = fastestPass / ((double) blocksPerPass * blockSize);
    if (instructions.isAvailable() && frames > 0.0)
        state.counters["instr_per_frame"] = (double) count / frames;
    state.counters["frames_measured"] = framesMeasured[{ (int) mode, blockSize }];

    processor->releaseResources();
    processor.reset();
}

double fastest (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element (values.begin(), values.end());
}
} // namespace

BENCHMARK (processBlock)
    ->ArgNames ({ "mode", "block" })
    ->Args ({ fullBandsOff, 64 })
    ->Args ({ fullBandsOff, 512 })
    ->Args ({ fullThreeBands, 64 })
    ->Args ({ fullThreeBands, 512 })
    ->Args ({ easy, 64 })
    ->Args ({ easy, 512 })
    ->ComputeStatistics ("min", fastest);
