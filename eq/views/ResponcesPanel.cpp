/*
 * Draws one summed response curve per routing, with the computing done on a worker thread. The
 * worker wakes at the frame rate or on notify(), refreshes the band responses, sums them, and
 * builds paths in the set that is not being shown. It then flips the two sets under a mutex and
 * marks the repaint bit, which applyChanges turns into a repaint on the message side. Range, curve
 * area and pause state travel the other way as published values the worker picks up on its next
 * pass.
 */
#include "ResponcesPanel.h"

#include "BandPanel.h"
#include "CurveMapping.h"

#include <eq/engine/EqParameters.h>
#include <eq/engine/SideChainBandIds.h>
#include <eq/engine/WorkerThreadControl.h>

#include <cmath>
#include <limits>

namespace bdx
{
namespace
{
// JUCE stores a marker, an x and a y for each line point, so a curve with no point thinned out
// still fits without reallocation.
constexpr int pathCoordinates = 3 * numResponsePoints;

/** Equal within a relative float epsilon, or within the smallest normal float; values that are not
    finite only when they are exactly equal. */
bool isSameCoordinate (float a, float b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    const auto difference = std::abs (a - b);
    // Near 500 pixels the tolerance is about 0.00006. A NaN equals nothing, so it counts as
    // changed.
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}
} // namespace

ResponcesPanel::ResponcesPanel (BandixController<float>& controller, ViewStyle& s)
    : juce::Thread ("sum_calc"),
      bands (controller.processor->bands),
      bandRouting (controller.processor->bandRouting),
      style (s)
{
    for (auto& set : pathSets)
        for (auto& path : set)
            path.preallocateSpace (pathCoordinates);

    // The first computeCurves compares its coordinates with these values, so they must be defined.
    for (auto& store : pointStores)
        store.points.clear();

    setInterceptsMouseClicks (false, false);

    auto& params = controller.processor->paramsTree;
    // The bits of these parameters are not kept: applyChanges treats every bit other than the
    // repaint one as a reason to wake the worker.
    for (unsigned band = 0; band < (unsigned) BandixProcessor<float>::numBands; ++band)
        for (const auto* id : { bandParamIds::freq, bandParamIds::gain, bandParamIds::q })
            watch.add (params, makeBandParamId (id, band));
    repaintBit = watch.addMark();

    // Started last, because the worker uses the paths, the point stores and the repaint bit.
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::low);
}

// The -1 waits without limit, so the worker is never killed while it holds a lock. Stopping also
// wakes a paused worker, and computeCurves checks for the exit request between steps.
ResponcesPanel::~ResponcesPanel()
{
    // Before the watch goes: the worker marks it.
    stopThread (-1);
}

void ResponcesPanel::attachBandLayer (int band, BandPanel& layer)
{
    if (band < 0 || band >= BandixProcessor<float>::numBands)
        return;

    layer.useResponsesComputedElsewhere();
    // The worker calls the layer through this plain pointer without owning it, so the layer must
    // stay alive while the worker can use it.
    bandLayers[(size_t) band].store (&layer);
    // The layer may have computed its response before it was attached: the worker takes over from here.
    layer.responseReady();
    notify();
}

void ResponcesPanel::applyChanges (cmn::ParameterWatch::Changes changes)
{
    if (cmn::ParameterWatch::contains (changes, repaintBit))
    {
        // Where the curves were and where they are now, not the whole chart beneath and above them.
        const auto painted = getPaintedArea();
        // The old area is included so that the previous curve is erased where the new one no
        // longer passes.
        repaint (painted.getUnion (lastPaintedArea));
        lastPaintedArea = painted;
    }
    // The repaint bit is masked out, or the worker would be woken by its own result.
    if ((changes & ~cmn::ParameterWatch::bitOf (repaintBit)) != 0)
        notify();
}

void ResponcesPanel::setRangeDb (float newRangeDb)
{
    // Does not wake the worker, which picks the value up at its next timed pass. While the range
    // is 0 no curves are computed.
    rangeDb.exchange (newRangeDb);
}

