/*
 * Turns pointer actions into parameter changes, and parameter changes into the state of handles,
 * popup and mouse wheel. The watch delivers range, used, selected and highlighted changes to
 * applyChanges, which stores them and then updates the components. Hovering takes a round trip:
 * the timer writes the nearest band to the highlight parameter, and the popup is built when that
 * change arrives. Edits of the selected band's frequency, gain or Q come separately through
 * parameterChanged and carry the lassoed bands along.
 */
#include "OverlayPanel.h"

#include "BandPopup.h"
#include "ParameterAttachments.h"

#include <eq/engine/EqParameters.h>
#include <eq/engine/SideChainBandIds.h>

#include <cmath>

namespace bdx
{
namespace
{
/** The selected band's values that lassoed bands follow, in the order of the overlay's cache. */
const char* const followedIds[] = { bandParamIds::freq, bandParamIds::gain, bandParamIds::q };

/** Searches the component and its descendants, children in order, for a component named "menu"
    (a pop-up menu window) under the screen position. */
bool isOverMenu (juce::Component& component, juce::Point<float> screenPosition)
{
    // Only descendants are searched, so a menu in a desktop window of its own is not found here.
    for (auto* child : component.getChildren())
    {
        if (child->getName() == "menu" && child->isShowing() && child->getScreenBounds().toFloat().contains (screenPosition))
            return true;
        if (isOverMenu (*child, screenPosition))
            return true;
    }
    return false;
}
} // namespace

OverlayPanel::OverlayPanel (BandixController<float>& c, ViewStyle& s)
    : controller (c),
      style (s)
{
    auto& params = controller.processor->paramsTree;
    auto& otherState = controller.processor->otherStateTree;

    // The ids are built once, so parameterChanged can compare strings without making new ones on
    // whichever thread calls it.
    for (std::uint64_t band = 0; band < numBands; ++band)
    {
        for (size_t i = 0; i < std::size (followedIds); ++i)
            followedParamIds[(size_t) band][i] = makeBandParamId (followedIds[i], (unsigned) band);
    }

    for (std::uint64_t band = 0; band < numBands; ++band)
    {
        handleLayers[(size_t) band] = std::make_unique<BandDraggersPanel> (band, controller, style);
        handleLayers[(size_t) band]->getHandle().onStateChange = [this] { onHandleStateChanged(); };
        usedBits[(size_t) band] = watch.add (params, makeBandParamId (bandParamIds::used, (unsigned) band));
    }

    maximumDbBit = watch.add (otherState, globalParamIds::maximumDb);
    selectedBit = watch.add (otherState, globalParamIds::selectedBandIdx);
    highlightedBit = watch.add (otherState, globalParamIds::highlightedBandIdx);

    // Layers start hidden and are shown once their band's used value arrives. The lasso is added
    // last and so is in front of them at first.
    for (auto& layer : handleLayers)
        addChildComponent (*layer);
    addChildComponent (lasso);

    lassoSelection.addChangeListener (this);

    hoverTimer = std::make_unique<CheckMousePosTimer> (*this);
    hoverTimer->startTimer (hoverCheckIntervalMs);

    // Already on the message thread: show the handles and watch the selected band at once.
    watch.markAll();
    watch.dispatchNow();
}

OverlayPanel::~OverlayPanel()
{
    // The timer goes first because its check reads the handle layers and the popup.
    hoverTimer.reset();

    for (auto bit : usedBits)
        watch.remove (bit);
    for (auto bit : { maximumDbBit, selectedBit, highlightedBit })
        watch.remove (bit);
    // numBands is no valid band, so this call only removes the listeners of the band watched so
    // far.
    watchSelectedBand (numBands);

    lassoSelection.removeChangeListener (this);
    unbindWheel();
    deletePopup();
    for (auto& layer : handleLayers)
        layer.reset();
}

void OverlayPanel::parameterChanged (const juce::String& parameterID, float newValue)
{
    // -1 means that no band is watched, which is also the case while the listeners move to another
    // band.
    const auto watched = watchedBand.load();
    if (watched < 0 || watched >= (int) numBands)
        return;

    for (size_t index = 0; index < std::size (followedIds); ++index)
    {
        if (parameterID != followedParamIds[(size_t) watched][index])
            continue;

        // The cache is renewed even when nothing follows, so that the next edit is measured from
        // the true last value: with gain 2 cached, automation to 5 and then a drag to 6, the
        // lassoed bands move by 1, not by 4.
        const auto oldValue = cachedValues[index].exchange ((double) newValue);

        // Only the user's own edit of the selected band carries the lassoed bands along: a drag, a wheel
        // turn and a typed value all come inside a gesture on the message thread. Changes without one
        // (state and preset loads, undo, A/B, automation) already hold every band's value.
        if (gestureWatches[index].isOpen.load() && juce::MessageManager::existsAndIsCurrentThread())
            moveMarkedBands (followedIds[index], oldValue, (double) newValue);
        return;
    }
}

void OverlayPanel::applyChanges (cmn::ParameterWatch::Changes changes)
{
    using Watch = cmn::ParameterWatch;

    if (Watch::contains (changes, maximumDbBit))
    {
        // The parameter holds an index into the table of ranges; the limit keeps a stray value
        // inside the table.
        const auto index = juce::jlimit (0, (int) maximumDbValues.size() - 1, juce::roundToInt (watch.getValue (maximumDbBit)));
        const auto range = maximumDbValues[(size_t) index];
        for (auto& layer : handleLayers)
            layer->setRangeDb (range); // the layer rebinds its handle at its next tick
        rangeDb.store (range);
    }

    auto usedChanged = false;
    for (size_t band = 0; band < numBands; ++band)
    {
        if (Watch::contains (changes, usedBits[band]))
        {
            used[band].store (watch.getValue (usedBits[band]) != 0.0f);
            usedChanged = true;
        }
    }

    // The highlight is stored here but acted on at the end, once the used flags are current and
    // the selected layer has been brought forward. Comparing with the previous value avoids
    // rebuilding the popup for an unchanged band.
    auto highlightChanged = false;
    if (Watch::contains (changes, highlightedBit))
    {
        const auto band = juce::roundToInt (watch.getValue (highlightedBit));
        highlightChanged = highlightedBand.exchange (band) != band;
    }

    if (usedChanged)
    {
        for (std::uint64_t band = 0; band < numBands; ++band)
            handleLayers[(size_t) band]->setVisible (used[band].load());
        // A popup must not outlive the use of its band.
        if (popup != nullptr && ! used[(size_t) popup->getBand()].load())
            deletePopup();
        resized();
    }

    if (Watch::contains (changes, selectedBit))
    {
        // A negative index is raised to 0 before the cast, since -1 would turn into a huge
        // unsigned number. An index of numBands or more selects nothing: listeners go, all toggles
        // are off and the wheel is unbound.
        const auto selected = (std::uint64_t) juce::jmax (0, juce::roundToInt (watch.getValue (selectedBit)));
        // Stored before the buttons are toggled, because the handles' callback reads the selected
        // band.
        selectedBand.store (selected);
        watchSelectedBand (selected);
        for (std::uint64_t band = 0; band < numBands; ++band)
            handleLayers[(size_t) band]->getHandle().button.setToggleState (band == selected, juce::sendNotification);
        bindWheelToSelectedBand();
        if (selected < numBands)
        {
            // The selected handle must be reachable where handles overlap; the popup is then
            // raised again so that it stays above that layer.
            handleLayers[(size_t) selected]->toFront (false);
            if (popup != nullptr)
                popup->toFront (false);
        }
    }

    if (highlightChanged)
    {
        const auto band = highlightedBand.load();
        // A popup that already belongs to the highlighted band is kept. Otherwise the old one
        // goes, and a new one is built only for a valid band in use, so -1 just closes it.
        if (popup == nullptr || (int) popup->getBand() != band)
        {
            deletePopup();
            if (band >= 0 && band < (int) numBands && used[(size_t) band].load())
            {
                popup = std::make_unique<BandPopup> (*this, (std::uint64_t) band);
                addAndMakeVisible (*popup);
                popup->reposition (popup->getHandle().button);
            }
        }
        repaint();
    }
}

void OverlayPanel::deletePopup()
{
    if (popup == nullptr)
        return;
    popup->setVisible (false);
    removeChildComponent (popup.get());
    popup.reset();
}

// Moves the parameter and gesture listeners from the old band to the given one; numBands or more
// only detaches.
void OverlayPanel::watchSelectedBand (std::uint64_t band)
{
    auto& params = controller.processor->paramsTree;

    // Taking the index out first makes a parameterChanged call that arrives meanwhile on another
    // thread return early.
    if (const auto watched = watchedBand.exchange (-1); watched >= 0)
    {
        for (size_t i = 0; i < std::size (followedIds); ++i)
        {
            params.removeParameterListener (followedParamIds[(size_t) watched][i], this);
            auto& gestureWatch = gestureWatches[i];
            if (gestureWatch.parameter != nullptr)
                gestureWatch.parameter->removeListener (&gestureWatch);
            gestureWatch.parameter = nullptr;
            // Once detached, the watch would miss the end of an open gesture, and the flag would
            // then wrongly count for the next band.
            gestureWatch.isOpen.store (false);
        }
    }

    if (band >= numBands)
        return;

    watchedBand.store ((int) band);
    for (size_t i = 0; i < std::size (followedIds); ++i)
    {
        const auto& id = followedParamIds[(size_t) band][i];
        params.addParameterListener (id, this);
        if (auto* parameter = params.getParameter (id))
        {
            gestureWatches[i].parameter = parameter;
            parameter->addListener (&gestureWatches[i]);
        }
        // The cache needs the new band's present values, or its first edit would be measured
        // against those of the band before.
        if (auto* value = params.getRawParameterValue (id))
            cachedValues[i].store ((double) value->load());
    }
}

// Applies the selected band's change to the other lassoed bands. It does nothing unless the
// selected band is itself marked. The writes do not come back here, because only the selected
// band's parameters are listened to.
void OverlayPanel::moveMarkedBands (const juce::String& name, double oldValue, double newValue)
{
    const auto selected = selectedBand.load();
    if (selected >= numBands || ! marked[(size_t) selected].load() || lassoSelection.getNumSelected() == 0 || oldValue == newValue)
        return;

    auto& params = controller.processor->paramsTree;
    const auto range = (double) rangeDb.load();
    // This is a copy, so the loop is unaffected if a notification changes the selection.
    const auto items = lassoSelection.getItemArray();
    for (const auto band : items)
    {
        if (band == selected || band >= numBands)
            continue;

        auto* parameter = params.getParameter (makeBandParamId (name, (unsigned) band));
        if (parameter == nullptr)
            continue;

        const auto current = (double) parameter->convertFrom0to1 (parameter->getValue());
        double target = current;
        // Gain moves by the difference: a change from 3 to 5 dB takes a band at -4 to -2. The
        // display range is the limit, so bands that reach it lose their distance to the others.
        if (name == bandParamIds::gain)
            target = juce::jlimit (-range, range, current + (newValue - oldValue));
        else if (oldValue > 0.0)
        {
            // Frequency and Q keep their ratios: the bands keep their spacing on the logarithmic axis.
            const auto& limits = name == bandParamIds::freq ? bandFrequencyRange : bandQRange;
            // A change from 1000 to 2000 Hz takes a band at 300 to 600 Hz. An old value of 0 has
            // no ratio, so the test above leaves such a band where it is.
            target = juce::jlimit ((double) limits.start, (double) limits.end, current * newValue / oldValue);
        }

        const auto& own = parameter->getNormalisableRange();
        // Each followed band gets a gesture of its own, so the host sees the write as a complete
        // edit.
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (own.convertTo0to1 (own.snapToLegalValue ((float) target)));
        parameter->endChangeGesture();
    }
}

void OverlayPanel::setPaused (bool shouldPause)
{
    if (shouldPause)
        hoverTimer->stopTimer();
    else if (! hoverTimer->isTimerRunning())
        hoverTimer->startTimer (hoverCheckIntervalMs);
}

void OverlayPanel::checkMousePosition()
{
    // While any button is down the highlight stays as it is, so a drag passing near other knobs
    // does not swap the popup.
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.getCurrentModifiers().isAnyMouseButtonDown())
            return;

