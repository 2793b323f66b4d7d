/*
 * Draws the analyser display in two layers. glRender draws background, curves and product GPU hook
 * on the OpenGL thread, while paint draws legend, product paint hook and, if gridInPaint is set,
 * the grid. resized fixes plotArea first, because the curves, both grids and the dB and frequency
 * mappings are laid out from it. drawLock keeps a resize and a frame apart, and hookLock guards
 * the paint, resize and GPU hooks. Where both are needed, drawLock is taken before hookLock or
 * gridLock. checkForNews and paint ask for the next frame.
 */
#include "SpectrumComp.h"

#include "EditorServices.h"
#include "PluginLookAndFeel.h"

#include <framework/processor/PluginProcessor.h>

#include <nanovg.h>

#include <cmath>
#include <limits>

namespace cmn
{
namespace
{
NVGcolor toNVG (juce::Colour colour)
{
    return nvgRGBA (colour.getRed(), colour.getGreen(), colour.getBlue(), colour.getAlpha());
}

// Replaces the colour's own alpha instead of scaling it. A dB line at depth 1 arrives as 0.75 *
// 0.55 = 0.4125 and becomes alpha 105 of 255.
juce::Colour withLineAlpha (juce::Colour colour, float alpha)
{
    return colour.withAlpha ((juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, alpha) * 255.0f));
}
} // namespace

SpectrumComp::SpectrumComp (PluginEditor& owner)
    : editor (&owner),
      processor (&getEditorServices (owner).processor)
{
    // Has to be set before addComponent below, and stays null when the editor has no manager; the
    // destructor and glRender check for that.
    renderManager = getEditorServices (owner).renderManager;
    const int analyserFlags = processor->getAnalyserFlags();
    bool hasInput = false, hasOutput = false;
    {
        // The analysers can be replaced by another thread, so their presence is sampled under
        // their lock and only the two flags are kept.
        const juce::ScopedLock lock (processor->analyserLock);
        hasInput = processor->inputAnalyser != nullptr;
        hasOutput = processor->outputAnalyser != nullptr;
    }

    const bool spectrum = (analyserFlags & analyseSpectrum) != 0;
    const bool level = (analyserFlags & (measureRmsLevel | measurePeakLevel)) != 0;
    showInputSpectrum = spectrum && hasInput;
    showOutputSpectrum = spectrum && hasOutput;
    showInputLevel = level && hasInput;
    showOutputLevel = level && hasOutput;
    showDbGrid = level || spectrum;
    showFrequencyGrid = spectrum;

    // The histories read the levels the processor publishes as atomics, never the analysers themselves:
    // those may be replaced or deleted (the host re-preparing) while the OpenGL thread draws.
    auto* p = processor;
    // A history exists only if its level was on at construction. A product may switch
    // showInputLevel on later, so the drawing code checks the pointer as well as the flag. The
    // lambda captures the processor, not this view.
    if (showInputLevel)
        inputLevel = std::make_unique<LevelMeterTimeline> ([p] { return p->getAnalyserLevel (true); });
    if (showOutputLevel)
        outputLevel = std::make_unique<LevelMeterTimeline> ([p] { return p->getAnalyserLevel (false); });

    setOpaque (true);

    // Comes last because the manager may start calling the GL callbacks once the view is
    // registered, and they use the flags and histories set up above.
    if (renderManager != nullptr)
        renderManager->addComponent (this);
}

SpectrumComp::~SpectrumComp()
{
    // Leaves the manager first: once this returns, the OpenGL thread no longer draws this view.
    if (renderManager != nullptr)
        renderManager->removeComponent (this);

    // Emptying the hooks under the lock waits for a hook call still running on another thread.
    const juce::ScopedLock lock (hookLock);
    onPaint = nullptr;
    onResize = nullptr;
    onGLRender = nullptr;
    onCheckForNews = nullptr;
}

void SpectrumComp::setOnPaint (PaintHook hook)
{
    const juce::ScopedLock lock (hookLock);
    onPaint = std::move (hook);
}

