#pragma once

#include "GLImageTexture.h"
#include "PluginLookAndFeel.h"
#include "Render3DManager.h"
#include "Renderer3D.h"

#include <framework/processor/LevelMeasurer.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace juce
{
class Render3DManager;
}

namespace cmn
{
class PluginEditor;

/** A gain slider laid over live level bars drawn on the GPU; bars and slider share the fader law, so a
    signal at X dB lights the bar up to where the thumb sits for X dB. */
class LevelFader : public juce::Component,
                   public juce::Renderer3D,
                   public LevelMeasurer::Client,
                   private juce::Render3DManager::ShowingListener
{
public:
    /** Position p (0..1) of a level in dB: e^((L - 6) / 20), 0 at or below -100 dB. */
    static double levelToPosition (double db) noexcept;
    /** Level in dB of a position: 20 ln(p) + 6, -100 for p <= 0. */
    static double positionToLevel (double position) noexcept;
    /** 0 dB on the fader. */
    static double zeroDbPosition() noexcept { return levelToPosition (0.0); }

    /** The slider over the bars: draws only its thumb, reads in dB, snaps to 0.1 dB and to 0 dB. */
    class VolumeSlider : public juce::Slider,
                         public PluginLookAndFeel::ThumbImageSlider
    {
    public:
        VolumeSlider();

        juce::String getTextFromValue (double value) override;
        double snapValue (double attemptedValue, DragMode dragMode) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;
        void paint (juce::Graphics& g) override;

        const juce::Image& getThumbImage() const override { return thumbImage; }
        juce::Rectangle<float> getThumbBounds();

    private:
        juce::Image thumbImage;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeSlider)
    };

    /** One channel's bar: background, the lit part of the bar picture, the clip lamp. */
    class LevelBar : public juce::Component,
                     public juce::Renderer3D
    {
    public:
        explicit LevelBar (LevelFader& owner);
        ~LevelBar() override;

        void glContextCreated() override;
        void glRender() override;
        void glContextClosing() override;
        void paint (juce::Graphics& g) override;

        std::atomic<float> level { 0.0f };
        std::atomic<float> clip { 0.0f };

    private:
        LevelFader& owner;
        std::unique_ptr<juce::GLImageTexture> texture;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelBar)
    };

    static constexpr int updateIntervalMs = 40;
    /** The poll's interval while the editor has had nothing new to draw for a while: its slowed tick's. */
    static constexpr int idleUpdateIntervalMs = juce::Render3DManager::idleTickIntervalMs;
    static constexpr float decayPerTick = 0.97f;

    explicit LevelFader (juce::Render3DManager* manager);
    ~LevelFader() override;

    /** [message thread] Attaches a measurer (or none): polling starts at 40 ms, bars follow its channels. */
    void setLevelMeasurer (LevelMeasurer* measurer);
    /** [message thread] One tick: takes the peaks, moves the bars, adds or removes bars. */
    void updateLevels();

    virtual juce::Rectangle<float> getBarsArea() { return getLocalBounds().toFloat(); }

    void resized() override;
    void glContextCreated() override {}
    void glRender() override {}
    void glContextClosing() override {}

    VolumeSlider& getVolumeSlider() noexcept { return *slider; }
    int getNumBars() const noexcept { return bars.size(); }
    LevelBar* getBar (int index) const noexcept { return bars[index]; }
    bool isPolling() const noexcept { return timerRunning; }
    /** The poll's current interval in milliseconds, 0 while it is stopped. */
    int getPollIntervalMs() const noexcept { return updateTimer.getTimerInterval(); }

    int maxBars = 2;
    juce::Colour barBackgroundColour { 0xff000000 };

protected:
    void stopPolling();
    /** The polling timer's tick: updateLevels, or the timer stops while the editor is not showing. */
    void pollTick();

private:
    void editorShowingChanged (bool isShowing) override;
    void editorIdleChanged (bool isIdle) override;
    /** Stops the poll while the editor is hidden and notes since when. */
    void pausePolling();
    /** Catches the bars up with the time the poll was paused. */
    void skipPausedTicks();

    struct UpdateTimer : juce::Timer
    {
        explicit UpdateTimer (LevelFader& f)
            : fader (f) {}
        void timerCallback() override { fader.pollTick(); }
        LevelFader& fader;
    };

    LevelMeasurer::Ptr measurer;
    std::unique_ptr<VolumeSlider> slider;
    bool timerRunning = false;
    bool isPaused = false;
    juce::uint32 pausedAtMs = 0;
    UpdateTimer updateTimer { *this };
    juce::OwnedArray<LevelBar> bars;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelFader)
};

/** The status bar's fader: a caption on the left ("INP", "OUT") and the fader beside it. */
class HorzLevelFader : public LevelFader
{
public:
    HorzLevelFader (PluginEditor& editor, const juce::String& caption, juce::Colour captionColour);

    juce::Rectangle<float> getBarsArea() override;
    int getCaptionWidth() const;
    void paint (juce::Graphics& g) override;

    const juce::String& getCaption() const noexcept { return caption; }

private:
    PluginEditor& editor;
    juce::String caption;
    juce::Colour captionColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorzLevelFader)
};
} // namespace cmn
