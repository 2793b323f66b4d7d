#include <bench/support/PointerAway.h>
#include <bench/support/ThrowAwayHome.h>
#include <compressor/OrvixProcessor.h>
#include <eq/engine/EqParameters.h>
#include <eq/engine/SideChainBandIds.h>
#include <framework/editor/PluginEditor.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

// What host automation of the side-chain equaliser costs the open editor: an automation thread moves
// the frequencies of all three bands every millisecond while audio runs; measured are the message
// thread's CPU that the editor adds to the bare message loop's (as a share of one core; the bare loop's
// own is printed as loop_core_percent), the curve worker's ("sum_calc") CPU, and the worst lateness
// of a 10 ms message-thread timer, which stands for the host's own input and painting. The argument
// is the bands' slope choice (1: 12 dB/oct, 6: 96 dB/oct). Run it on a display (xvfb-run -a -s
// "-screen 0 1920x1080x24" for the virtual one).
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int stretchMs = 3000;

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
        return true;
    }();
    (void) done;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

/** CPU seconds of the process's thread with this name (the sum over all of that name), from /proc. */
double namedThreadCpuSeconds (const std::string& name)
{
    const auto ticksPerSecond = (double) sysconf (_SC_CLK_TCK);
    double seconds = 0.0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        std::ifstream comm (task.getChildFile ("comm").getFullPathName().toStdString());
        std::string threadName;
        std::getline (comm, threadName);
        if (threadName != name)
            continue;

        std::ifstream statFile (task.getChildFile ("stat").getFullPathName().toStdString());
        std::string stat;
        std::getline (statFile, stat);
        // Fields after the parenthesised name: state is field 3, utime 14, stime 15.
        std::istringstream fields (stat.substr (stat.rfind (')') + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
        {
            if (i == 14)
                utime = std::stoull (field);
            if (i == 15)
                stime = std::stoull (field);
        }
        seconds += (double) (utime + stime) / ticksPerSecond;
    }
    return seconds;
}

/** Plays noise through the processor in real time, one block per block period. */
class AudioThread : public juce::Thread
{
public:
    explicit AudioThread (juce::AudioProcessor& p)
        : juce::Thread ("bench audio"), processor (p) {}

    void run() override
    {
        juce::AudioBuffer<float> buffer (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        juce::Random random (7);
        const auto periodMs = 1000.0 * blockSize / sampleRate;
        auto next = juce::Time::getMillisecondCounterHiRes();
        while (! threadShouldExit())
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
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

/** Host automation: every millisecond each band's frequency takes its next step of a slow sweep. */
class AutomationThread
{
public:
    explicit AutomationThread (juce::AudioProcessorValueTreeState& params)
    {
        for (unsigned band = 0; band < 3; ++band)
            frequencies[band] = params.getParameter (makeBandParamId (bdx::bandParamIds::freq, band));
        thread = std::thread ([this] { run(); });
    }

    ~AutomationThread()
    {
        shouldStop = true;
        thread.join();
    }

private:
    void run()
    {
        auto next = std::chrono::steady_clock::now();
        for (int step = 0; ! shouldStop; ++step)
        {
            for (size_t band = 0; band < frequencies.size(); ++band)
                if (auto* p = frequencies[band])
                    p->setValueNotifyingHost (0.2f + 0.2f * (float) band + 0.1f * (float) ((step + 97 * (int) band) % 1000) / 1000.0f);
            next += std::chrono::milliseconds (1);
            std::this_thread::sleep_until (next);
        }
    }

    std::array<juce::RangedAudioParameter*, 3> frequencies {};
    std::atomic<bool> shouldStop { false };
    std::thread thread;
};

/** A 10 ms message-thread timer that keeps its worst lateness. */
class LatenessProbe : private juce::Timer
{
public:
    LatenessProbe()
    {
        last = juce::Time::getMillisecondCounterHiRes();
        startTimer (10);
    }
    ~LatenessProbe() override { stopTimer(); }

    double worstLateMs = 0.0;

private:
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        worstLateMs = juce::jmax (worstLateMs, now - last - 10.0);
        last = now;
    }

    double last = 0.0;
};

/** The message thread's CPU over one stretch of message-loop turns, as a share of one core. */
double messageThreadShareOfStretch()
{
    const auto cpuBefore = threadCpuSeconds();
    const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
    // Turns of at most 2 ms, as a host's own loop takes them.
    while (juce::Time::getMillisecondCounterHiRes() - wallBefore < stretchMs)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallBefore) * 1.0e-3;
    return (threadCpuSeconds() - cpuBefore) / wallSeconds;
}

void setBandParameter (juce::AudioProcessorValueTreeState& params, unsigned band, const char* suffix, float plainValue)
{
    if (auto* p = params.getParameter (makeBandParamId (suffix, band)))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
        p->endChangeGesture();
    }
}

void EditorBandAutomation (benchmark::State& state)
{
    initialiseOnce();
    OrvixProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    auto& params = processor.params;
    for (unsigned band = 0; band < 3; ++band)
    {
        setBandParameter (params, band, bdx::bandParamIds::type, 0.0f);
        setBandParameter (params, band, bdx::bandParamIds::slope, (float) state.range (0));
        setBandParameter (params, band, bdx::bandParamIds::gain, 6.0f);
        setBandParameter (params, band, bdx::bandParamIds::powered, 1.0f);
        setBandParameter (params, band, bdx::bandParamIds::used, 1.0f);
    }

    AudioThread audio (processor);
    audio.startThread (juce::Thread::Priority::high);

    for (auto _ : state)
    {
        // What the message loop itself costs, with audio running and the probe, but no editor and no
        // automation: a loop that serves turns of 2 ms polls for messages and sleeps 1 ms between polls
        // (a host's loop waits for its next event instead), about 3 % of a core here. The editor's figure
        // is what it adds to that.
        double loopShare = 0.0;
        {
            LatenessProbe probe;
            loopShare = messageThreadShareOfStretch();
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        // Inside a window of the host's, as a plug-in's editor always is.
        juce::Component window;
        window.setSize (editor->getWidth(), editor->getHeight());
        window.addAndMakeVisible (*editor);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
        orvix_bench::movePointerOffWindow (window);
        // Measured from the first frame on: an opening editor's own start (a second or more on a busy
        // machine without a GPU) is not what automation costs.
        if (auto* gui = dynamic_cast<cmn::PluginEditor*> (editor.get()))
            for (int turns = 0; gui->getRenderManager() != nullptr && gui->getRenderManager()->getNumFramesDrawn() == 0 && turns < 10000; ++turns)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

        double messageShare = 0.0, workerCpu = 0.0, worstLateMs = 0.0, wallSeconds = 0.0;
        {
            AutomationThread automation (params);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

            LatenessProbe probe;
            const auto workerBefore = namedThreadCpuSeconds ("sum_calc");
            const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
            messageShare = messageThreadShareOfStretch();
            wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallBefore) * 1.0e-3;
            workerCpu = namedThreadCpuSeconds ("sum_calc") - workerBefore;
            worstLateMs = probe.worstLateMs;
        }

        processor.editorBeingDeleted (editor.get());
        editor = nullptr;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        state.counters["message_core_percent"] = 100.0 * (messageShare - loopShare);
        state.counters["loop_core_percent"] = 100.0 * loopShare;
        state.counters["worker_core_percent"] = 100.0 * workerCpu / wallSeconds;
        state.counters["timer_worst_late_ms"] = worstLateMs;
    }

    audio.stopThread (1000);
    processor.releaseResources();
}
} // namespace

// 1: 12 dB/oct, 6: 96 dB/oct.
BENCHMARK (EditorBandAutomation)->Arg (1)->Arg (6)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