void SpectrumComp::setOnResize (ResizeHook hook)
{
    const juce::ScopedLock lock (hookLock);
    onResize = std::move (hook);
}

void SpectrumComp::setOnGLRender (GLRenderHook hook)
{
    // Waits for a call under way: the hook lock is held on the OpenGL thread while the hook runs.
    GLRenderHook old;
    {
        const juce::ScopedLock lock (hookLock);
        // The previous hook is moved out and destroyed after the lock is released, so the
        // destructors of whatever it captured do not run with hookLock held.
        old = std::exchange (onGLRender, std::move (hook));
    }
}

void SpectrumComp::setOnCheckForNews (NewsHook hook)
{
    onCheckForNews = std::move (hook); // called on the message thread only, like this
}

void SpectrumComp::checkForNews()
{
    // The checks short-circuit: once one history has news, the other history and the product's
    // hook are not asked in that tick. A news hook must therefore not count on being called every
    // tick.
    const bool histories = (showInputLevel.load() && inputLevel != nullptr && inputLevel->hasNews())
                           || (showOutputLevel.load() && outputLevel != nullptr && outputLevel->hasNews());
    if (histories || (onCheckForNews && onCheckForNews()))
        markNeedsFrame();
}

//==============================================================================
float SpectrumComp::frequencyToX (float hz) const noexcept
{
    // Maps 20 Hz to the left edge and 20 kHz to the right one: 200 Hz gives log(10) / log(1000) =
    // 1/3 of the width. Zero and negative input land on the left edge instead of reaching the
    // logarithm. Other values below 20 Hz or above 20 kHz fall outside the plot, as nothing clamps
    // them.
    const double t = hz > 0.01f ? std::log (hz / 20.0) / std::log (1000.0) : 0.0;
    return (float) (plotArea.getX() + plotArea.getWidth() * t);
}

float SpectrumComp::levelToY (double levelDb) const noexcept
{
    // Levels below minDb are held at the bottom edge, while levels above maxDb run out over the
    // top. With a plot 540 px high the scale is 5 px per dB, so 0 dB lies 60 px below the top.
    return (float) (plotArea.getY() + plotArea.getHeight() * (maxDb - juce::jmax (levelDb, (double) minDb)) / (maxDb - minDb));
}

void SpectrumComp::resized()
{
    // Keeps glRender from reading plotArea, the histories' area or the frequency lines while they
    // change.
    const juce::ScopedLock lock (drawLock);
    // Leaves a 3 px margin on each side. The clamp to zero keeps a view smaller than 6 px from
    // getting a negative size.
    plotArea = { 3, 3, juce::jmax (0, getWidth() - 6), juce::jmax (0, getHeight() - 6) };
    const juce::Range<float> range (minDb, maxDb);

    for (auto* history : { inputLevel.get(), outputLevel.get() })
        if (history != nullptr)
            history->setArea (plotArea, range);

    {
        const juce::ScopedLock hooks (hookLock);
        // Runs after plotArea is set but before the grids are rebuilt, so a hook that asks for
        // grid lines or getZeroDbY here still gets those of the previous size.
        if (onResize)
            onResize (*this, plotArea, range);
    }

    rebuildDbGrid();
    rebuildFrequencyGrid();
}

void SpectrumComp::rebuildDbGrid()
{
    const juce::ScopedLock lock (gridLock);
    dbGridLines.clearQuick();
    // The two end lines must be in place first: addDbGridLine inserts a line only between an
    // existing higher and lower neighbour.
    dbGridLines.add ({ 0, maxDb, levelToY (maxDb), "+12", 1.0f });
    dbGridLines.add ({ 0, minDb, levelToY (minDb), "-96", 1.0f });
    // The recursion starts from 0 dB, so that level always has a full-strength line and its y
    // serves as the edge for fillTowardsZeroDb.
    zeroDbY = addDbGridLine (0, 0.0, 1.0f);

    // Sorting has to wait until all lines are in, because addDbGridLine searches a list ordered
    // from high to low level. Afterwards the lines of one depth, which share an alpha, are
    // adjacent and drawGridGL can fill them together.
    std::stable_sort (dbGridLines.begin(), dbGridLines.end(), [] (const DbGridLine& a, const DbGridLine& b) { return a.depth < b.depth; });
}