    const auto screenPosition = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    int result = -1;
    if (isShowing() && getScreenBounds().toFloat().contains (screenPosition))
    {
        const auto position = getLocalPoint (nullptr, screenPosition);
        // Over the popup or its menu the current highlight is kept, even when another knob is
        // nearer.
        if (popup != nullptr && (popup->getBounds().toFloat().contains (position) || isOverMenu (*this, screenPosition)))
            return;

        // With a modal component open no knob is searched for, and the result stays -1.
        if (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0)
        {
            // The limit starts at a tenth of the width and shrinks to each closer knob: at width
            // 800 it is 80, a knob at 60 lowers it to 60, and one at 30 then wins. At equal
            // distances the lower band is kept.
            auto limit = 0.1f * (float) getWidth();
            for (std::uint64_t band = 0; band < numBands; ++band)
            {
                if (! handleLayers[(size_t) band]->isVisible())
                    continue;
                const auto distance = getKnobCentre (band).getDistanceFrom (position);
                if (distance < limit)
                {
                    result = (int) band;
                    limit = distance;
                }
            }
        }
    }

    setHighlightedBand (result);
}

void OverlayPanel::setHighlightedBand (int band)
{
    // The comparison is with the last value written from here, not with the parameter, so a
    // resting pointer writes nothing at each tick and leaves a highlight set elsewhere alone.
    if (band == lastHoverWritten)
        return;
    lastHoverWritten = band;

    auto* parameter = controller.processor->otherStateTree.getParameter (globalParamIds::highlightedBandIdx);
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    parameter->beginChangeGesture();
    // A range without width would mean a division by zero in the conversion, so 0 is sent instead.
    parameter->setValueNotifyingHost (range.end > range.start ? range.convertTo0to1 ((float) band) : 0.0f);
    parameter->endChangeGesture();
}

