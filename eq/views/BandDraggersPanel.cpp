#include "BandDraggersPanel.h"

#include <eq/engine/EqParameters.h>
#include <eq/engine/FilterDesign.h>
#include <eq/engine/SideChainBandIds.h>

#include <cmath>

namespace bdx
{
namespace
{
/** The share of a band's gain that the level of its handle shows: all of it for Peak and Band Shelf
    (none for a Band Shelf of 12 dB/oct or less, which is flat), half for the Low, High and Tilt Shelf;
    none for the passes and the notch, which have no gain. */
float gainShareOfHandle (int type, std::size_t order) noexcept
{
    switch ((FilterType) type)
    {
        case FilterType::Peak:
            return 1.0f;
        case FilterType::BandShelf:
            return order > 2 ? 1.0f : 0.0f;
        case FilterType::LowShelf:
        case FilterType::HighShelf:
        case FilterType::TiltShelf:
            return 0.5f;
        case FilterType::LowPass:
        case FilterType::HighPass:
        case FilterType::Notch:
        case FilterType::BandPass:
            break;
    }
    return 0.0f;
}

/** The handle's letter per routing: none for Stereo, then Left, Right, Mid, Side. */
constexpr char routingLabels[] = { ' ', 'L', 'R', 'M', 'S' };

/** Share of the 10 Hz .. 22 kHz axis above 20 kHz: the handle's travel ends at 20 kHz. */
constexpr float axisShareAbove20k = 0.012384057f;

juce::NormalisableRange<float> makeHandleFrequencyRange()
{
    const auto logSpan = std::log (2000.0f);
    return { 10.0f, 20000.0f,
             [logSpan] (float, float, float p) { return juce::jlimit (10.0f, 20000.0f, 10.0f * std::exp (logSpan * p)); },
             [logSpan] (float, float, float v) { return juce::jlimit (0.0f, 1.0f, std::log (v / 10.0f) / logSpan); },
             [] (float, float, float v) { return juce::jlimit (10.0f, 20000.0f, v); } };
}
} // namespace

BandDraggersPanel::BandDraggersPanel (std::uint64_t index, BandixController<float>& c, ViewStyle& s)
    : bandIndex (index),
      controller (c),
      stage (c.processor->bands[(size_t) index].staticStage),
      style (s),
      handle (s),
      frequencyRange (makeHandleFrequencyRange())
{
    handle.kind = Dragger::ring;
    handle.colour = getBandColour();

    auto& params = controller.processor->paramsTree;
    usedBit = watch.add (params, makeBandParamId (bandParamIds::used, (unsigned) bandIndex));
    poweredBit = watch.add (params, makeBandParamId (bandParamIds::powered, (unsigned) bandIndex));
    typeBit = watch.add (params, makeBandParamId (bandParamIds::type, (unsigned) bandIndex));
    routingBit = watch.add (params, makeBandParamId (bandParamIds::routing, (unsigned) bandIndex));
    // The settings besides type and gain that move the curve at the band's frequency, where the handle stands.
    freqBit = watch.add (params, makeBandParamId (bandParamIds::freq, (unsigned) bandIndex));
    curveBits = cmn::ParameterWatch::bitOf (freqBit);
    for (const auto* id : { bandParamIds::q, bandParamIds::slope })
        curveBits |= cmn::ParameterWatch::bitOf (watch.add (params, makeBandParamId (id, (unsigned) bandIndex)));
    // Frequency and gain place the knob, once a frame however often they change.
    gainBit = watch.add (params, makeBandParamId (bandParamIds::gain, (unsigned) bandIndex));
    // The selected band's handle shows by its button's toggle state, which the overlay sets: a change
    // of selection only repaints the handle.
    watch.add (controller.processor->otherStateTree, globalParamIds::selectedBandIdx);
    updateBit = watch.addMark();

    handle.sizeFactor.store (1.25f);
    addChildComponent (handle);

    handle.onClick = [this] {
        auto* selected = controller.processor->otherStateTree.getParameter (globalParamIds::selectedBandIdx);
        if (selected == nullptr || ! handle.button.getToggleState())
            return;

        const auto numChoices = selected->getNumSteps();
        if ((std::uint64_t) juce::roundToInt (selected->convertFrom0to1 (selected->getValue())) == bandIndex)
            return;

        selected->beginChangeGesture();
        selected->setValueNotifyingHost ((float) bandIndex / (float) (numChoices - 1));
        selected->endChangeGesture();
    };

    setInterceptsMouseClicks (false, true);

    // Already on the message thread: bind and show at once rather than one update later.
    watch.markAll();
    watch.dispatchNow();
}

BandDraggersPanel::~BandDraggersPanel()
{
    const juce::ScopedLock lock (bindingLock);
    binding.reset();
}

juce::Colour BandDraggersPanel::getBandColour() const
{
    return style.bandColours[(int) (bandIndex % (std::uint64_t) style.bandColours.size())];
}

void BandDraggersPanel::setRangeDb (float newRangeDb)
{
    rangeDb.exchange (newRangeDb);
    rebindRequested.exchange (true);
    watch.mark (updateBit);
}

void BandDraggersPanel::setRouting (int newRouting)
{
    routing.exchange (newRouting);
    watch.mark (updateBit);
    watch.dispatchNow();
}

void BandDraggersPanel::applyChanges (cmn::ParameterWatch::Changes changes)
{
    using Watch = cmn::ParameterWatch;
    if (Watch::contains (changes, typeBit))
        type.exchange (juce::roundToInt (watch.getValue (typeBit)));
    if (Watch::contains (changes, usedBit))
        used.exchange (watch.getValue (usedBit) != 0.0f);
    if (Watch::contains (changes, poweredBit))
        powered.exchange (watch.getValue (poweredBit) != 0.0f);
    if (Watch::contains (changes, routingBit))
        routing.exchange (juce::roundToInt (watch.getValue (routingBit)));
    if ((changes & curveBits) != 0)
        relayoutRequested.exchange (true);

    const auto currentType = type.load();
    const auto typeChanged = currentType != boundType;
    const auto rangeChanged = rangeDb.load() != boundRangeDb;
    const auto shareChanged = getGainShare (currentType) != boundShare; // a Band Shelf's slope decides it
    if (typeChanged || rebindRequested.exchange (false) || rangeChanged || shareChanged)
        bindHandle();

    // The knob's place from the latest frequency and gain (the attachments' own updates only store
    // them), set once: by the layout when there is one, which places the knob too.
    {
        const juce::ScopedLock lock (bindingLock);
        if (binding != nullptr)
        {
            binding->setXValue (watch.getValue (freqBit));
            binding->setYValue (watch.getValue (gainBit));
        }
        if (relayoutRequested.exchange (false) || typeChanged || rangeChanged || shareChanged)
            layoutHandle();
        else if (binding != nullptr)
            binding->placeKnob();
    }

    const auto isUsed = used.load();
    handle.setVisible (isUsed);
    handle.setInterceptsMouseClicks (false, isUsed);
    handle.button.setAlpha (powered.load() ? 1.0f : 0.25f);

    const auto r = routing.load();
    handle.label = r >= 0 && r < (int) std::size (routingLabels) ? routingLabels[r] : ' ';
    handle.button.repaint();
}

void BandDraggersPanel::bindHandle()
{
    const auto currentType = type.load();
    if (currentType < 0 || currentType > (int) FilterType::BandShelf)
        return;

    auto& params = controller.processor->paramsTree;
    auto* freq = params.getParameter (makeBandParamId (bandParamIds::freq, (unsigned) bandIndex));
    auto* gain = params.getParameter (makeBandParamId (bandParamIds::gain, (unsigned) bandIndex));
    if (freq == nullptr || gain == nullptr)
        return;

    const auto range = rangeDb.load();
    const juce::NormalisableRange<float> levelRange (-range, range, 0.01f, 1.0f);

    const juce::ScopedLock lock (bindingLock);

    // A rebind in the middle of a drag closes the old binding's gestures and opens the new one's, so
    // that the host and the undo history still see each gesture begun and ended once.
    const auto isDragging = handle.pressed && binding != nullptr;
    if (isDragging)
        binding->draggerDragEnded (handle);

    binding = createDraggerParameterAttach (*freq, frequencyRange, *gain, levelRange, handle, params.undoManager);
    binding->xEnabled.exchange (true);
    boundShare = getGainShare (currentType);
    binding->yEnabled.exchange (boundShare > 0.0f);

    if (isDragging)
        binding->draggerDragStarted (handle);

    binding->sendInitialUpdate();
    boundType = currentType;
    boundRangeDb = range;
}

float BandDraggersPanel::getGainShare (int bandType) const noexcept
{
    return gainShareOfHandle (bandType, stage.getOrder());
}

void BandDraggersPanel::layoutHandle()
{
    const auto fh = style.fontHeight.load();
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    handle.leftMargin = 0.0f;
    handle.rightMargin = 0.625f * fh;
    handle.topMargin = 0.625f * fh;
    handle.bottomMargin = 0.625f * fh;

    // With the right margin, x = 1 lands on the chart's 20 kHz line.
    const auto width = w - juce::jmin (w, axisShareAbove20k * w - 0.625f * fh);

    // The knob stands at c + s x gain, s the share of the gain it shows and c the rest: the travel in y
    // is s times the curve area's height (from fh to h - fh), centred on the level c. The knob stands on
    // the band's curve at the band's frequency, where the curve shows that share of the gain and c is the
    // rest (a pass band's level at its corner, say); without a share the travel has no height and gain
    // does not move the knob. A tilt shelf's curve passes 0 dB there whatever its gain: its knob stands
    // at half its gain above that, where the gain can be dragged.
    const auto currentType = boundType >= 0 ? boundType : type.load();
    const auto share = getGainShare (currentType);
    const auto range = rangeDb.load();
    const auto curveShare = currentType == (int) FilterType::TiltShelf ? 0.0f : share;
    const auto levelDb = stage.getMagnitudeDb ((float) stage.getFrequency()) - curveShare * (float) stage.getGainDb();
    const auto restDb = range > 0.0f ? juce::jlimit (-range, range, levelDb) : 0.0f;

    const auto areaHeight = juce::jmax (0.0f, h - 2.0f * fh);
    const auto centreY = fh + areaHeight / 2.0f - (range > 0.0f ? restDb / range : 0.0f) * areaHeight / 2.0f;
    const auto travel = share * areaHeight;
    const juce::Rectangle<float> bounds { 0.0f, centreY - travel / 2.0f - 0.625f * fh, width, travel + 1.25f * fh };

    // A handle of a new size lays its knob out as it is resized; one that stays the size it was (only moved,
    // or not at all) is laid out here, or its knob would keep the place of a frequency set in the same frame.
    const auto rounded = bounds.toNearestInt();
    const auto keepsItsSize = rounded.getWidth() == handle.getWidth() && rounded.getHeight() == handle.getHeight();
    handle.setBounds (rounded);
    if (keepsItsSize)
        handle.updateLayout();
}

void BandDraggersPanel::paint (juce::Graphics&)
{
    handle.colour = getBandColour();
}

void BandDraggersPanel::resized()
{
    layoutHandle();
}

void BandDraggersPanel::mouseDown (const juce::MouseEvent& e)
{
    handle.mouseDown (e);
}

void BandDraggersPanel::mouseDrag (const juce::MouseEvent& e)
{
    handle.mouseDrag (e);
}

void BandDraggersPanel::mouseUp (const juce::MouseEvent& e)
{
    handle.mouseUp (e);
}
} // namespace bdx