// Splits the gaps on both sides recursively until none it made exceeds 40 px. At 5 px per dB, the
// 60 px between +12 and 0 dB gain a line at +6, leaving two gaps of 30 px. The 480 px below 0 dB
// are halved at -48, then at -24 and -72, and so on. It takes no lock itself; rebuildDbGrid holds
// gridLock around it.
float SpectrumComp::addDbGridLine (int depth, double level, float alpha)
{
    const float y = levelToY (level);

    int place = -1;
    for (int i = 0; i + 1 < dbGridLines.size(); ++i)
        if (dbGridLines.getReference (i).level > level && dbGridLines.getReference (i + 1).level < level)
        {
            place = i;
            break;
        }
    // A level equal to an existing line, or outside the end lines, has no such pair of neighbours:
    // nothing is added, but its y is still returned.
    if (place < 0)
        return y;

    const auto rounded = juce::roundToInt (level);
    const auto label = (level > 0 ? "+" : "") + juce::String (rounded);
    // These are copies because the insert below shifts the array and may reallocate it, which
    // would invalidate references.
    const auto above = dbGridLines[place];
    const auto below = dbGridLines[place + 1];
    dbGridLines.insert (place + 1, { depth, level, y, label, alpha });

    const float fainter = 0.55f * alpha;
    if (y - above.y > 40.0f)
        addDbGridLine (depth + 1, above.level + (level - above.level) / 2.0, fainter);
    if (below.y - y > 40.0f)
        addDbGridLine (depth + 1, level + (below.level - level) / 2.0, fainter);
    return y;
}

void SpectrumComp::rebuildFrequencyGrid()
{
    frequencyGridLines.clearQuick();
    const auto& table = processor->analyserGridFrequencies;
    for (const float f : table)
        frequencyGridLines.add ({ 0, f, frequencyToX (f), 0.3f });
    // jmax keeps the upper frequency from falling below the lower one, so an unsorted pair in the
    // table gives an empty interval instead of a reversed one.
    for (int i = 0; i + 1 < table.size(); ++i)
        addFrequencyGridLine (1, table[i], juce::jmax (table[i + 1], table[i]), 0.3f);

    std::stable_sort (frequencyGridLines.begin(), frequencyGridLines.end(),
                      [] (const FreqGridLine& a, const FreqGridLine& b) { return a.depth < b.depth; });
}

// Halves the interval in Hz, not on the logarithmic scale, so the part above the middle is the
// narrower one on screen, and testing it alone is enough to decide on another split. On a plot 600
// px wide, 100 to 200 Hz gets a line at 150 Hz; from there to 200 Hz is about 25 px, so it stops.
void SpectrumComp::addFrequencyGridLine (int depth, float lowHz, float highHz, float alpha)
{
    const float mid = lowHz + (highHz - lowHz) / 2.0f;
    const float fainter = 0.55f * alpha;
    frequencyGridLines.add ({ depth, mid, frequencyToX (mid), fainter });
    if (frequencyToX (highHz) - frequencyToX (mid) > 30.0f)
    {
        addFrequencyGridLine (depth + 1, lowHz, mid, fainter);
        addFrequencyGridLine (depth + 1, mid, highHz, fainter);
    }
}

juce::Array<SpectrumComp::DbGridLine> SpectrumComp::getDbGridLines() const
{
    // gridLock is separate from drawLock, so a caller copying the lines does not have to wait for
    // a whole frame. The copy is ordered by depth, not by level.
    const juce::ScopedLock lock (gridLock);
    return dbGridLines;
}

juce::Array<SpectrumComp::FreqGridLine> SpectrumComp::getFrequencyGridLines() const
{
    // The frequency lines have no lock of their own; drawLock covers them, so a call from another
    // thread waits for a frame in progress.
    const juce::ScopedLock lock (drawLock);
    return frequencyGridLines;
}