void OverlayPanel::unbindWheel()
{
    const juce::ScopedLock lock (wheelLock);
    wheelBinding.reset();
}

void OverlayPanel::bindWheelToSelectedBand()
{
    const juce::ScopedLock lock (wheelLock);
    // The old attachment goes before the new one is made, so the slider is never tied to two
    // parameters.
    wheelBinding.reset();

    const auto band = selectedBand.load();
    if (band >= numBands)
        return;

    // The option flags: type, gain, Q, slope.
    const auto& options = controller.bandSettings[(size_t) band].extraFlags;
    // Q wins when both flags are set; with neither, the wheel stays unbound and does nothing.
    const char* id = options[2] ? bandParamIds::q : options[3] ? bandParamIds::slope
                                                               : nullptr;
    if (id != nullptr)
        wheelBinding = createSliderAttachment (controller.processor->paramsTree, makeBandParamId (id, (unsigned) band).toStdString(), wheelSlider);
}

void OverlayPanel::onHandleStateChanged()
{
    const auto band = selectedBand.load();
    // After a click on the background the buttons are off, and this test then keeps the wheel
    // unbound.
    if (band < numBands && handleLayers[(size_t) band]->getHandle().button.getToggleState())
        bindWheelToSelectedBand();
}

juce::Point<float> OverlayPanel::getKnobCentre (std::uint64_t band) const
{
    auto& button = handleLayers[(size_t) band]->getHandle().button;
    // The button sits inside its layer, so its centre has to be converted to this panel's
    // coordinates.
    return getLocalPoint (&button, button.getLocalBounds().toFloat().getCentre());
}

