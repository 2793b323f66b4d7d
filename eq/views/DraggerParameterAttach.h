#pragma once

#include "Dragger.h"

#include <framework/editor/ControlAttachments.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

namespace bdx
{
/** Binds a dragger's two axes to two parameters: a drag sets them inside one change gesture, and a
    parameter change moves the knob. The x axis maps through xRange, the y axis through yRange (higher
    values higher up). [message thread] */
class DraggerParameterAttach : public Dragger::Listener
{
public:
    DraggerParameterAttach (juce::RangedAudioParameter& xParameter, juce::NormalisableRange<float> xRange,
                            juce::RangedAudioParameter& yParameter, juce::NormalisableRange<float> yRange,
                            Dragger& dragger, juce::UndoManager* undoManager);
    ~DraggerParameterAttach() override;

    /** Places the knob from both parameters' current values. */
    void sendInitialUpdate();

    /** Takes a frequency (x) or level (y) in the parameters' units as the dragger's position. The knob
        goes there at placeKnob: moving a component on a showing window asks the window system twice
        (is it minimised, where is the pointer), so a view that automation moves does it once a frame,
        not once per change. */
    void setXValue (float value);
    void setYValue (float value);

    /** Moves the knob to the dragger's position, its centre at track.x + x * track.width and
        track.y + (1 - y) * track.height (rounded), keeping its size. */
    void placeKnob();

    void draggerMoved (Dragger&) override;
    void draggerDragStarted (Dragger&) override;
    void draggerDragEnded (Dragger&) override;
    void draggerHoverStarted (Dragger&) override {}
    void draggerHoverEnded (Dragger&) override {}

    std::atomic<bool> xEnabled { true };
    std::atomic<bool> yEnabled { true };

private:
    Dragger* dragger;
    cmn::ParameterAttachment xAttachment;
    cmn::ParameterAttachment yAttachment;
    juce::NormalisableRange<float> xRange;
    juce::NormalisableRange<float> yRange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggerParameterAttach)
};

/** A binding of dragger to the two parameters, already listening to the dragger. */
std::unique_ptr<DraggerParameterAttach> createDraggerParameterAttach (juce::RangedAudioParameter& xParameter,
                                                                      juce::NormalisableRange<float> xRange,
                                                                      juce::RangedAudioParameter& yParameter,
                                                                      juce::NormalisableRange<float> yRange,
                                                                      Dragger& dragger, juce::UndoManager* undoManager);
} // namespace bdx
