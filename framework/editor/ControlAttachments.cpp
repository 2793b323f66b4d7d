/*
 * Carries values both ways between a parameter and a slider, combo box or button. Towards the
 * control, the watch in ParameterAttachment calls the binding's setValue, which writes to the
 * control with ignoreCallbacks set, so that the control's own notification does not come back as
 * an edit. Towards the parameter, the control's listener callback hands its value to the
 * attachment, which normalises it and notifies the host only if it differs. Each binding brings
 * its control up to date before it starts listening.
 */
#include "ControlAttachments.h"

namespace cmn
{
ParameterAttachment::ParameterAttachment (juce::RangedAudioParameter& p, std::function<void (float)> callback,
                                          juce::UndoManager* um)
    : parameter (p),
      undoManager (um),
      onValue (std::move (callback)),
      watch ([this] (ParameterWatch::Changes) {
          if (onValue != nullptr)
              onValue (watch.getValue (bit));
      },
             ParameterWatch::OnMessageThread::atOnce)
{
    // The watch's callback captures this and reads bit when it runs, so it finds the index stored
    // here and not the initial -1.
    bit = watch.add (parameter);
}

ParameterAttachment::~ParameterAttachment()
{
    if (gestureOpen)
        endGesture();
}

void ParameterAttachment::sendInitialUpdate()
{
    // Reads the parameter directly instead of going through the watch, so the control gets a value
    // even when nothing has changed.
    if (onValue != nullptr)
        onValue (parameter.convertFrom0to1 (parameter.getValue()));
}

void ParameterAttachment::setValueAsCompleteGesture (float newValue)
{
    const auto normalised = parameter.convertTo0to1 (newValue);
    // Leaving before the gesture begins means that an unchanged value gives the host no empty
    // gesture and starts no undo transaction.
    if (parameter.getValue() == normalised)
        return;
    beginGesture();
    parameter.setValueNotifyingHost (normalised);
    endGesture();
}

void ParameterAttachment::beginGesture()
{
    // One transaction for each gesture makes all the steps of a drag a single undo step.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    gestureOpen = true;
    parameter.beginChangeGesture();
}

void ParameterAttachment::setValueAsPartOfGesture (float newValue)
{
    // Opens no gesture of its own: the caller brackets a run of these calls with beginGesture and
    // endGesture.
    const auto normalised = parameter.convertTo0to1 (newValue);
    if (parameter.getValue() != normalised)
        parameter.setValueNotifyingHost (normalised);
}

void ParameterAttachment::endGesture()
{
    gestureOpen = false;
    parameter.endChangeGesture();
}

SliderParameterAttachment::SliderParameterAttachment (juce::RangedAudioParameter& parameter, juce::Slider& s, juce::UndoManager* um)
    : slider (s),
      attachment (
          parameter, [this] (float v) { setValue (v); }, um)
{
    // Both text functions refer to the parameter and stay in the slider after this attachment is
    // gone, so the parameter must outlive the slider's use of them.
    slider.valueFromTextFunction = [&parameter] (const juce::String& text) {
        return (double) parameter.convertFrom0to1 (parameter.getValueForText (text));
    };
    slider.textFromValueFunction = [&parameter] (double value) {
        return parameter.getText (parameter.convertTo0to1 ((float) value), 0);
    };
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    // The parameter's own mapping, in the slider's double precision; the slider may narrow its range
    // later, so each function takes the current ends.
    const auto range = parameter.getNormalisableRange();
    // Copies the parameter's range with other ends and keeps its skew, interval and any custom
    // mapping. If a linear range of 0 to 10 is narrowed to 2 to 6, a normalised 0.5 gives 4.
    const auto withEnds = [range] (double start, double end) {
        auto r = range;
        r.start = (float) start;
        r.end = (float) end;
        return r;
    };
    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [withEnds] (double start, double end, double normalised) { return (double) withEnds (start, end).convertFrom0to1 ((float) normalised); },
        [withEnds] (double start, double end, double value) { return (double) withEnds (start, end).convertTo0to1 ((float) value); },
        [withEnds] (double start, double end, double value) { return (double) withEnds (start, end).snapToLegalValue ((float) value); }
    };
    // The constructor that takes functions leaves these at their defaults. The functions take
    // precedence in conversions, so the skew is not applied twice.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    sendInitialUpdate();
    // setValue stays silent when the slider already holds the value, so the slider's own handler
    // is run once here in any case.
    slider.valueChanged();
    slider.addListener (this);
}

SliderParameterAttachment::~SliderParameterAttachment()
{
    slider.removeListener (this);
}

void SliderParameterAttachment::setValue (float newValue)
{
    const juce::ScopedValueSetter<bool> quiet (ignoreCallbacks, true);
    // The notification has to be synchronous: a later one would arrive after quiet has reset
    // ignoreCallbacks and would be taken for a user's edit.
    slider.setValue (newValue, juce::sendNotificationSync);
}

void SliderParameterAttachment::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks)
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
}

ComboBoxParameterAttachment::ComboBoxParameterAttachment (juce::RangedAudioParameter& p, juce::ComboBox& c, juce::UndoManager* um)
    : comboBox (c),
      parameter (p),
      attachment (
          p, [this] (float v) { setValue (v); }, um)
{
    comboBox.setWantsKeyboardFocus (false);
    // The items must already be in the box, since setValue scales the parameter's value by their
    // number.
    sendInitialUpdate();
    comboBox.addListener (this);
}

ComboBoxParameterAttachment::~ComboBoxParameterAttachment()
{
    comboBox.removeListener (this);
}

void ComboBoxParameterAttachment::setValue (float newValue)
{
    // With five items, a normalised 0.5 gives 0.5 * 4 = index 2; comboBoxChanged turns index 2
    // back into 2 / 4 = 0.5.
    const auto index = juce::roundToInt (parameter.convertTo0to1 (newValue) * (float) (comboBox.getNumItems() - 1));
    if (index == comboBox.getSelectedItemIndex())
        return;
    const juce::ScopedValueSetter<bool> quiet (ignoreCallbacks, true);
    comboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void ComboBoxParameterAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;
    const auto numItems = comboBox.getNumItems();
    // A single item would divide by zero, so it stands for 0.
    const auto normalised = numItems > 1 ? (float) comboBox.getSelectedItemIndex() / (float) (numItems - 1) : 0.0f;
    attachment.setValueAsCompleteGesture (parameter.convertFrom0to1 (normalised));
}

ButtonParameterAttachment::ButtonParameterAttachment (juce::RangedAudioParameter& parameter, juce::Button& b, juce::UndoManager* um)
    : button (b),
      attachment (
          parameter, [this] (float v) { setValue (v); }, um)
{
    button.setWantsKeyboardFocus (false);
    sendInitialUpdate();
    button.addListener (this);
}

ButtonParameterAttachment::~ButtonParameterAttachment()
{
    button.removeListener (this);
}

void ButtonParameterAttachment::setValue (float newValue)
{
    const juce::ScopedValueSetter<bool> quiet (ignoreCallbacks, true);
    // newValue is in the parameter's own units, so 0.5 is the midpoint of a parameter that runs
    // from 0 to 1.
    button.setToggleState (newValue >= 0.5f, juce::sendNotificationSync);
}

void ButtonParameterAttachment::buttonClicked (juce::Button*)
{
    // setToggleState with a notification arrives here just as a click does; ignoreCallbacks tells
    // the two apart.
    if (! ignoreCallbacks)
        attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
} // namespace cmn
