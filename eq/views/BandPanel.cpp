#include "BandPanel.h"

#include "CurveMapping.h"

#include <eq/engine/EqParameters.h>
#include <eq/engine/FilterDesign.h>
#include <eq/engine/SideChainBandIds.h>

#include <cmath>

namespace bdx
{
namespace
{
constexpr int pathCoordinates = 2412;

/** Whether a selected band's area closes along the bottom of the layer rather than the 0 dB line:
    the pass filters have no level of their own to return to. */
bool closesAlongBottom (int type) noexcept
{
    return type == (int) FilterType::LowPass || type == (int) FilterType::HighPass || type == (int) FilterType::BandPass;
}

bool isBandIndex (float value, std::uint64_t bandIndex) noexcept
{
    const auto index = (long) std::lround (value);
    return index >= 0 && (std::uint64_t) index == bandIndex;
}
} // namespace

BandPanel::BandPanel (std::uint64_t index, BandixController<float>& c, ViewStyle& s)
    : bandIndex (index),
      controller (c),
      style (s),
      usedId (makeBandParamId (bandParamIds::used, (unsigned) index)),
      poweredId (makeBandParamId (bandParamIds::powered, (unsigned) index))
{
    linePath.preallocateSpace (pathCoordinates);
    areaPath.preallocateSpace (pathCoordinates);

    auto& params = controller.processor->paramsTree;
    auto& otherState = controller.processor->otherStateTree;

    isSuspended = true;
    for (const auto& id : { usedId, poweredId })
        if (auto* value = params.getRawParameterValue (id))
            parameterChanged (id, value->load());
    if (auto* value = otherState.getRawParameterValue (globalParamIds::selectedBandIdx))
        parameterChanged (globalParamIds::selectedBandIdx, value->load());
    isSuspended = false;

    // Already on the message thread: show the band at once rather than one update later.
    setVisible (used.load());
    setAlpha (switchedOn.load() ? 1.0f : 0.25f);

    for (const auto& id : getBandParameterIds())
        params.addParameterListener (id, this);
    for (const auto& id : getGlobalParameterIds())
        otherState.addParameterListener (id, this);

    setInterceptsMouseClicks (false, false);
    triggerAsyncUpdate();
}

BandPanel::~BandPanel()
{
    auto& params = controller.processor->paramsTree;
    auto& otherState = controller.processor->otherStateTree;
    for (const auto& id : getBandParameterIds())
        params.removeParameterListener (id, this);
    for (const auto& id : getGlobalParameterIds())
        otherState.removeParameterListener (id, this);

    cancelPendingUpdate();
}

juce::StringArray BandPanel::getBandParameterIds() const
{
    juce::StringArray ids;
    for (const auto* id : { bandParamIds::used, bandParamIds::powered, bandParamIds::type, bandParamIds::slope,
                            bandParamIds::freq, bandParamIds::gain, bandParamIds::q })
        ids.add (makeBandParamId (id, (unsigned) bandIndex));
    return ids;
}

juce::StringArray BandPanel::getGlobalParameterIds()
{
    return { globalParamIds::selectedBandIdx, globalParamIds::highlightedBandIdx };
}

BandFilter& BandPanel::getStage() const noexcept
{
    return controller.processor->bands[(size_t) bandIndex].staticStage;
}

void BandPanel::setRangeDb (float newRangeDb)
{
    rangeDb.exchange (newRangeDb);
    triggerAsyncUpdate();
}

void BandPanel::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == globalParamIds::selectedBandIdx)
    {
        selected.exchange (isBandIndex (newValue, bandIndex));
    }
    else if (parameterID == globalParamIds::highlightedBandIdx)
    {
        highlighted.exchange (isBandIndex (newValue, bandIndex));
    }
    else if (parameterID == usedId)
    {
        used.exchange (newValue != 0.0f);
    }
    else if (parameterID == poweredId)
    {
        switchedOn.exchange (newValue != 0.0f);
    }

    triggerAsyncUpdate();
}

void BandPanel::handleAsyncUpdate()
{
    if (isSuspended)
        return;

    setVisible (used.load());
    setAlpha (switchedOn.load() ? 1.0f : 0.25f);
    updatePaths();
    repaint();
}

void BandPanel::resized()
{
    updatePaths();
}

void BandPanel::updatePaths()
{
    auto& stage = getStage();
    stage.updateMagnitudeResponse();

    const auto area = getCurveArea (getLocalBounds().toFloat());
    const auto range = rangeDb.load();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const SharedExclusiveLock::ScopedExclusive responseLock (stage.getResponseLock());
    const auto* response = stage.getResponseDb().data();

    {
        const juce::ScopedLock lock (lineLock);
        linePath.clear();
        buildCurvePath (linePath, area, response, range);
    }

    const juce::ScopedLock lock (areaLock);
    areaPath.clear();
    buildCurvePath (areaPath, area, response, range);

    if (selected.load() || highlighted.load())
    {
        const auto closingY = closesAlongBottom (stage.getType()) ? h : h / 2.0f;
        areaPath.lineTo (w, closingY);
        areaPath.lineTo (0.0f, closingY);
        areaPath.closeSubPath();
    }
}

void BandPanel::paint (juce::Graphics& g)
{
    const auto colour = style.bandColours[(int) (bandIndex % (std::uint64_t) style.bandColours.size())];
    const auto fh = style.fontHeight.load();
    const auto isSelectedNow = selected.load();
    const auto isHighlightedNow = highlighted.load();

    g.setColour (colour);
    {
        const juce::ScopedLock lock (lineLock);
        g.strokePath (linePath, juce::PathStrokeType ((isSelectedNow ? 0.15f : 0.075f) * fh, juce::PathStrokeType::curved,
                                                      juce::PathStrokeType::rounded));
    }

    if (switchedOn.load() && (isSelectedNow || isHighlightedNow))
    {
        const auto share = isSelectedNow && isHighlightedNow ? 0.25f : 0.125f;
        const auto alpha = juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * share));
        g.setColour (colour.withAlpha ((juce::uint8) alpha));
        const juce::ScopedLock lock (areaLock);
        g.fillPath (areaPath);
    }

    // Marker: at the band's frequency, from the curve to where the band's handle stands, which is on
    // the curve.
    auto& stage = getStage();
    const auto type = stage.getType();
    if (type < 0 || type > (int) FilterType::BandShelf)
        return;

    const auto area = getCurveArea (getLocalBounds().toFloat());
    const auto range = rangeDb.load();
    const auto frequencyHz = (float) stage.getFrequency();
    const auto x = frequencyToX (area, frequencyHz);
    const auto levelDb = stage.getMagnitudeDb (frequencyHz);
    const auto y1 = levelToY (area, levelDb, range);
    const auto targetDb = levelDb;

    g.setColour (colour.withAlpha (1.0f));
    g.drawLine (x, y1, x, levelToY (area, targetDb, range), 0.065f * fh);
}
} // namespace bdx
