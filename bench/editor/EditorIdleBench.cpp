#include <bench/support/PointerAway.h>
#include <bench/support/ThrowAwayHome.h>
#include <compressor/OrvixProcessor.h>
#include <framework/editor/FreedMemoryReturn.h>
#include <framework/editor/PluginEditor.h>
#include <tests/support/ResidentMemory.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <vector>

// What the editor costs the host, as the figures of one table (each a counter of the benchmark):
//   editor_core_pct        process CPU with the open, untouched editor minus without it, audio running (% of one core)
//   fps                    GPU frames drawn per second by that editor, audio running
//   timer_late_ms          worst lateness of a 10 ms message-thread timer over that stretch
//   hidden_core_pct        the same CPU figure with the editor's window hidden (editor alive), audio running
//   hidden_fps             frames drawn meanwhile
//   first_frame_ms         from creating the process's first editor (seconds after the host prepared the plug-in,
//                          as a user opens it) to its first frame on screen
//   second_frame_ms        the same for a second editor (of a second instance) while the first is open
//   first_show_ms          of the first editor's opening, how long putting its window on the desktop held the
//                          message thread (the host's GUI waits meanwhile; the OpenGL context starts up there)
//   cycle_growth_mib       resident memory growth over 20 open/close cycles, after a first one
//   cycle_heap_mib         growth of the heap memory in use over the same cycles: what the editors keep. The
//                          resident figure also holds memory that is free but kept by the allocator: with glibc,
//                          each editor's OpenGL thread allocates from an arena of its own; an editor that closes
//                          has the free memory given back once none has closed for a second (both figures are
//                          taken after that), all but the free end of an arena other than the main
//                          one, which glibc keeps up to its trim threshold (it grows with the largest blocks
//                          the process has mapped and freed: up to about 10 MiB here)
//   stopped_core_pct       process CPU with the open, untouched editor minus without it, audio stopped
// The CPU figures of an open editor are taken from a second and a half after it opened: what it costs over time.
// EditorHistoriesCost: the first three figures with noise whose level rises and falls (by up to 30 dB, a few
// times a second) as music does, so that the level and gain-reduction histories move with every frame.
// Run it on a display (xvfb-run -a -s "-screen 0 1920x1080x24" for the virtual one). The machine's other
// load shows in every figure: repeat and take medians (--benchmark_repetitions).
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int stretchMs = 3000;
constexpr int cycles = 20;

void initialiseOnce()
{
    static const bool done = [] {
        orvix_bench::useThrowAwayHome();
        // Outside an application JUCE leaves Xlib's default error handler, which ends the process
        // on the first error; a bare virtual display (no window manager) gives a few.
        if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY))
            if (auto* setHandler = reinterpret_cast<void* (*) (int (*) (void*, void*))> (dlsym (lib, "XSetErrorHandler")))
                setHandler ([] (void*, void*) { return 0; });
        juce::initialiseJuce_GUI(); // left running until exit: static teardown order would be unknown
        // Processors made as the VST3 wrapper makes them: a host's plug-in.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        return true;
    }();
    (void) done;
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1.0e-6
           + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1.0e-6;
}

using orvix::test::residentMiB;

double heapInUseMiB()
{
   #if defined(__GLIBC__)
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
   #else
    return 0.0;
   #endif
}

