#include "FftAnalyzerPanel.h"

#include "NanoVGPathDrawing.h"

#include <framework/editor/NanoVGDrawing.h>

#include "nanovg.h"
#include <framework/editor/nanovg/NanoVGScissor.h>

#include <cmath>
#include <utility>

namespace bdx
{
namespace
{
constexpr int spectrumPathCoordinates = 3 * (AnalyzerChannel::numDisplayValues + 4);
constexpr float lineWidthPerFontHeight = 0.1f; // the output spectrum's line
constexpr float nanoVGMiterLimit = 10.0f;      // NanoVG's default, which the line is drawn with
}

FftAnalyzerPanel::FftAnalyzerPanel (BandixController<float>& controller, ViewStyle& s)
    : spectrum (controller.processor->spectrumAnalyser),
      conflict (controller.processor->conflictAnalyser),
      bands (controller.processor->bands),
      style (s)
{
    for (auto* path : { &inPath, &outPath, &sidePath })
        path->preallocateSpace (spectrumPathCoordinates);

    setOpaque (true);
    setInterceptsMouseClicks (false, false);

    spectrum.setActive (true);
    conflict.setActive (true); // its thread runs only while "conflict_on" is on too
}

FftAnalyzerPanel::~FftAnalyzerPanel()
{
    conflict.setActive (false);
    spectrum.setActive (false);
    setPaused (false); // the next view of the engine starts from a running analyser
}

bool FftAnalyzerPanel::hasNews() const noexcept
{
    return (spectrum.inOn.load() && spectrum.in.hasNewData.load())
           || (spectrum.outOn.load() && spectrum.out.hasNewData.load())
           || (spectrum.sideOn.load() && spectrum.side.hasNewData.load())
           || (conflict.on.load() && conflict.hasNewValues.load());
}

void FftAnalyzerPanel::setPaused (bool shouldPause) noexcept
{
    spectrum.paused = shouldPause;
    conflict.paused = shouldPause;
}

void FftAnalyzerPanel::setLevelRange (float newTopDb, float newBottomDb)
{
    topDb = newTopDb;
    bottomDb = newBottomDb;
    publishGeometry();
}

void FftAnalyzerPanel::resized()
{
    publishGeometry();
}

void FftAnalyzerPanel::publishGeometry()
{
    geometry.publish ({ (float) getWidth(), (float) getHeight(), topInset, bottomInset, topDb, bottomDb });
}

bool FftAnalyzerPanel::isAnyBandActive() const noexcept
{
    for (const auto& band : bands)
        if (band.used.load() && ! band.off.load())
            return true;
    return false;
}

juce::Rectangle<float> FftAnalyzerPanel::getOpaqueArea() const noexcept
{
    const auto g = getGeometry();
    return style.getColourScheme().getBackgroundColour().isOpaque() ? juce::Rectangle<float> (g.width, g.height) : juce::Rectangle<float>();
}

namespace
{
/** The levels at the layer's edges, so that topDb lands on the curve area's top edge and bottomDb on its
    bottom edge; false when the geometry maps no level. */
bool getEdgeLevels (float width, float height, float topInset, float bottomInset, float topDb, float bottomDb, AnalyzerChannel::DbRange& edges)
{
    const auto pixelsPerDb = (height - topInset - bottomInset) / (topDb - bottomDb);
    if (! (pixelsPerDb > 0.0f) || ! std::isfinite (pixelsPerDb) || width <= 0.0f)
        return false;
    edges = { topDb + topInset / pixelsPerDb, bottomDb - bottomInset / pixelsPerDb };
    return true;
}
} // namespace

void FftAnalyzerPanel::takeNews (const Geometry& g)
{
    shown = { spectrum.inOn.load(), spectrum.outOn.load(), spectrum.sideOn.load(), conflict.on.load() && isAnyBandActive() };
    spectraTaken = conflictsTaken = true;

    AnalyzerChannel::DbRange edges {};
    if (! getEdgeLevels (g.width, g.height, g.topInset, g.bottomInset, g.topDb, g.bottomDb, edges))
        return;
    const juce::Rectangle<float> bounds (0.0f, 0.0f, g.width, g.height);
    // A channel without new data keeps its last path: a frozen spectrum stays on screen.
    const auto refresh = [&] (bool isShown, AnalyzerChannel& channel, juce::Path& path) {
        if (isShown && channel.hasNewData.load())
            channel.createSpectrumPath (path, bounds, edges);
    };
    refresh (shown.in, spectrum.in, inPath);
    refresh (shown.out, spectrum.out, outPath);
    refresh (shown.side, spectrum.side, sidePath);
}

float FftAnalyzerPanel::getTopOfSpectra (const Geometry& g) const
{
    // An area reaches a pixel of anti-aliasing above its curve. The output's line reaches further: half its
    // width and its anti-aliased fringe (a pixel, up to 1.5 units of the view at small scales), and at a
    // sharp peak as far as NanoVG's mitred join goes, the miter limit times that.
    const auto lineRoom = nanoVGMiterLimit * (0.5f * lineWidthPerFontHeight * style.fontHeight.load() + 1.5f);
    auto top = g.height;
    const auto reach = [&] (bool isShown, const juce::Path& path, float room) {
        if (isShown && ! path.isEmpty())
            top = juce::jmin (top, path.getBounds().getY() - room);
    };
    reach (shown.in, inPath, 2.0f);
    reach (shown.out, outPath, lineRoom);
    reach (shown.side, sidePath, 2.0f);
    return juce::jlimit (0.0f, g.height, top);
}

juce::Rectangle<float> FftAnalyzerPanel::takeNewsForDrawing()
{
    const auto g = getGeometry();
    takeNews (g);
    const juce::Rectangle<float> all (juce::jmax (0.0f, g.width), juce::jmax (0.0f, g.height));
    if (shown.conflicts || conflictsDrawn)
        return all; // the marks run from top to bottom
    const auto top = juce::jmin (drawnTop, getTopOfSpectra (g));
    return all.withTop (juce::jlimit (0.0f, all.getBottom(), top));
}

void FftAnalyzerPanel::drawSpectra (NVGcontext* nvg, cmn::GLAreaFill* areaFill)
{
    if (nvg == nullptr)
        return;

    const auto g = getGeometry();
    if (! spectraTaken)
        takeNews (g);
    spectraTaken = false;

    const auto& scheme = style.getColourScheme();
    const auto fh = style.fontHeight.load();
    const auto w = g.width;
    const auto h = g.height;

    if (areaFill != nullptr)
        cmn::GLAreaFill::clearRect (nvg, { 0.0f, 0.0f, w, h }, scheme.getBackgroundColour());
    else
        juce::fillRectGL (nvg, { 0.0f, 0.0f, w, h }, scheme.getBackgroundColour());

    AnalyzerChannel::DbRange edges {};
    if (! getEdgeLevels (w, h, g.topInset, g.bottomInset, g.topDb, g.bottomDb, edges))
    {
        drawnTop = h;
        return;
    }
    drawnTop = getTopOfSpectra (g);

    nvgSave (nvg);
    nvgIntersectScissor (nvg, 0.1f * fh, 0.0f, w - 0.2f * fh, h);

    const auto text = scheme.getTextColour();
    const auto textArea = text.withAlpha ((juce::uint8) 0x1a);

    // The area between a spectrum and the bottom edge, its colour fading out from gradientTop down to
    // gradientBottom; the path is NanoVG's current one too, for the fill without areaFill.
    const auto fillUnder = [&] (const juce::Path& path, float gradientTop, float gradientBottom, juce::Colour colour) {
        if (areaFill != nullptr
            && areaFill->fillToEdge (nvg, path, h, gradientTop, colour, gradientBottom, colour.withAlpha ((juce::uint8) 0)))
            return;
        fillWithVerticalGradient (nvg, { 0.0f, gradientTop, w, juce::jmax (gradientBottom - gradientTop, 0.0f) }, colour);
    };

    const bool inShown = shown.in && ! inPath.isEmpty();
    const bool outShown = shown.out && ! outPath.isEmpty();

    // Both areas in one pass where they can be: most of the chart lies under both spectra, and each of its
    // pixels is then shaded and blended once, not twice. The output's line has the areas' colour, so it looks
    // the same drawn over both as between them.
    bool inAndOutFilled = false;
    if (areaFill != nullptr && inShown && outShown)
    {
        const auto inBox = inPath.getBounds();
        const auto outBox = outPath.getBounds();
        const auto clear = textArea.withAlpha ((juce::uint8) 0);
        inAndOutFilled = areaFill->fillTwoToEdge (nvg, inPath, { inBox.getY(), textArea, inBox.getBottom(), clear },
                                                  outPath, { juce::jmin (h, outBox.getY()), textArea, h, clear }, h);
    }

    if (inShown && ! inAndOutFilled)
    {
        nvgBeginPath (nvg);
        const auto extent = addPathToNanoVG (nvg, inPath);
        fillUnder (inPath, extent.minY, extent.maxY, textArea);
    }

    if (outShown)
    {
        nvgBeginPath (nvg);
        const auto extent = addPathToNanoVG (nvg, outPath);
        const auto line = text.withAlpha ((juce::uint8) 0x80);
        nvgStrokeColor (nvg, nvgRGBA (line.getRed(), line.getGreen(), line.getBlue(), line.getAlpha()));
        nvgStrokeWidth (nvg, lineWidthPerFontHeight * fh);
        // The line runs left to right, so its stroke overlaps itself only inside the sharpest joins: drawn in
        // one pass it looks as the stencilled stroke's three passes draw it, at a third of the rasterising.
        if (areaFill != nullptr)
            orvixNvgStrokeInOnePass (nvg);
        else
            nvgStroke (nvg);
        if (! inAndOutFilled)
            fillUnder (outPath, juce::jmin (h, extent.minY), h, textArea);
    }

    if (shown.side && ! sidePath.isEmpty())
    {
        nvgBeginPath (nvg);
        const auto extent = addPathToNanoVG (nvg, sidePath);
        fillUnder (sidePath, extent.minY, extent.maxY, scheme.colours[17].withAlpha ((juce::uint8) 0x1a));
    }

    nvgRestore (nvg);
}

void FftAnalyzerPanel::drawConflicts (NVGcontext* nvg)
{
    if (nvg == nullptr)
        return;
    const auto on = std::exchange (conflictsTaken, false) ? shown.conflicts : conflict.on.load() && isAnyBandActive();
    conflictsDrawn = false;
    if (! on)
        return;

    if (conflict.hasNewValues.load())
    {
        conflict.copyConflictValues (conflictValues.data());
        numConflictValues = (int) conflictValues.size();
    }

    if (numConflictValues == 0)
        return;

    const auto g = getGeometry();
    const auto step = g.width / (float) numConflictValues;
    const auto scale = conflict.scale.load();

    conflictsDrawn = true;
    auto x = 0.0f;
    for (int i = 0; i < numConflictValues; ++i, x += step)
    {
        const auto value = conflictValues[(size_t) i];
        const auto barWidth = juce::jmin (g.width - x, step);
        if (value < 0.01f || barWidth <= 0.0f)
            continue;

        const auto alpha = juce::roundToInt (juce::jmin (scale * value, 0.75f) * 255.0f);
        juce::fillRectGL (nvg, { x, 0.0f, barWidth, g.height }, juce::Colours::red.withAlpha ((juce::uint8) alpha));
    }
}
} // namespace bdx