// Gives the software and GPU grids one source of rectangles. The frequency lines are read without
// a lock here: glRender already holds drawLock, and paint runs on the message thread, where
// resized rebuilds them.
void SpectrumComp::fillGridRects (const std::function<void (juce::Rectangle<float>, juce::Colour)>& fill) const
{
    const auto plot = plotArea.toFloat();
    if (showFrequencyGrid)
        for (const auto& line : frequencyGridLines)
            fill ({ line.x, plot.getY(), frequencyLineWidth, plot.getHeight() }, withLineAlpha (frequencyGridColour, line.alpha));
    if (showDbGrid)
    {
        const juce::ScopedLock lock (gridLock);
        for (const auto& line : dbGridLines)
            fill ({ plot.getX(), line.y, plot.getWidth(), dbLineHeight }, withLineAlpha (dbGridColour, 0.75f * line.alpha));
    }
}

juce::Colour SpectrumComp::backgroundColour() const
{
    // Any fully transparent custom colour counts as unset, whatever its red, green and blue.
    return customBackgroundColour.getAlpha() != 0 ? customBackgroundColour : PluginLookAndFeel::getInstance()->backgroundColour;
}

//==============================================================================
void SpectrumComp::glContextClosing()
{
    areaFill.release();
    historyRing.release();
}

void SpectrumComp::glRender()
{
    auto* context = renderManager != nullptr ? renderManager->getGraphicsContext() : nullptr;
    auto* nvg = context != nullptr ? context->getNVGContext() : nullptr;
    if (nvg == nullptr)
        return;

    const juce::ScopedLock lock (drawLock);
    // Uses the bounds the manager passed on, since the component's own may be changing on the
    // message thread.
    const auto bounds = getGLBounds().withZeroOrigin();
    const bool inputHistory = showInputLevel && inputLevel != nullptr;
    const bool outputHistory = showOutputLevel && outputLevel != nullptr;
    if (! (showInputSpectrum || showOutputSpectrum || inputHistory || outputHistory || overlayOn))
    {
        GLAreaFill::clearRect (nvg, bounds, backgroundColour());
        if (! gridInPaint)
            drawGridGL (nvg);
        return;
    }

    // Without spectra or a GPU grid under them, the histories are one picture that scrolls: only its new
    // columns are drawn (the product's hook adds its own histories to it). The picture holds the
    // background, so only the rest of the view is cleared.
    const bool historiesInOnePicture = ! showInputSpectrum && ! showOutputSpectrum && (gridInPaint || ! (showDbGrid || showFrequencyGrid));
    if (! historiesInOnePicture)
    {
        GLAreaFill::clearRect (nvg, bounds, backgroundColour());
        if (! gridInPaint)
            drawGridGL (nvg);
    }

    nvgSave (nvg);
    // Insets the plot by the wider spectrum stroke: with the default 2 px, a plot starting at 3, 3
    // is clipped from 5, 5.
    const auto clip = plotArea.toFloat().reduced (juce::jmax (inputSpectrumStyle.strokeWidth, outputSpectrumStyle.strokeWidth));
    nvgIntersectScissor (nvg, clip.getX(), clip.getY(), juce::jmax (0.0f, clip.getWidth()), juce::jmax (0.0f, clip.getHeight()));

    if (historiesInOnePicture)
    {
        // The curves are collected anew every frame, so a history that was switched off or that
        // the hook no longer adds drops out of the picture.
        historyRing.clearCurves();
        collectingHistories = true;
        if (inputHistory)
            drawHistoryGL (nvg, *inputLevel, inputLevelStyle, clip);
        if (outputHistory)
            drawHistoryGL (nvg, *outputLevel, outputLevelStyle, clip);
        {
            const juce::ScopedLock hooks (hookLock);
            // With collectingHistories set, the hook's drawHistoryGL calls only register curves.
            // The hook runs a second time in this frame whether or not the ring can draw, so it
            // must not assume one call per frame.
            if (onGLRender)
                onGLRender (*this, *context, plotArea);
        }
        collectingHistories = false;

        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (historyRing.draw (nvg, clip, backgroundColour(), now))
        {
            // The view's own scissor for the clear around the picture.
            nvgSave (nvg);
            nvgResetScissor (nvg);
            GLAreaFill::clearRect (nvg, bounds, backgroundColour(), historyRing.getDrawnArea());
            nvgRestore (nvg);
            // Again for whatever else the hook draws: over the histories, as it would be without the ring.
            historiesInRing = true;
            {
                const juce::ScopedLock hooks (hookLock);
                if (onGLRender)
                    onGLRender (*this, *context, plotArea);
            }
            historiesInRing = false;
            nvgRestore (nvg);
            return;
        }
        // The ring cannot serve this view (a fractional scale or a transform): the histories it has taken
        // are drawn the ordinary way below.
        nvgSave (nvg);
        nvgResetScissor (nvg);
        GLAreaFill::clearRect (nvg, bounds, backgroundColour());
        nvgRestore (nvg);
    }

    // Only spectra need the analysers themselves, and so the processor's analyser lock.
    if ((showInputSpectrum || showOutputSpectrum) && processor->hasNewAnalyserData())
    {
        if (showInputSpectrum)
            processor->getAnalyserSpectrum (inputSpectrum, plotArea.toFloat(), 10.0f, true);
        if (showOutputSpectrum)
            processor->getAnalyserSpectrum (outputSpectrum, plotArea.toFloat(), 10.0f, false);
    }

    auto draw = [&] (const juce::Path& path, const CurveStyle& style) {
        drawPathGL (nvg, path, style.strokeColour, style.fillColour, style.fillFlags, style.strokeWidth, 0.0f);
    };
    // The order sets the stacking: output over input, histories over spectra, and the product's
    // hook on top.
    if (showInputSpectrum)
        draw (inputSpectrum, inputSpectrumStyle);
    if (showOutputSpectrum)
        draw (outputSpectrum, outputSpectrumStyle);
    if (inputHistory)
        drawHistoryGL (nvg, *inputLevel, inputLevelStyle, clip);
    if (outputHistory)
        drawHistoryGL (nvg, *outputLevel, outputLevelStyle, clip);

    {
        // Held while the hook runs, so that an owner clearing the hook waits for this call to end.
        const juce::ScopedLock hooks (hookLock);
        if (onGLRender)
            onGLRender (*this, *context, plotArea);
    }

    // Closes the nvgSave made before the clip was set; the ring's early return above has its own
    // matching restore.
    nvgRestore (nvg);
}