void pump (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

/** Plays noise through the processor in real time, one block per block period; steady, or with a level that moves. */
class AudioThread : public juce::Thread
{
public:
    explicit AudioThread (juce::AudioProcessor& p)
        : juce::Thread ("bench audio"), processor (p) {}

    std::atomic<bool> levelMoves { false };

    void run() override
    {
        juce::AudioBuffer<float> buffer (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        const auto periodMs = 1000.0 * blockSize / sampleRate;
        auto next = juce::Time::getMillisecondCounterHiRes();
        double seconds = 0.0;
        while (! threadShouldExit())
        {
            // Two slow swings that do not repeat each other: between about 0 and -30 dB of the steady level.
            const auto swing = 0.5 + 0.25 * (std::sin (2.0 * juce::MathConstants<double>::pi * 2.3 * seconds) + std::sin (2.0 * juce::MathConstants<double>::pi * 0.37 * seconds));
            const auto gain = levelMoves.load() ? (float) std::pow (10.0, -1.5 * swing) : 1.0f;
            seconds += blockSize / sampleRate;
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, gain * (random.nextFloat() * 0.5f - 0.25f));
            processor.processBlock (buffer, midi);
            next += periodMs;
            const auto waitMs = next - juce::Time::getMillisecondCounterHiRes();
            if (waitMs > 0)
                wait ((int) waitMs);
        }
    }

private:
    juce::AudioProcessor& processor;
};

/** A processor played in real time (or not) with its editor on the desktop (or not). */
struct Instance
{
    Instance()
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    ~Instance()
    {
        closeEditor();
        setPlaying (false);
        processor.releaseResources();
    }

    void setPlaying (bool shouldPlay)
    {
        if (shouldPlay)
            audio.startThread (juce::Thread::Priority::high);
        else
            audio.stopThread (1000);
    }

    /** Opens the editor; returns the milliseconds to its first frame that drew its views (-1 when none came). */
    double openEditor()
    {
        const auto openStart = juce::Time::getMillisecondCounterHiRes();
        openedAt = openStart;
        editor.reset (processor.createEditorIfNeeded());
        // Inside a window of the host's, as a plug-in's editor always is.
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        const auto showStart = juce::Time::getMillisecondCounterHiRes();
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        showMs = juce::Time::getMillisecondCounterHiRes() - showStart;
        orvix_bench::movePointerOffWindow (window);
        for (int turns = 0; getManager() != nullptr && getManager()->getNumFramesDrawn() == 0 && turns < 5000; ++turns)
            pump (1);
        return getManager() != nullptr && getManager()->getNumFramesDrawn() > 0 ? juce::Time::getMillisecondCounterHiRes() - openStart : -1.0;
    }

    /** Serves the message loop until the editor has been open for a second and a half. What the host lives with
        comes after: the first frames make the driver's shaders, and a second after opening the control panel
        takes the keyboard focus (a repaint of the focused knob, once). */
    void pumpPastOpening() const
    {
        const auto leftMs = openedAt + 1500.0 - juce::Time::getMillisecondCounterHiRes();
        pump (juce::jmax (100, (int) leftMs));
    }

    void closeEditor()
    {
        if (editor == nullptr)
            return;
        processor.editorBeingDeleted (editor.get());
        editor = nullptr;
        window.removeFromDesktop();
    }

    juce::Render3DManager* getManager() const
    {
        auto* e = dynamic_cast<cmn::PluginEditor*> (editor.get());
        return e != nullptr ? e->getRenderManager() : nullptr;
    }

    /** Hides the editor's native window the way a host hides a plug-in window: the editor stays visible and on the desktop. */
    void setWindowShown (bool shouldShow)
    {
        if (auto* peer = window.getPeer())
            peer->setVisible (shouldShow);
    }

    OrvixProcessor processor;
    AudioThread audio { processor };
    juce::Component window;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double openedAt = 0.0;
    double showMs = 0.0; // how long the last opening's showing of the window held the message thread
};

/** Counts the frames an editor draws over a stretch. */
struct FrameCount
{
    explicit FrameCount (Instance& instance)
        : manager (instance.getManager()) {}

    int get() const { return manager != nullptr ? manager->getNumFramesDrawn() : 0; }

    juce::Render3DManager* manager;
};

/** The worst lateness of a 10 ms message-thread timer. */
class LatenessProbe : private juce::Timer
{
public:
    LatenessProbe() { startTimer (intervalMs); }
    ~LatenessProbe() override { stopTimer(); }

    double getWorstMs() const noexcept { return worstMs; }

private:
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (last > 0.0)
            worstMs = juce::jmax (worstMs, now - last - intervalMs);
        last = now;
    }

    static constexpr int intervalMs = 10;
    double last = 0.0, worstMs = 0.0;
};

/** Process CPU over one stretch of message-loop time, as a share of one core. */
double cpuShareWhilePumping()
{
    const auto cpuBefore = processCpuSeconds();
    const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
    pump (stretchMs);
    const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallBefore) * 1.0e-3;
    return (processCpuSeconds() - cpuBefore) / wallSeconds;
}

/** Process CPU without an editor, audio running, as a share of one core: the baseline the open and hidden
    editor's figures are taken against. The 10 ms lateness probe runs over it as it runs over those stretches,
    so that its own cost (a hundred wake-ups a second of the timer thread and the message thread) is not
    counted as the editor's. */
double baselineCpuShare()
{
    const LatenessProbe probe;
    return cpuShareWhilePumping();
}

