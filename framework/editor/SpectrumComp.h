#pragma once

#include "GLAreaFill.h"
#include "HistoryRing.h"
#include "LevelMeterTimeline.h"
#include "NanoVGGraphicsContext.h"
#include "Render3DManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

struct NVGcontext;

namespace cmn
{
class PluginEditor;
class PluginProcessor;

/** The GPU-drawn display of the framework's analysers: dB and frequency grids, the input and output spectra
    and level histories, and three hooks through which a product draws its own curves. */
class SpectrumComp : public juce::Component, public juce::Renderer3D
{
public:
    /** How one curve is drawn. */
    struct CurveStyle
    {
        enum FillFlags
        {
            fillTowardsTop = 1,
            fillTowardsBottom = 2,
            gradientFill = 8,
            fillTowardsZeroDb = 0x10
        };

        juce::Colour strokeColour;
        juce::Colour fillColour;
        float strokeWidth;
        int fillFlags;
    };

    struct DbGridLine
    {
        int depth;
        double level;
        float y;
        juce::String label;
        float alpha;
    };

    struct FreqGridLine
    {
        int depth;
        float frequency;
        float x;
        float alpha;
    };

    using PaintHook = std::function<void (SpectrumComp&, juce::Graphics&, const juce::Rectangle<int>&)>;
    using ResizeHook = std::function<void (SpectrumComp&, const juce::Rectangle<int>&, const juce::Range<float>&)>;
    using GLRenderHook = std::function<void (SpectrumComp&, juce::NanoVGGraphicsContext&, const juce::Rectangle<int>&)>;
    /** Whether what the product draws in its GPU hook has changed since it last drew. [message thread] */
    using NewsHook = std::function<bool()>;

    static constexpr float minDb = -96.0f;
    static constexpr float maxDb = 12.0f;

    explicit SpectrumComp (PluginEditor& editor);
    ~SpectrumComp() override;

    /** Owners hold this while they install or clear hooks. Once a hook is cleared under it, no call of the old
        hook is running or will start. */
    juce::CriticalSection& getHookLock() noexcept { return hookLock; }
    /** Installs hooks under the hook lock (an empty function clears one). [message thread] */
    void setOnPaint (PaintHook hook);
    void setOnResize (ResizeHook hook);
    void setOnGLRender (GLRenderHook hook);
    void setOnCheckForNews (NewsHook hook);

    void resized() override;
    void paint (juce::Graphics& g) override;

    void glContextCreated() override {}
    void glRender() override;
    void glContextClosing() override;
    /** All of it: every frame starts with the background, opaque (or the histories' picture, which holds it). */
    juce::Rectangle<float> getOpaqueGLArea() const override;
    /** Asks for a frame when a shown level history moved or the product's hook has news. */
    void checkForNews() override;

    /** Draws one curve in the plot area with NanoVG. [OpenGL thread] */
    void drawPathGL (NVGcontext* nvg, const juce::Path& path, juce::Colour strokeColour, juce::Colour fillColour,
                     int fillFlags, float strokeWidth, float cornerRadius);

    /** Draws a level history in the plot area, clipped to the clip (view coordinates), as drawPathGL draws its
        curve. While the display's histories scroll (no spectra, the grid in the software paint), the history
        joins the display's scrolling picture instead (the hook is then called twice: once to collect its
        histories, once after the picture is drawn for anything else it draws). [OpenGL thread, from glRender or its hook] */
    void drawHistoryGL (NVGcontext* nvg, LevelMeterTimeline& history, const CurveStyle& style, juce::Rectangle<float> clip);

    /** Adds a dB line between its neighbours and, where they are over 40 px away, fainter lines halfway. */
    float addDbGridLine (int depth, double level, float alpha);
    void addFrequencyGridLine (int depth, float lowHz, float highHz, float alpha);

