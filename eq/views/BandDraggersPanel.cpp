#include "BandDraggersPanel.h"

#include <eq/engine/EqParameters.h>
#include <eq/engine/FilterDesign.h>
#include <eq/engine/SideChainBandIds.h>

#include <cmath>

namespace bdx
{
namespace
{
/** The pass and notch types have no gain of their own: their handles move only sideways. */
bool movesOnlySideways (int type) noexcept
{
    switch ((FilterType) type)
    {
        case FilterType::LowPass:
        case FilterType::HighPass:
        case FilterType::Notch:
        case FilterType::BandPass:
            return true;
        default:
            return false;
    }
}

bool isShelf (int type) noexcept
{
    return type == (int) FilterType::LowShelf || type == (int) FilterType::HighShelf || type == (int) FilterType::TiltShelf;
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

    const auto currentType = type.load();
    const auto typeChanged = currentType != boundType;
    if (typeChanged || rebindRequested.exchange (false) || rangeDb.load() != boundRangeDb)
        bindHandle();
    if (typeChanged)
        layoutHandle();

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
    binding->yEnabled.exchange (! movesOnlySideways (currentType));

    if (isDragging)
        binding->draggerDragStarted (handle);

    binding->sendInitialUpdate();
    boundType = currentType;
    boundRangeDb = range;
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

    juce::Rectangle<float> bounds;
    const auto currentType = boundType >= 0 ? boundType : type.load();
    if (movesOnlySideways (currentType))
    {
        // No vertical travel: the knob stays on the 0 dB line.
        bounds = { 0.0f, (h - 1.25f * fh) / 2.0f, width, 1.25f * fh };
    }
    else if (isShelf (currentType))
    {
        // Half the curve area's travel around the middle: the knob sits at half the shelf's gain,
        // where its curve passes the corner frequency.
        const auto n = h / 2.0f + 0.25f * fh;
        bounds = { 0.0f, (h - n) / 2.0f, width, n };
    }
    else
    {
        // Travel over the whole curve area: the knob sits at the band's gain.
        bounds = { 0.0f, 0.375f * fh, width, h - 0.75f * fh };
    }

    const auto rounded = bounds.toNearestInt();
    if (rounded == handle.getBounds())
        handle.updateLayout();
    else
        handle.setBounds (rounded);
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