void OverlayPanel::mouseDown (const juce::MouseEvent& e)
{
    // Switching the buttons off can call onHandleStateChanged, which may bind the wheel again
    // while the selected button is still on; the wheel is therefore unbound only after this loop.
    // The selected band parameter itself is not changed.
    for (auto& layer : handleLayers)
        layer->getHandle().button.setToggleState (false, juce::sendNotification);
    unbindWheel();
    lassoSelection.deselectAll();

    const auto colour = style.getColourScheme().getTextColour();
    // The text colour's own alpha is scaled: at 255 the fill gets 64 and the outline 96.
    const auto scaledAlpha = [colour] (float factor) { return (juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() * factor)); };
    lasso.setColour (juce::LassoComponent<unsigned long long>::lassoFillColourId, colour.withAlpha (scaledAlpha (0.25f)));
    lasso.setColour (juce::LassoComponent<unsigned long long>::lassoOutlineColourId, colour.withAlpha (scaledAlpha (0.375f)));
    lasso.setVisible (true);
    lasso.beginLasso (e, this);
}

void OverlayPanel::mouseDrag (const juce::MouseEvent& e)
{
    lasso.dragLasso (e);
}

void OverlayPanel::mouseUp (const juce::MouseEvent&)
{
    lasso.endLasso();
}