juce::Rectangle<float> SpectrumComp::getOpaqueGLArea() const
{
    // A custom background with partial alpha lets what is underneath show through, so no area is
    // claimed and the manager keeps clearing it.
    return backgroundColour().isOpaque() ? getGLBounds().withZeroOrigin() : juce::Rectangle<float>();
}

void SpectrumComp::drawGridGL (NVGcontext* nvg) const
{
    // One fill per run of lines of the same colour (the lines come sorted by depth).
    juce::Colour current;
    bool open = false;
    fillGridRects ([&] (juce::Rectangle<float> r, juce::Colour c) {
        // The open flag is needed besides the colour comparison, because current starts as
        // transparent black and a first line of that colour would otherwise be added without a
        // path having been begun.
        if (! open || c != current)
        {
            if (open)
                nvgFill (nvg);
            nvgBeginPath (nvg);
            nvgFillColor (nvg, toNVG (c));
            current = c;
            open = true;
        }
        nvgRect (nvg, r.getX(), r.getY(), r.getWidth(), r.getHeight());
    });
    // The loop fills a run only when the next colour arrives, so the last run is still pending
    // here.
    if (open)
        nvgFill (nvg);
}

// Turns a fill towards 0 dB into a fill towards the top of an area that starts 1 px under the 0 dB
// line: flags 0x18 become 0x09. The flags are changed in place and belong with the returned area.
// Resolving them a second time would find the 0 dB flag gone and return the full plot, so pass on
// both results together.
juce::Rectangle<float> SpectrumComp::resolveFillArea (int& fillFlags) const noexcept
{
    auto fillArea = plotArea.toFloat();
    if ((fillFlags & CurveStyle::fillTowardsZeroDb) != 0)
    {
        // Limited to the bottom edge so that a very low plot does not yield an area turned upside
        // down.
        fillArea.setTop (juce::jmin (zeroDbY + 1.0f, fillArea.getBottom()));
        fillFlags = (fillFlags & ~CurveStyle::fillTowardsZeroDb) | CurveStyle::fillTowardsTop;
    }
    return fillArea;
}

