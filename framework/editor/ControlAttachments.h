#pragma once

#include "ParameterWatch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace cmn
{
/** Binds a parameter to a control as juce::ParameterAttachment does, and with the same calls, without
    burdening the thread that changes the parameter. JUCE's posts a message from whatever thread the
    change comes on, and a host automates from its audio thread: a lock, perhaps a larger queue and a
    write to a pipe there, once per message-loop turn for every automated parameter. Here a change made
    on the message thread reaches the control at once, as with JUCE's, and one made on any other thread
    only raises a ParameterWatch bit and reaches the control, with the latest value, at the next frame
    tick. [message thread] */
class ParameterAttachment
{
public:
    /** onValue gets the parameter's value in its own units. The parameter outlives the attachment. */
    ParameterAttachment (juce::RangedAudioParameter& parameter, std::function<void (float)> onValue,
                         juce::UndoManager* undoManager = nullptr);
    /** Ends a gesture still open (the editor closed during a drag): the host would otherwise keep the
        parameter touched, writing its automation, and the undo history would take every later edit into
        the drag's step. */
    ~ParameterAttachment();

    /** Calls onValue with the parameter's current value. */
    void sendInitialUpdate();

    /** Sets the parameter to a value in its own units, if that changes it: alone in its own gesture (and
        undo transaction), or inside the gesture begun with beginGesture. */
    void setValueAsCompleteGesture (float newValue);
    void beginGesture();
    void setValueAsPartOfGesture (float newValue);
    void endGesture();

private:
    juce::RangedAudioParameter& parameter;
    juce::UndoManager* undoManager;
    bool gestureOpen = false;
    std::function<void (float)> onValue;
    ParameterWatch watch; // last: it stops listening before the rest goes
    int bit = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterAttachment)
};

/** A slider bound to a parameter, as juce::SliderParameterAttachment binds it: the slider takes the
    parameter's range, text conversion and default (for a double click); a drag is one gesture. */
class SliderParameterAttachment : private juce::Slider::Listener
{
public:
    SliderParameterAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider, juce::UndoManager* undoManager = nullptr);
    ~SliderParameterAttachment() override;

    void sendInitialUpdate() { attachment.sendInitialUpdate(); }

private:
    void setValue (float newValue);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override { attachment.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override { attachment.endGesture(); }

    juce::Slider& slider;
    ParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderParameterAttachment)
};

/** A combo box bound to a parameter, as juce::ComboBoxParameterAttachment binds it: item i of n stands
    for the normalised value i / (n - 1); a choice is one gesture. The list takes no keyboard focus: keys
    meant for the host (the arrow keys move its playhead) must not step a parameter. */
class ComboBoxParameterAttachment : private juce::ComboBox::Listener
{
public:
    ComboBoxParameterAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& comboBox, juce::UndoManager* undoManager = nullptr);
    ~ComboBoxParameterAttachment() override;

    void sendInitialUpdate() { attachment.sendInitialUpdate(); }

private:
    void setValue (float newValue);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    juce::RangedAudioParameter& parameter;
    ParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxParameterAttachment)
};

/** A button's toggle state bound to a parameter, as juce::ButtonParameterAttachment binds it: on from a
    normalised 0.5 up; a click is one gesture. The button takes no keyboard focus, so that Return (a
    host's play key) after a click does not press it again. */
class ButtonParameterAttachment : private juce::Button::Listener
{
public:
    ButtonParameterAttachment (juce::RangedAudioParameter& parameter, juce::Button& button, juce::UndoManager* undoManager = nullptr);
    ~ButtonParameterAttachment() override;

    void sendInitialUpdate() { attachment.sendInitialUpdate(); }

private:
    void setValue (float newValue);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    ParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonParameterAttachment)
};

/** A control bound to a tree's parameter by id with the tree's undo manager, as the tree's own
    SliderAttachment, ComboBoxAttachment and ButtonAttachment bind it; an id that names no parameter
    binds nothing. */
template <typename Binding, typename Control>
class TreeAttachment
{
public:
    TreeAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, Control& control)
    {
        if (auto* parameter = tree.getParameter (parameterId))
            binding = std::make_unique<Binding> (*parameter, control, tree.undoManager);
        else
            jassertfalse; // no such parameter
    }

private:
    std::unique_ptr<Binding> binding;

    JUCE_DECLARE_NON_COPYABLE (TreeAttachment)
};

using SliderAttachment = TreeAttachment<SliderParameterAttachment, juce::Slider>;
using ComboBoxAttachment = TreeAttachment<ComboBoxParameterAttachment, juce::ComboBox>;
using ButtonAttachment = TreeAttachment<ButtonParameterAttachment, juce::Button>;
} // namespace cmn
