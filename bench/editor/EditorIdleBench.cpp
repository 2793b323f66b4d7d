#include <compressor/OrvixProcessor.h>
#include <framework/editor/PluginEditor.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdlib>
#include <memory>

// What the open, untouched editor costs while audio runs: the process's CPU time over a stretch
// of message-loop time with the editor open, minus the same stretch with it closed, as a share
// of one core; and how long the editor takes from creation to its first message-loop turn on
// screen and to its first GPU frame; and the frames per second the editor's GPU layer draws while
// idle (a one-pixel GPU view in the editor counts its passes). Run it on a display (xvfb-run -a -s "-screen 0 1920x1080x24" for the virtual one).
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int stretchMs = 3000;

void initialiseOnce()
{
    static const bool done = [] {
        const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orvix-bench", "");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getFullPathName().toRawUTF8(), 1);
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

double processCpuSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1.0e-6
           + (double) usage.ru_stime.tv_sec + (double) usage.ru_stime.tv_usec * 1.0e-6;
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

/** A one-pixel GPU view that counts the render manager's passes over it. */
class FrameCounter : public juce::Component,
                     public juce::Renderer3D
{
public:
    explicit FrameCounter (juce::Render3DManager& manager)
    {
        renderManager = &manager;
        setOpaque (true);
    }
    ~FrameCounter() override { renderManager->removeComponent (this); }

    void glContextCreated() override {}
    void glRender() override { frames.fetch_add (1, std::memory_order_relaxed); }
    void glContextClosing() override {}

    std::atomic<int> frames { 0 };
};

/** Process CPU over one stretch of message-loop time, as a share of one core. */
double cpuShareWhilePumping()
{
    const auto cpuBefore = processCpuSeconds();
    const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (stretchMs);
    const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallBefore) * 1.0e-3;
    return (processCpuSeconds() - cpuBefore) / wallSeconds;
}

void EditorIdleCpu (benchmark::State& state)
{
    initialiseOnce();
    OrvixProcessor processor;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    AudioThread audio (processor);
    audio.startThread (juce::Thread::Priority::high);

    for (auto _ : state)
    {
        const auto closedShare = cpuShareWhilePumping();

        const auto openStart = juce::Time::getMillisecondCounterHiRes();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        std::atomic<double> firstFrameAt { 0.0 };
        auto* pluginEditor = dynamic_cast<cmn::PluginEditor*> (editor.get());
        if (pluginEditor != nullptr)
            pluginEditor->getRenderManager()->captureNextFrame ([&firstFrameAt] (juce::Image) { firstFrameAt = juce::Time::getMillisecondCounterHiRes(); });
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        const auto openMs = juce::Time::getMillisecondCounterHiRes() - openStart;
        for (int turns = 0; pluginEditor != nullptr && firstFrameAt.load() == 0.0 && turns < 500; ++turns)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        const auto firstFrameMs = firstFrameAt.load() > 0.0 ? firstFrameAt.load() - openStart : -1.0;

        std::unique_ptr<FrameCounter> counter;
        if (pluginEditor != nullptr)
        {
            counter = std::make_unique<FrameCounter> (*pluginEditor->getRenderManager());
            pluginEditor->addAndMakeVisible (*counter);
            counter->setBounds (0, 0, 1, 1);
            pluginEditor->getRenderManager()->addComponent (counter.get());
        }
        const auto framesBefore = counter != nullptr ? counter->frames.load() : 0;
        const auto openShare = cpuShareWhilePumping();
        const auto frames = counter != nullptr ? counter->frames.load() - framesBefore : 0;
        counter = nullptr;
        processor.editorBeingDeleted (editor.get());
        editor = nullptr;

        state.counters["editor_core_percent"] = 100.0 * (openShare - closedShare);
        state.counters["closed_core_percent"] = 100.0 * closedShare;
        state.counters["open_ms"] = openMs;
        state.counters["first_frame_ms"] = firstFrameMs;
        state.counters["idle_fps"] = 1000.0 * frames / stretchMs;
    }

    audio.stopThread (1000);
    processor.releaseResources();
}
} // namespace

BENCHMARK (EditorIdleCpu)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
