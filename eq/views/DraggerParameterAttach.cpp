/*
 * Keeps a dragger and two parameters in step, in both directions. A parameter change arrives
 * through an attachment's callback, which stores a 0..1 position in the dragger; the knob itself
 * moves only when placeKnob reads that position. A drag takes the opposite path: the listener
 * callbacks open a gesture on both attachments, convert each position back to parameter units and
 * close the gestures at the end.
 */
#include "DraggerParameterAttach.h"

namespace bdx
{
DraggerParameterAttach::DraggerParameterAttach (juce::RangedAudioParameter& xParameter, juce::NormalisableRange<float> xr,
                                                juce::RangedAudioParameter& yParameter, juce::NormalisableRange<float> yr,
                                                Dragger& d, juce::UndoManager* undoManager)
    : dragger (&d),
      xAttachment (
          xParameter, [this] (float v) { setXValue (v); }, undoManager),
      yAttachment (
          yParameter, [this] (float v) { setYValue (v); }, undoManager),
      xRange (std::move (xr)),
      yRange (std::move (yr))
{
    // From here the dragger holds a plain pointer to this object, so the dragger must outlive it
    // for the destructor to unregister.
    dragger->addListener (this);
}

DraggerParameterAttach::~DraggerParameterAttach()
{
    // The listener list keeps any iteration in progress valid across the removal.
    dragger->removeListener (this);
}

void DraggerParameterAttach::sendInitialUpdate()
{
    xAttachment.sendInitialUpdate();
    yAttachment.sendInitialUpdate();
}

void DraggerParameterAttach::setXValue (float value)
{
    // Snapping first pulls an out-of-range value to the nearest legal one, so the knob stops at
    // the end of its track.
    dragger->x.store (juce::jlimit (0.0f, 1.0f, xRange.convertTo0to1 (xRange.snapToLegalValue (value))));
}

void DraggerParameterAttach::setYValue (float value)
{
    dragger->y.store (juce::jlimit (0.0f, 1.0f, yRange.convertTo0to1 (yRange.snapToLegalValue (value))));
}

void DraggerParameterAttach::placeKnob()
{
    const auto& track = dragger->track;
    auto& knob = dragger->button;
    const auto centreX = juce::roundToInt (track.getX() + dragger->x.load() * track.getWidth());
    // y grows upwards but pixels grow downwards, hence 1 - y. With a track at 10, 200 high, y =
    // 0.75 gives 10 + 0.25 * 200 = 60.
    const auto centreY = juce::roundToInt (track.getY() + (1.0f - dragger->y.load()) * track.getHeight());
    knob.setTopLeftPosition (centreX - knob.getWidth() / 2, centreY - knob.getHeight() / 2);
}

void DraggerParameterAttach::draggerMoved (Dragger& d)
{
    // A disabled axis leaves its parameter untouched even though the dragger's position has
    // changed.
    if (xEnabled.load())
        xAttachment.setValueAsPartOfGesture (xRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, d.x.load())));
    if (yEnabled.load())
        yAttachment.setValueAsPartOfGesture (yRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, d.y.load())));
}

void DraggerParameterAttach::draggerDragStarted (Dragger&)
{
    // Both gestures open whatever xEnabled and yEnabled say, so each begin has its matching end in
    // draggerDragEnded even if a flag changes during the drag.
    xAttachment.beginGesture();
    yAttachment.beginGesture();
}

void DraggerParameterAttach::draggerDragEnded (Dragger&)
{
    xAttachment.endGesture();
    yAttachment.endGesture();
}

std::unique_ptr<DraggerParameterAttach> createDraggerParameterAttach (juce::RangedAudioParameter& xParameter,
                                                                      juce::NormalisableRange<float> xRange,
                                                                      juce::RangedAudioParameter& yParameter,
                                                                      juce::NormalisableRange<float> yRange,
                                                                      Dragger& dragger, juce::UndoManager* undoManager)
{
    return std::make_unique<DraggerParameterAttach> (xParameter, std::move (xRange), yParameter, std::move (yRange),
                                                     dragger, undoManager);
}
} // namespace bdx
