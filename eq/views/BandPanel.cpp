#include "BandPanel.h"

#include "CurveMapping.h"

#include <eq/engine/EqParameters.h>
#include <eq/engine/FilterDesign.h>
#include <eq/engine/SharedExclusiveLock.h>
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

BandPanel::BandPanel (std::uint64_t index, BandixController<float>& controller, ViewStyle& s)
    : bandIndex (index),
      stage (controller.processor->bands[(size_t) index].staticStage),
      style (s)
{
    linePath.preallocateSpace (pathCoordinates);
    areaPath.preallocateSpace (pathCoordinates);

    auto& params = controller.processor->paramsTree;
    auto& otherState = controller.processor->otherStateTree;

    usedBit = watch.add (params, makeBandParamId (bandParamIds::used, (unsigned) bandIndex));
    poweredBit = watch.add (params, makeBandParamId (bandParamIds::powered, (unsigned) bandIndex));
    for (const auto* id : { bandParamIds::type, bandParamIds::slope, bandParamIds::freq, bandParamIds::gain, bandParamIds::q })
        coefficientBits |= cmn::ParameterWatch::bitOf (watch.add (params, makeBandParamId (id, (unsigned) bandIndex)));
    selectedBit = watch.add (otherState, globalParamIds::selectedBandIdx);
    highlightedBit = watch.add (otherState, globalParamIds::highlightedBandIdx);
    responseBit = watch.addMark();
    curvesBit = watch.addMark();

    // Already on the message thread: take the current values and show the band at once.
    watch.markAll();
    watch.dispatchNow();

    setInterceptsMouseClicks (false, false);
}

BandPanel::~BandPanel() = default;

void BandPanel::setRangeDb (float newRangeDb)
{
    rangeDb.exchange (newRangeDb);
    watch.mark (curvesBit);
}

void BandPanel::useResponsesComputedElsewhere()
{
    computedElsewhere = true;
    // The worker follows the filter; the layer hears of a change only when its response is ready.
    for (int bit = 0; bit < cmn::ParameterWatch::maxEntries; ++bit)
        if (cmn::ParameterWatch::contains (coefficientBits, bit))
            watch.remove (bit);
}

void BandPanel::responseReady() noexcept
{
    watch.mark (responseBit);
}

void BandPanel::applyChanges (cmn::ParameterWatch::Changes changes)
{
    using Watch = cmn::ParameterWatch;

    if (Watch::contains (changes, selectedBit))
        selected.exchange (isBandIndex (watch.getValue (selectedBit), bandIndex));
    if (Watch::contains (changes, highlightedBit))
        highlighted.exchange (isBandIndex (watch.getValue (highlightedBit), bandIndex));
    if (Watch::contains (changes, usedBit))
        used.exchange (watch.getValue (usedBit) != 0.0f);
    if (Watch::contains (changes, poweredBit))
        switchedOn.exchange (watch.getValue (poweredBit) != 0.0f);

    setVisible (used.load());
    setAlpha (switchedOn.load() ? 1.0f : 0.25f);

    auto rebuild = Watch::contains (changes, responseBit) || Watch::contains (changes, curvesBit);
    if ((changes & coefficientBits) != 0 && ! computedElsewhere)
    {
        stage.updateMagnitudeResponse();
        rebuild = true;
    }

    if (rebuild)
        updatePaths();
    else if (Watch::contains (changes, selectedBit) || Watch::contains (changes, highlightedBit))
        closeArea();

    // Only where the band was drawn and where it will be: the chart's other layers beneath and above
    // repaint with it, and a moving peak covers a strip of the chart, not all of it.
    const auto painted = getPaintedArea();
    repaint (painted.getUnion (lastPaintedArea));
    lastPaintedArea = painted;
}

void BandPanel::resized()
{
    updatePaths();
}

void BandPanel::updatePaths()
{
    const auto area = getCurveArea (getLocalBounds().toFloat());
    const auto range = rangeDb.load();

    {
        const SharedExclusiveLock::ScopedExclusive responseLock (stage.getResponseLock());
        const juce::ScopedLock lock (lineLock);
        linePath.clear();
        buildCurvePath (linePath, area, stage.getResponseDb().data(), range);
    }

    closeArea();
}

void BandPanel::closeArea()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    const juce::ScopedLock lock (areaLock);
    {
        // The area is the curve itself, closed along the 0 dB line or the bottom while the band is
        // selected or highlighted: a change of selection only copies the curve and closes it again.
        const juce::ScopedLock line (lineLock);
        areaPath.clear();
        areaPath.addPath (linePath);
    }

    if (selected.load() || highlighted.load())
    {
        const auto closingY = closesAlongBottom (stage.getType()) ? h : h / 2.0f;
        areaPath.lineTo (w, closingY);
        areaPath.lineTo (0.0f, closingY);
        areaPath.closeSubPath();
    }
}

juce::Rectangle<int> BandPanel::getPaintedArea()
{
    const auto widestStroke = 0.15f * style.fontHeight.load();
    juce::Rectangle<int> area;
    if (const auto marker = getMarker(); std::isfinite (marker.getStartX()) && std::isfinite (marker.getStartY()) && std::isfinite (marker.getEndY()))
        area = juce::Rectangle<float> (marker.getStart(), marker.getEnd()).expanded (widestStroke).getSmallestIntegerContainer();
    {
        const juce::ScopedLock lock (lineLock);
        area = area.getUnion (strokedCurveBounds (linePath, widestStroke));
    }
    const juce::ScopedLock lock (areaLock);
    return area.getUnion (strokedCurveBounds (areaPath, 0.0f));
}

juce::Line<float> BandPanel::getMarker() const
{
    const auto area = getCurveArea (getLocalBounds().toFloat());
    const auto range = rangeDb.load();
    const auto frequencyHz = (float) stage.getFrequency();
    const auto x = frequencyToX (area, frequencyHz);
    const auto curveY = levelToY (area, stage.getMagnitudeDb (frequencyHz), range);

    // Every other handle stands on the curve. A tilt shelf's curve passes 0 dB at its frequency whatever
    // its gain; its handle stands at half the gain (held inside the display range, as the handle's travel is).
    if (stage.getType() != (int) FilterType::TiltShelf)
        return { x, curveY, x, curveY };
    const auto gainDb = range > 0.0f ? juce::jlimit (-range, range, (float) stage.getGainDb()) : 0.0f;
    return { x, curveY, x, levelToY (area, gainDb / 2.0f, range) };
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

    // Marker: at the band's frequency, from the curve to where the band's handle stands.
    const auto type = stage.getType();
    if (type < 0 || type > (int) FilterType::BandShelf)
        return;

    g.setColour (colour.withAlpha (1.0f));
    g.drawLine (getMarker(), 0.065f * fh);
}
} // namespace bdx
