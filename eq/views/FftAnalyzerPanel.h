#pragma once

#include "Padding.h"
#include "ViewStyle.h"

#include <eq/engine/BandixController.h>
#include <framework/editor/GLAreaFill.h>
#include <framework/editor/PublishedSnapshot.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

struct NVGcontext;

namespace bdx
{
/** The bottom layer of the equaliser chart: keeps the engine's spectrum and conflict analysers running
    while it exists, and draws the chart background, the spectra and the conflict marks on the OpenGL
    thread. As a component it is opaque and click-through and paints nothing, so the GPU drawing shows
    through the software-painted layers above it. */
class FftAnalyzerPanel : public juce::Component,
                         public Padding<float>
{
public:
    using Bands = std::array<BandixProcessor<float>::Band, BandixProcessor<float>::numBands>;

    /** Draws from the controller's two analysers; the conflict marks show only while one of its bands is
        on. [message thread] Switches the analysers on. */
    FftAnalyzerPanel (BandixController<float>& controller, ViewStyle& style);
    /** [message thread] Switches the engine's analysers off. */
    ~FftAnalyzerPanel() override;

    /** Level range of the spectra in dB: topDb on the curve area's top edge, bottomDb on its bottom edge. */
    void setLevelRange (float topDb, float bottomDb);

    /** Hands the OpenGL thread the size and insets to draw with; resized calls it, and the display
        panel after changing the insets. [message thread] */
    void publishGeometry();

    void paint (juce::Graphics&) override {}
    void resized() override;

    /** Background and spectra. With areaFill, the opaque background is a scissored clear and each area
        under a spectrum one triangle strip with its gradient; without it, or where it cannot, NanoVG fills
        them. [OpenGL thread] */
    void drawSpectra (NVGcontext* nvg, cmn::GLAreaFill* areaFill = nullptr);
    /** What drawSpectra covers with its opaque background (the layer's area, from its origin), or nothing
        when the background is translucent. [any thread] */
    juce::Rectangle<float> getOpaqueArea() const noexcept;
    /** Red bars where main signal and side chain are both loud. [OpenGL thread] */
    void drawConflicts (NVGcontext* nvg);

    /** Takes what the coming drawSpectra and drawConflicts show (the spectra published since the last
        drawing, which analysers and marks are on) and returns the part of the layer, from its origin, that
        drawing it changes: the rows from the highest point of the spectra drawn last or now, less room for
        the line and its anti-aliasing, down to the bottom edge; all of the layer while conflict marks are or
        were shown. Above a spectrum a frame changes nothing. Without it the drawing takes them itself.
        [OpenGL thread] */
    juce::Rectangle<float> takeNewsForDrawing();

    /** Whether an analyser shown has published something the last drawing has not taken yet. */
    bool hasNews() const noexcept;
    /** Stops feeding the engine's analysers (their workers then sleep) or resumes it. [message thread] */
    void setPaused (bool shouldPause) noexcept;

private:
    struct Geometry
    {
        float width = 0.0f, height = 0.0f;
        float topInset = 0.0f, bottomInset = 0.0f;
        float topDb = 0.0f, bottomDb = -72.0f;
    };

    /** What one drawing shows, taken once for it. */
    struct Shown
    {
        bool in = false, out = false, side = false, conflicts = false;
    };

    Geometry getGeometry() const noexcept { return geometry.read(); }
    bool isAnyBandActive() const noexcept;
    /** Takes the shown analysers and their new spectra into the paths. [OpenGL thread] */
    void takeNews (const Geometry& g);
    /** The highest row the shown spectra reach (with their line), or the bottom edge when none is shown. */
    float getTopOfSpectra (const Geometry& g) const;

    PrePostFFTAnalyzer<float>& spectrum;
    ConflictAnalyzer<float>& conflict;
    const Bands& bands;
    ViewStyle& style;
    float topDb = 0.0f;
    float bottomDb = -72.0f;
    juce::Path inPath;
    juce::Path outPath;
    juce::Path sidePath;
    std::array<float, ConflictAnalyzer<float>::numConflictValues> conflictValues {};
    int numConflictValues = 0; // none until the analyser first publishes [OpenGL thread]

    // [OpenGL thread] What the coming drawing shows, once taken, and what the last drawing covered.
    Shown shown;
    bool spectraTaken = false, conflictsTaken = false;
    float drawnTop = 0.0f; // the highest row the last drawing's spectra reached: all rows before the first
    bool conflictsDrawn = false;

    // The OpenGL thread never reads the component's size or insets, which the message thread
    // changes: it reads this copy, without a lock.
    cmn::PublishedSnapshot<Geometry> geometry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FftAnalyzerPanel)
};
} // namespace bdx