/** Serves the message loop until the memory closed editors freed has gone back (see returnFreedMemorySoon). */
void pumpUntilFreedMemoryReturned()
{
    auto returned = std::async (std::launch::async, [] { cmn::waitForFreedMemoryReturned(); });
    while (returned.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
        pump (10);
}

void EditorCost (benchmark::State& state)
{
    initialiseOnce();

    for (auto _ : state)
    {
        Instance first;
        first.setPlaying (true);
        pump (500); // the host's loading and preparing are not what playing costs
        const auto closedShare = baselineCpuShare();

        state.counters["first_frame_ms"] = first.openEditor();
        state.counters["first_show_ms"] = first.showMs;
        {
            Instance second;
            second.setPlaying (true);
            state.counters["second_frame_ms"] = second.openEditor();
            second.closeEditor();
        }
        // The memory the second editor freed goes back a second after it closed: once, not what the open
        // editor costs over time (nor what its next frames spend faulting in again what they reuse).
        pumpUntilFreedMemoryReturned();
        pump (500);
        first.pumpPastOpening();

        {
            const FrameCount frames (first);
            const auto before = frames.get();
            const LatenessProbe lateness;
            const auto openShare = cpuShareWhilePumping();
            state.counters["editor_core_pct"] = 100.0 * (openShare - closedShare);
            state.counters["fps"] = 1000.0 * (frames.get() - before) / stretchMs;
            state.counters["timer_late_ms"] = lateness.getWorstMs();

            first.setWindowShown (false);
            pump (200);
            const auto hiddenBefore = frames.get();
            const auto hiddenShare = cpuShareWhilePumping();
            state.counters["hidden_core_pct"] = 100.0 * (hiddenShare - closedShare);
            state.counters["hidden_fps"] = 1000.0 * (frames.get() - hiddenBefore) / stretchMs;
            first.setWindowShown (true);
        }

        first.setPlaying (false);
        first.closeEditor();
        pump (200);
        pumpUntilFreedMemoryReturned(); // not in the figure without an editor
        const auto stoppedClosedShare = cpuShareWhilePumping();
        first.openEditor();
        first.pumpPastOpening();
        const auto stoppedOpenShare = cpuShareWhilePumping();
        state.counters["stopped_core_pct"] = 100.0 * (stoppedOpenShare - stoppedClosedShare);
        first.closeEditor();

        // The first editor that draws for a while allocates what the OpenGL driver keeps for the rest of the
        // process (~20 MiB with llvmpipe: its scene and shader caches); an editor closed before it drew does
        // not. So the baseline is taken after one whole cycle, and the figure is what each further cycle adds.
        first.setPlaying (true);
        first.openEditor();
        pump (100);
        first.closeEditor();
        pump (20);
        pumpUntilFreedMemoryReturned();
        const auto memoryBefore = residentMiB();
        const auto heapBefore = heapInUseMiB();
        for (int i = 0; i < cycles; ++i)
        {
            first.openEditor();
            pump (100);
            first.closeEditor();
            pump (20);
        }
        pump (200);
        pumpUntilFreedMemoryReturned(); // what the process keeps once the editors' memory has gone back
        state.counters["cycle_growth_mib"] = residentMiB() - memoryBefore;
        state.counters["cycle_heap_mib"] = heapInUseMiB() - heapBefore;
    }
}
} // namespace

BENCHMARK (EditorCost)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

namespace
{
void EditorHistoriesCost (benchmark::State& state)
{
    initialiseOnce();

    for (auto _ : state)
    {
        Instance instance;
        instance.audio.levelMoves = true;
        instance.setPlaying (true);
        const auto closedShare = baselineCpuShare();
        instance.openEditor();
        instance.pumpPastOpening();

        const FrameCount frames (instance);
        const auto before = frames.get();
        const LatenessProbe lateness;
        const auto openShare = cpuShareWhilePumping();
        state.counters["editor_core_pct"] = 100.0 * (openShare - closedShare);
        state.counters["fps"] = 1000.0 * (frames.get() - before) / stretchMs;
        state.counters["timer_late_ms"] = lateness.getWorstMs();
        instance.closeEditor();
    }
}
} // namespace

BENCHMARK (EditorHistoriesCost)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

namespace
{
/** How long an editor takes to its first frame while another editor of the process is open and drawing: the
    fastest and the middle of several openings, after one opening that pays for what the process keeps. And
    how long closing it holds the message thread (the host's, in a plug-in): the middle and the longest. */
void EditorOpening (benchmark::State& state)
{
    initialiseOnce();

    for (auto _ : state)
    {
        Instance first;
        first.setPlaying (true);
        first.openEditor();
        pump (200);

        Instance second;
        second.setPlaying (true);
        second.openEditor();
        second.closeEditor();
        pump (100);

        std::vector<double> openings, closings;
        for (int i = 0; i < 8; ++i)
        {
            openings.push_back (second.openEditor());
            const auto closeStart = juce::Time::getMillisecondCounterHiRes();
            second.closeEditor();
            closings.push_back (juce::Time::getMillisecondCounterHiRes() - closeStart);
            pump (100);
        }
        std::sort (openings.begin(), openings.end());
        std::sort (closings.begin(), closings.end());
        state.counters["second_min_ms"] = openings.front();
        state.counters["second_median_ms"] = openings[openings.size() / 2];
        state.counters["close_median_ms"] = closings[closings.size() / 2];
        state.counters["close_max_ms"] = closings.back();
    }
}
} // namespace

BENCHMARK (EditorOpening)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
