#pragma once

#include <compressor/IMeterProcessor.h>
#include <framework/editor/GLImageTexture.h>
#include <framework/editor/Render3DManager.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

namespace mtr
{
/** One meter source shown as a vertical bar per channel, drawn on the GPU; a timer copies the source's
    values into the bars. Reversed (gain-reduction) bars hang from the top. */
class MeterEditor : public juce::Component,
                    private juce::Render3DManager::ShowingListener
{
public:
    static constexpr int updateIntervalMs = 33;
    /** The poll's interval while the editor has had nothing new to draw for a while: its slowed tick's. */
    static constexpr int idleUpdateIntervalMs = juce::Render3DManager::idleTickIntervalMs;
    /** The held level at or above which a level bar lights its red top mark. */
    static constexpr float defaultOverDb = -2.0f;

    /** The values a bar draws, in the order the source's snapshot gives them per channel. */
    struct BarValues
    {
        float fillDb = -100.0f;
        float secondHoldDb = -100.0f;
        float barDb = -100.0f;
        float holdDb = -100.0f;
        float maxPeakDb = -100.0f;
        float maxSecondPeakDb = -100.0f;
        float clipCount = 0.0f;
    };

    /** One channel's bar: a software bevel around the GPU-drawn inside. */
    class LevelBar : public juce::Component,
                     public juce::Renderer3D
    {
    public:
        LevelBar (juce::Render3DManager* manager, int channel, MeterEditor& owner, bool reversed);
        ~LevelBar() override;

        /** [message thread] Copies new values in under the bar's lock. */
        void setValues (const BarValues& newValues) noexcept;
        BarValues getValues() const noexcept;

        int getChannel() const noexcept { return channel; }
        bool isReversed() const noexcept { return reversed; }

        void paint (juce::Graphics& g) override;

        void glContextCreated() override;
        void glRender() override;
        void glContextClosing() override;

    private:
        void lock() const noexcept;
        void unlock() const noexcept;

        const int channel;
        MeterEditor& owner;
        std::unique_ptr<juce::GLImageTexture> image;
        const bool reversed;
        mutable std::atomic<int> spinLock { 0 };
        BarValues values;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelBar)
    };

    MeterEditor (juce::Render3DManager* renderManager, IMeterProcessor* source);
    ~MeterEditor() override;

    /** [message thread] Takes the source's latest values, or remakes the bars when its channel count changed. */
    void update();

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** The read-out: the largest reduction or the highest level over the channels; -120 until the
        first update that finds the bars in place. */
    float getReadoutDb() const noexcept { return readoutDb; }
    int getNumBars() const noexcept { return bars.size(); }
    /** The poll's current interval in milliseconds, 0 while it is stopped. */
    int getPollIntervalMs() const noexcept { return updateTimer->getTimerInterval(); }
    LevelBar* getBar (int index) const noexcept { return bars[index]; }
    bool isReversed() const noexcept { return source != nullptr && source->reversed; }

    /** The level range of the bars, read by the OpenGL thread. */
    std::atomic<float> rangeTopDb { 0.0f };
    std::atomic<float> rangeBottomDb { -72.0f };
    float overDb = defaultOverDb;
    /** The view's and its bars' background; transparent black means the default (opaque black). */
    juce::Colour meterColour { 0x00000000 };
    float marginLeft = 0.0f, marginRight = 0.0f, marginTop = 0.0f, marginBottom = 0.0f;

private:
    class UpdateTimer : public juce::Timer
    {
    public:
        explicit UpdateTimer (MeterEditor& owner)
            : meter (owner) {}
        void timerCallback() override
        {
            // Stopped while nobody sees the editor, until the render manager says it shows again; the source
            // keeps its latest values for the first tick after. A meter shown outside any editor (in a window
            // of its own) counts by its own visibility.
            if (meter.renderManager == nullptr || meter.renderManager->isEditorShowing())
                meter.update();
            else if (meter.isInsideEditor())
                stopTimer();
            else if (meter.isShowing())
                meter.update();
        }

    private:
        MeterEditor& meter;
    };

    juce::Colour getBaseColour() const noexcept;
    bool isInsideEditor() const { return findParentComponentOfClass<juce::AudioProcessorEditor>() != nullptr; }
    void editorShowingChanged (bool isShowing) override;
    void editorIdleChanged (bool isIdle) override;

    juce::Render3DManager* renderManager;
    IMeterProcessor* source;
    std::unique_ptr<UpdateTimer> updateTimer;
    float readoutDb = -120.0f;
    MeterSnapshot snapshot {};
    juce::OwnedArray<LevelBar> bars;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterEditor)
};
} // namespace mtr