    juce::Rectangle<int> getPlotArea() const noexcept { return plotArea; }
    float getZeroDbY() const noexcept { return zeroDbY; }
    /** The x of a frequency in the plot area (logarithmic from 20 Hz over three decades). */
    float frequencyToX (float hz) const noexcept;
    /** The y of a level in the plot area, the same place a level history draws it. */
    float levelToY (double levelDb) const noexcept;
    juce::Array<DbGridLine> getDbGridLines() const;
    juce::Array<FreqGridLine> getFrequencyGridLines() const;
    PluginProcessor& getProcessor() const noexcept { return *processor; }
    LevelMeterTimeline* getInputLevelHistory() const noexcept { return inputLevel.get(); }
    LevelMeterTimeline* getOutputLevelHistory() const noexcept { return outputLevel.get(); }

    bool gridInPaint = true;
    bool showLegend = true;
    float legendFontHeight = 20.0f;
    bool showDbGrid = false;
    bool showFrequencyGrid = false;
    bool showInputSpectrum = false;
    bool showOutputSpectrum = false;
    /** Switched by a product on the message thread while the OpenGL thread draws. */
    std::atomic<bool> showInputLevel { false };
    std::atomic<bool> showOutputLevel { false };
    /** Runs the curve block even without curves, so that the GPU hook is called. */
    bool overlayOn = false;

    /** Transparent black: the look-and-feel's background colour. */
    juce::Colour customBackgroundColour;
    juce::Colour dbGridColour { 0xffc0c0c0 };
    float dbLineHeight = 1.0f;
    juce::Colour frequencyGridColour { 0xffc0c0c0 };
    float frequencyLineWidth = 1.0f;
    CurveStyle inputSpectrumStyle { juce::Colour (0xff3e82a6), juce::Colour (0x803e82a6), 2.0f, 10 };
    CurveStyle outputSpectrumStyle { juce::Colour (0xffffcc02), juce::Colour (0x80ffcc02), 2.0f, 10 };
    CurveStyle inputLevelStyle { juce::Colour (0xff3e82a6), juce::Colour (0x803e82a6), 1.0f, 10 };
    CurveStyle outputLevelStyle { juce::Colour (0xffffcc02), juce::Colour (0x80ffcc02), 1.0f, 10 };

private:
    void rebuildDbGrid();
    void rebuildFrequencyGrid();
    /** The grid lines, when they are drawn on the GPU. [OpenGL thread] */
    void drawGridGL (NVGcontext* nvg) const;
    void fillGridRects (const std::function<void (juce::Rectangle<float>, juce::Colour)>& fill) const;
    juce::Colour backgroundColour() const;
    /** The fill area and flags drawPathGL fills with (fillTowardsZeroDb resolved). */
    juce::Rectangle<float> resolveFillArea (int& fillFlags) const noexcept;

    juce::CriticalSection hookLock;
    PaintHook onPaint;
    ResizeHook onResize;
    GLRenderHook onGLRender;
    NewsHook onCheckForNews;

    PluginEditor* editor;
    PluginProcessor* processor;

    juce::Array<DbGridLine> dbGridLines;
    juce::CriticalSection gridLock;
    juce::Array<FreqGridLine> frequencyGridLines;
    juce::CriticalSection drawLock;
    float zeroDbY = 0.0f;
    juce::Rectangle<int> plotArea;

    juce::Path inputSpectrum;
    juce::Path outputSpectrum;
    std::unique_ptr<LevelMeterTimeline> inputLevel;
    std::unique_ptr<LevelMeterTimeline> outputLevel;
    GLAreaFill areaFill;     // OpenGL thread only
    HistoryRing historyRing; // OpenGL thread only
    // OpenGL thread only: drawHistoryGL adds a history to the ring, or leaves out one the ring has drawn.
    bool collectingHistories = false, historiesInRing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumComp)
};

/** Converts a path into the current NanoVG path, closed towards the fill area's top or bottom edge when the
    flags ask for a fill; returns the bounds of what it converted. */
juce::Rectangle<float> pathToNanoVG (NVGcontext* nvg, const juce::Path& path, juce::Rectangle<float> fillArea, int fillFlags);
} // namespace cmn
