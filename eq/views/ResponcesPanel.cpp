#include "ResponcesPanel.h"

#include "CurveMapping.h"

#include <eq/engine/SideChainBandIds.h>
#include <eq/engine/EqParameters.h>

#include <cmath>
#include <limits>

namespace bdx
{
namespace
{
constexpr int pathCoordinates = 3 * numResponsePoints;

/** Equal within a relative float epsilon, or within the smallest normal float; values that are not
    finite only when they are exactly equal. */
bool isSameCoordinate (float a, float b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b;

    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
           || difference <= std::numeric_limits<float>::epsilon() * juce::jmax (std::abs (a), std::abs (b));
}
} // namespace

ResponcesPanel::ResponcesPanel (BandixController<float>& c, ViewStyle& s)
    : juce::Thread ("sum_calc"),
      controller (c),
      style (s),
      safeThis (this)
{
    for (auto& set : pathSets)
        for (auto& path : set)
            path.preallocateSpace (pathCoordinates);

    for (auto& store : pointStores)
        store.points.clear();

    setInterceptsMouseClicks (false, false);

    for (const auto& id : getParameterIds())
        controller.processor->paramsTree.addParameterListener (id, this);

    if (! isThreadRunning())
        startThread (juce::Thread::Priority::low);
}

ResponcesPanel::~ResponcesPanel()
{
    for (const auto& id : getParameterIds())
        controller.processor->paramsTree.removeParameterListener (id, this);

    stopThread (-1);
}

juce::StringArray ResponcesPanel::getParameterIds() const
{
    juce::StringArray ids;
    for (unsigned band = 0; band < (unsigned) BandixProcessor<float>::numBands; ++band)
        for (const auto* id : { bandParamIds::freq, bandParamIds::gain, bandParamIds::q })
            ids.add (makeBandParamId (id, band));
    return ids;
}

void ResponcesPanel::setRangeDb (float newRangeDb)
{
    rangeDb.exchange (newRangeDb);
}

void ResponcesPanel::parameterChanged (const juce::String&, float)
{
    notify();
}

void ResponcesPanel::resized()
{
    publishCurveArea();
}

void ResponcesPanel::publishCurveArea()
{
    const auto area = getCurveArea (getLocalBounds().toFloat());
    {
        const std::lock_guard<std::mutex> lock (curveAreaMutex);
        publishedCurveArea = area;
    }
    notify();
}

juce::Rectangle<float> ResponcesPanel::getPublishedCurveArea()
{
    const std::lock_guard<std::mutex> lock (curveAreaMutex);
    return publishedCurveArea;
}

std::array<bool, ResponcesPanel::numRoutings> ResponcesPanel::getShownRoutings() const noexcept
{
    std::array<bool, numRoutings> shown {};
    auto& processor = *controller.processor;
    for (size_t b = 0; b < processor.bands.size(); ++b)
    {
        const auto routing = processor.bandRouting[b].load();
        if (processor.bands[b].used.load() && ! processor.bands[b].off.load() && routing >= 0 && routing < numRoutings)
            shown[(size_t) routing] = true;
    }
    return shown;
}

void ResponcesPanel::run()
{
    while (! threadShouldExit())
    {
        wait (1000 / framesPerSecond);
        if (threadShouldExit() || ! computeCurves())
            return;
    }
}

bool ResponcesPanel::computeCurves()
{
    const auto shown = getShownRoutings();
    const auto area = getPublishedCurveArea();
    const auto range = rangeDb.load();
    if (range == 0.0f || area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return true;

    auto& processor = *controller.processor;
    auto changed = false;

    for (size_t r = 0; r < numRoutings; ++r)
    {
        changed = changed || shown[r] != previouslyShown[r];
        previouslyShown[r] = shown[r];
        if (! shown[r])
            continue;

        processor.updateSumResponse ((int) r);

        auto& store = pointStores[r];
        store.isClear = false;
        auto* xs = store.points.getWritePointer (0);
        auto* ys = store.points.getWritePointer (1);

        for (int k = 0; k < numResponsePoints; ++k)
        {
            const auto x = responsePointToX (area, k);
            const auto y = levelToY (area, processor.sumResponse[(size_t) k], range);
            changed = changed || ! isSameCoordinate (x, xs[k]) || ! isSameCoordinate (y, ys[k]);
            xs[k] = x;
            ys[k] = y;

            if (threadShouldExit())
                return false;
        }
    }

    if (! changed)
        return true;

    // Only this thread flips, so the set that is not the front one is free to rebuild: paint reads
    // the front set alone.
    const auto back = 1 - frontSet.load();
    auto& backPaths = pathSets[(size_t) back];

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
        const std::lock_guard<std::mutex> lock (frontSetMutex);
        frontSet.exchange (back);
    }

    juce::MessageManager::callAsync ([safe = safeThis] {
        if (auto* component = safe.getComponent())
            component->repaint();
    });

    return true;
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
        if (! shown[r] || paths[r].isEmpty())
            continue;

        g.setColour (scheme.getRoutingColour ((int) r));
        g.strokePath (paths[r], stroke);
    }
}
} // namespace bdx