void ResponcesPanel::resized()
{
    publishCurveArea();
}

void ResponcesPanel::publishCurveArea()
{
    // Hands the worker a copy, so it never reads the component's bounds. A change of the insets
    // alone does not call resized(), so it needs this call to take effect.
    publishedCurveArea.publish (getCurveArea (getLocalBounds().toFloat()));
    notify();
}

std::array<bool, ResponcesPanel::numRoutings> ResponcesPanel::getShownRoutings() const noexcept
{
    std::array<bool, numRoutings> shown {};
    for (size_t b = 0; b < bands.size(); ++b)
    {
        // Read once, so that the range check and the index use the same value even if the routing
        // changes meanwhile.
        const auto routing = bandRouting[b].load();
        if (bands[b].used.load() && ! bands[b].off.load() && routing >= 0 && routing < numRoutings)
            shown[(size_t) routing] = true;
    }
    return shown;
}

void ResponcesPanel::setPaused (bool shouldPause)
{
    paused.store (shouldPause);
    // A paused worker waits without a timeout, so only a notification resumes it.
    if (! shouldPause)
        notify();
}

void ResponcesPanel::run()
{
    useDefaultFloatingPointEnvironment();
    while (! threadShouldExit())
    {
        wait (paused.load() ? -1 : 1000 / framesPerSecond);
        if (threadShouldExit())
            return;
        // Pause is checked again because a resize or a parameter change also notifies a paused
        // worker.
        if (! paused.load() && ! computeCurves())
            return;
    }
}

bool ResponcesPanel::updateBandResponses()
{
    auto anyChanged = false;
    for (size_t b = 0; b < bands.size(); ++b)
    {
        auto& stage = bands[b].staticStage;
        if (! stage.hasResponseChanged())
            continue;

        stage.updateMagnitudeResponse();
        anyChanged = true;
        if (auto* layer = bandLayers[b].load())
            layer->responseReady();
    }
    return anyChanged;
}

void ResponcesPanel::sumBandResponses (int routing)
{
    // Levels in decibels add up where gains multiply: bands at 6 dB and -2 dB give 4 dB at that
    // point.
    std::fill (summed.begin(), summed.end(), 0.0f);

    for (size_t b = 0; b < bands.size(); ++b)
    {
        auto& band = bands[b];
        if (bandRouting[b].load() != routing || ! band.used.load() || band.off.load())
            continue;

        // Both stages of a band carry the same design: the view's stage holds the response already.
        auto& stage = band.staticStage;
        const SharedExclusiveLock::ScopedExclusive lock (stage.getResponseLock());
        const auto& response = stage.getResponseDb();
        for (size_t k = 0; k < summed.size(); ++k)
            summed[k] += response[k];
    }
}