void OverlayPanel::findLassoItemsInArea (juce::Array<unsigned long long>& items, const juce::Rectangle<int>& area)
{
    // A band is caught when its knob's centre lies in the area, not when the area merely touches
    // the handle; hidden bands are left out.
    for (std::uint64_t band = 0; band < numBands; ++band)
        if (handleLayers[(size_t) band]->isVisible() && area.contains (getKnobCentre (band).roundToInt()))
            items.add (band);
}

void OverlayPanel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &lassoSelection)
        return;

    for (std::uint64_t band = 0; band < numBands; ++band)
    {
        const auto isInLasso = lassoSelection.isSelected (band);
        // Hidden bands are recorded too, but a layer is repainted only if it is visible and its
        // mark differs.
        marked[(size_t) band].store (isInLasso);
        auto& layer = *handleLayers[(size_t) band];
        if (layer.isVisible() && layer.getHandle().marked != isInLasso)
        {
            layer.getHandle().marked = isInLasso;
            layer.repaint();
        }
    }
}

void OverlayPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto& params = controller.processor->paramsTree;
    int freeBand = -1;
    // Takes the lowest unused band, read from the parameters themselves; when all are in use the
    // double-click does nothing.
    for (int band = 0; band < (int) numBands && freeBand < 0; ++band)
        if (auto* value = params.getRawParameterValue (makeBandParamId (bandParamIds::used, (unsigned) band)))
            if (value->load() == 0.0f)
                freeBand = band;
    if (freeBand < 0)
        return;

    const auto area = getCurveArea (getLocalBounds().toFloat());
    // Both position formulas below divide by the area's size.
    if (area.isEmpty())
        return;

    const auto range = rangeDb.load();
    // The horizontal axis is logarithmic from 10 Hz: the left edge gives 10, the middle about 469
    // and the right edge 22000 before the limit.
    BandSettings settings;
    settings.used = true;
    settings.powered = true;
    settings.type = BandSettings::automaticType;
    // The chart reaches 22 kHz, the band 20 kHz.
    settings.freq = juce::jlimit (bandFrequencyRange.start, bandFrequencyRange.end,
                                  10.0f * std::exp (std::log (2200.0f) * (e.position.x - area.getX()) / area.getWidth()));
    // The middle of the area is 0 dB and the top edge is plus the range: with a range of 30, a
    // click a quarter of the way down gives 15 dB.
    settings.gain = (area.getY() + area.getHeight() / 2.0f - e.position.y) / area.getHeight() * 2.0f * range;
    settings.q = 0.707f;
    settings.slope = 12.0f;
    settings.routing = 0;
    settings.minGain = -range;
    settings.maxGain = range;
    settings.extraFlags = { true, true, true, true };
    controller.setBand (freeBand, settings, true);
}

void OverlayPanel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The same lock guards binding and unbinding, so the attachment cannot be replaced by another
    // thread during the turn.
    const juce::ScopedLock lock (wheelLock);
    if (wheelBinding != nullptr)
        wheelSlider.mouseWheelMove (e, wheel);
}

void OverlayPanel::resized()
{
    wheelSlider.setBounds (getLocalBounds());
    for (auto& layer : handleLayers)
        layer->setBounds (getLocalBounds());
}
} // namespace bdx