// Behaves in one of three ways depending on the stage of glRender: it skips a history the ring has
// already drawn, registers it while curves are being collected, or draws it directly.
void SpectrumComp::drawHistoryGL (NVGcontext* nvg, LevelMeterTimeline& history, const CurveStyle& style, juce::Rectangle<float> clip)
{
    if (historiesInRing)
        return;
    if (collectingHistories)
    {
        HistoryRing::Curve curve;
        // Only a pointer is stored, so the history must stay alive at least until glRender has
        // called historyRing.draw.
        curve.timeline = &history;
        curve.strokeColour = style.strokeColour;
        curve.fillColour = style.fillColour;
        curve.strokeWidth = style.strokeWidth;
        curve.fillFlags = style.fillFlags;
        curve.fillArea = resolveFillArea (curve.fillFlags);
        curve.clip = clip;
        historyRing.addCurve (curve);
        return;
    }

    nvgSave (nvg);
    // Intersects with the scissor already in force, so a hook's clip can narrow the plot's clip
    // but not widen it.
    nvgIntersectScissor (nvg, clip.getX(), clip.getY(), juce::jmax (0.0f, clip.getWidth()), juce::jmax (0.0f, clip.getHeight()));
    drawPathGL (nvg, history.getPath(), style.strokeColour, style.fillColour, style.fillFlags, style.strokeWidth, 0.0f);
    nvgRestore (nvg);
}

void SpectrumComp::drawPathGL (NVGcontext* nvg, const juce::Path& path, juce::Colour strokeColour, juce::Colour fillColour,
                               int fillFlags, float strokeWidth, float cornerRadius)
{
    if (path.isEmpty() || (strokeColour.getAlpha() == 0 && fillColour.getAlpha() == 0))
        return;

    const auto fillArea = resolveFillArea (fillFlags);
    const auto rounded = cornerRadius > 0.0f ? path.createPathWithRoundedCorners (cornerRadius) : juce::Path();
    // A reference avoids copying the path in the usual case without rounding.
    const auto& curve = cornerRadius > 0.0f ? rounded : path;
    // The gradient spans the curve's own extent.
    constexpr auto own = std::numeric_limits<float>::quiet_NaN();
    HistoryRing::drawCurve (nvg, areaFill, curve, fillArea, fillFlags, strokeColour, fillColour, strokeWidth, own, own);
}