bool ResponcesPanel::computeCurves()
{
    // Comes before the early return below, so attached band layers are served even while this
    // panel has no range or area.
    const auto bandsChanged = updateBandResponses();

    const auto shown = getShownRoutings();
    const auto area = getPublishedCurveArea();
    const auto range = rangeDb.load();
    // True tells run() to carry on, not that curves were computed; false is returned only on an
    // exit request.
    if (range == 0.0f || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return true;

    // Nothing to do unless a band's response, a band's membership of a curve or the geometry changed.
    auto inputsChanged = bandsChanged || area != lastArea || range != lastRangeDb;
    // Runs to the end even after a difference is found, because each stored state must be brought
    // up to date for the next pass.
    for (size_t b = 0; b < bands.size(); ++b)
    {
        const BandState state { bands[b].used.load(), bands[b].off.load(), bandRouting[b].load() };
        inputsChanged = inputsChanged || state != lastBandStates[b];
        lastBandStates[b] = state;
    }
    lastArea = area;
    lastRangeDb = range;
    if (! inputsChanged)
        return true;

    // Stricter than inputsChanged: new input that moves no point and shows or hides no curve
    // causes neither a rebuild nor a repaint.
    auto changed = false;

    for (size_t r = 0; r < numRoutings; ++r)
    {
        changed = changed || shown[r] != previouslyShown[r];
        previouslyShown[r] = shown[r];
        if (! shown[r])
            continue;

        sumBandResponses ((int) r);

        auto& store = pointStores[r];
        store.isClear = false;
        auto* xs = store.points.getWritePointer (0);
        auto* ys = store.points.getWritePointer (1);

        for (int k = 0; k < numResponsePoints; ++k)
        {
            const auto x = responsePointToX (area, k);
            const auto y = levelToY (area, summed[(size_t) k], range);
            changed = changed || ! isSameCoordinate (x, xs[k]) || ! isSameCoordinate (y, ys[k]);
            xs[k] = x;
            ys[k] = y;
        }

        if (threadShouldExit())
            return false;
    }

    if (! changed)
        return true;

    // Only this thread flips, so the set that is not the front one is free to rebuild: paint reads
    // the front set alone.
    const auto back = 1 - frontSet.load();
    auto& backPaths = pathSets[(size_t) back];

    // Every routing is rebuilt, even an unchanged one, because this set still holds the curves
    // from before the last flip.
    for (size_t r = 0; r < numRoutings; ++r)
    {
        auto& path = backPaths[r];
        path.clear();
        auto& store = pointStores[r];

        if (shown[r])
        {
            const auto* xs = store.points.getReadPointer (0);
            const auto* ys = store.points.getReadPointer (1);
            auto lastY = ys[0];
            path.startNewSubPath (xs[0], lastY);

            for (int k = 1; k < numResponsePoints; ++k)
            {
                // Skips points that barely differ in height from the last one kept. With a
                // threshold of 0.5, heights 10, 10.2, 10.4 and 10.6 keep only 10 and 10.6. The
                // final point is kept regardless, so the curve reaches its end.
                if (std::abs (ys[k] - lastY) >= curveThinningPx || k == numResponsePoints - 1)
                {
                    path.lineTo (xs[k], ys[k]);
                    lastY = ys[k];
                }

                if (threadShouldExit())
                    return false;
            }
        }
        else if (! store.isClear)
        {
            store.points.clear();
            store.isClear = true;
        }
    }

    {
        // Readers hold this mutex while they use the front set, so after the flip none is left on
        // the old one and the next pass may clear it.
        const std::lock_guard<std::mutex> lock (frontSetMutex);
        frontSet.exchange (back);
    }

    // Marked after the flip, so that the repaint finds the new paths.
    watch.mark (repaintBit);

    return true;
}

juce::Rectangle<int> ResponcesPanel::getPaintedArea()
{
    const auto shown = getShownRoutings();
    // Must match the stroke width in paint, or the repainted area would cut off the curve's edges.
    // A font height of 15 gives 3 pixels.
    const auto strokeWidth = 0.2f * style.fontHeight.load();

    const std::lock_guard<std::mutex> lock (frontSetMutex);
    const auto& paths = pathSets[(size_t) frontSet.load()];
    juce::Rectangle<int> area;
    for (size_t r = 0; r < numRoutings; ++r)
        if (shown[r])
            area = area.getUnion (strokedCurveBounds (paths[r], strokeWidth));
    return area;
}

void ResponcesPanel::paint (juce::Graphics& g)
{
    const auto shown = getShownRoutings();
    const auto& scheme = style.getColourScheme();
    const juce::PathStrokeType stroke (0.2f * style.fontHeight.load(), juce::PathStrokeType::curved,
                                       juce::PathStrokeType::rounded);

    const std::lock_guard<std::mutex> lock (frontSetMutex);
    const auto& paths = pathSets[(size_t) frontSet.load()];

    for (size_t r = 0; r < numRoutings; ++r)
    {
        // A routing that has just become shown may have no path until the worker's next flip.
        if (! shown[r] || paths[r].isEmpty())
            continue;

        g.setColour (scheme.getRoutingColour ((int) r));
        g.strokePath (paths[r], stroke);
    }
}
} // namespace bdx