// Leaves the shape as the current NanoVG path for the caller to fill or stroke. For an open curve
// from (10, 200) to (60, 300) and a fill edge at 500, it builds (10, 500), (10, 200), (60, 300),
// (60, 500) and returns x 10, y 200, width 50, height 300. The flags must already have been
// through resolveFillArea, as only fillTowardsTop is tested here; any other non-zero value closes
// towards the bottom.
juce::Rectangle<float> pathToNanoVG (NVGcontext* nvg, const juce::Path& path, juce::Rectangle<float> fillArea, int fillFlags)
{
    const bool towardsTop = (fillFlags & SpectrumComp::CurveStyle::fillTowardsTop) != 0;
    const float fillEdge = towardsTop ? fillArea.getY() : fillArea.getBottom();

    // The extremes start inverted, so a path without points is recognised below by minX still
    // being greater than maxX. lowest() is needed because min() is the smallest positive float.
    float minX = std::numeric_limits<float>::max(), maxX = std::numeric_limits<float>::lowest();
    float minY = minX, maxY = maxX;
    auto extend = [&] (float x, float y) {
        minX = juce::jmin (minX, x);
        maxX = juce::jmax (maxX, x);
        minY = juce::jmin (minY, y);
        maxY = juce::jmax (maxY, y);
    };

    bool anyClosed = false, solid = true;
    float lastX = 0.0f;
    for (juce::Path::Iterator it (path); it.next();)
    {
        switch (it.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                nvgBeginPath (nvg);
                if (fillFlags != 0)
                {
                    // Starts on the fill edge directly above or below the first point, giving the
                    // filled shape a vertical side.
                    nvgMoveTo (nvg, it.x1, fillEdge);
                    nvgLineTo (nvg, it.x1, it.y1);
                }
                else
                {
                    nvgMoveTo (nvg, it.x1, it.y1);
                }
                break;
            case juce::Path::Iterator::lineTo:
                nvgLineTo (nvg, it.x1, it.y1);
                break;
            case juce::Path::Iterator::quadraticTo:
                nvgQuadTo (nvg, it.x1, it.y1, it.x2, it.y2);
                break;
            case juce::Path::Iterator::cubicTo:
                nvgBezierTo (nvg, it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
                break;
            case juce::Path::Iterator::closePath:
                nvgClosePath (nvg);
                nvgPathWinding (nvg, solid ? NVG_SOLID : NVG_HOLE);
                solid = ! solid;
                anyClosed = true;
                // Skips the tracking below, since a close element carries no coordinates of its
                // own.
                continue;
        }
        extend (it.x1, it.y1);
        // The end point sits in a different pair of coordinates for each element type; its x is
        // where the closing side drops to the fill edge.
        lastX = it.elementType == juce::Path::Iterator::cubicTo       ? it.x3
                : it.elementType == juce::Path::Iterator::quadraticTo ? it.x2
                                                                      : it.x1;
    }

    if (minX > maxX)
        return {};

    if (! anyClosed && fillFlags != 0)
    {
        nvgLineTo (nvg, lastX, fillEdge);
        nvgClosePath (nvg);
    }

    if (towardsTop)
        return { minX, fillArea.getY(), maxX - minX, juce::jmax (0.0f, maxY - fillArea.getY()) };
    return { minX, minY, maxX - minX, juce::jmax (0.0f, fillArea.getBottom() - minY) };
}

//==============================================================================
void SpectrumComp::paint (juce::Graphics& g)
{
    markNeedsFrame(); // whatever made the software layer change may change the GPU one too
    const juce::Graphics::ScopedSaveState state (g);
    g.setFont (PluginLookAndFeel::getInstance()->boldFont.withHeight (legendFontHeight));

    if (showLegend)
    {
        auto legend = [&] (const char* text, bool spectrumShown, bool levelShown, const CurveStyle& spectrumStyle,
                           const CurveStyle& levelStyle, juce::Rectangle<int> area) {
            if (! spectrumShown && ! levelShown)
                return;
            // One label stands for both the spectrum and the level; the spectrum's colour wins
            // when both are shown.
            g.setColour (spectrumShown ? spectrumStyle.strokeColour : levelStyle.strokeColour);
            g.drawFittedText (text, area, juce::Justification::topRight, 1);
        };
        const auto p = plotArea;
        legend ("Input", showInputSpectrum, showInputLevel, inputSpectrumStyle, inputLevelStyle,
                { p.getX() + 8, p.getY() + 8, juce::jmax (0, p.getWidth() - 16), juce::jmax (0, p.getHeight() - 16) });
        // Starts 20 px below the input label, which matches the default legend height.
        legend ("Output", showOutputSpectrum, showOutputLevel, outputSpectrumStyle, outputLevelStyle,
                { p.getX() + 8, p.getY() + 28, juce::jmax (0, p.getWidth() - 16), juce::jmax (0, p.getHeight() - 56) });
    }

    if (gridInPaint)
        fillGridRects ([&g] (juce::Rectangle<float> r, juce::Colour c) {
            g.setColour (c);
            g.fillRect (r);
        });

    // Held through the call, so an owner that clears the hook under this lock knows the old one
    // has finished.
    const juce::ScopedLock hooks (hookLock);
    if (onPaint)
        onPaint (*this, g, plotArea);
}
} // namespace cmn
