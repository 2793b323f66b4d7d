/*
 * Asks for a preset name in a dialog and starts the save. The constructor fills the field with the
 * proposed name; ok() takes the typed text and the callback out of the component, asks the dialog
 * to close and posts the save as a message. The callback then receives the result, so a caller can
 * chain a further step to a successful save. Cancel closes the dialog without saving.
 */
#include "PluginPresetManager_AskUserAboutPresetName.h"

#include "FullClientDialog.h"
#include "PluginLookAndFeel.h"

namespace cmn
{
PluginPresetManager::AskUserAboutPresetName::AskUserAboutPresetName (PluginPresetManager& presetManager, const juce::String& name,
                                                                     std::unique_ptr<juce::ModalComponentManager::Callback> afterSave)
    : callback (std::move (afterSave)),
      manager (&presetManager),
      proposedName (name)
{
    auto& lf = *PluginLookAndFeel::getInstance();

    prompt.setText ("Enter name of the preset:", juce::dontSendNotification);
    prompt.setFont (lf.mainFont);
    prompt.setColour (juce::Label::textColourId, lf.textColour);
    prompt.setJustificationType (juce::Justification::bottomLeft);
    addAndMakeVisible (prompt);

    nameField.setFont (lf.mainFont);
    nameField.setColour (juce::TextEditor::backgroundColourId, lf.panelColour);
    nameField.setColour (juce::TextEditor::textColourId, lf.textColour);
    nameField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    nameField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    nameField.setJustification (juce::Justification::centredLeft);
    nameField.setText (proposedName, false);
    // The field keeps Escape and Return for itself (Return does nothing here); Escape is the dialog's.
    nameField.onEscapeKey = [this] {
        if (auto* dialog = FullClientDialog::findEnclosingDialog (this))
            dialog->inputAttemptWhenModal();
    };
    addAndMakeVisible (nameField);

    okButton.onClick = [this] { ok(); };
    cancelButton.onClick = [this] { FullClientDialog::closeAsync (FullClientDialog::findEnclosingDialog (this)); };
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    setSize (400, 180);
}

PluginPresetManager::AskUserAboutPresetName::~AskUserAboutPresetName() = default;

void PluginPresetManager::AskUserAboutPresetName::ok()
{
    const auto typedName = nameField.getText();
    // The lambda must be copyable to be passed as a std::function, which a captured unique_ptr
    // would prevent, so ownership moves into a shared_ptr. The callback is deleted with the last
    // copy of the lambda, also when the manager is gone and it was never run.
    std::shared_ptr<juce::ModalComponentManager::Callback> afterSave (callback.release());
    FullClientDialog::closeAsync (FullClientDialog::findEnclosingDialog (this));

    // Saving waits until the dialog has gone: it may ask about replacing a file in a window of its own.
    juce::MessageManager::callAsync ([presetManager = manager, typedName, afterSave] {
        if (presetManager == nullptr)
            return;
        const bool saved = presetManager->saveNewPreset (typedName);
        // Only a preset actually written may lead on (a switch after "Preset has changes" would otherwise
        // drop the edits that failed to save).
        if (afterSave != nullptr)
            afterSave->modalStateFinished (saved ? 1 : 0);
    });
}

void PluginPresetManager::AskUserAboutPresetName::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->backgroundColour);
}

void PluginPresetManager::AskUserAboutPresetName::resized()
{
    const int w = juce::jmax (0, getWidth() - 20);
    const int h = juce::jmax (0, getHeight() - 20);
    // Tenths of the inner width: 2 free, Ok 3, 1 free, Cancel 3. At 400 wide w is 380 and c is 38,
    // so Ok spans x 86 to 200 and Cancel 238 to 352.
    const int c = w / 10;

    juce::Rectangle<int> inner (10, 10, w, h);
    auto row = inner.removeFromBottom (juce::jmin (h, 24));
    row.removeFromLeft (juce::jmin (row.getWidth(), 2 * c));
    okButton.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), 3 * c)));
    row.removeFromLeft (juce::jmin (row.getWidth(), c));
    cancelButton.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), 3 * c)));

    const int f = juce::roundToInt (PluginLookAndFeel::getInstance()->mainFont.getHeight() * 1.7f);
    // Negative when prompt and field don't fit; jlimit then makes the space 0 and the jmin calls
    // below cut the rows to what is left. With f at 27 and 136 pixels above the buttons, gap is
    // (136 - 54) / 4 = 20.
    const int gap = (inner.getHeight() - 2 * f) / 4;
    inner.removeFromTop (juce::jlimit (0, inner.getHeight(), gap));
    prompt.setBounds (inner.removeFromTop (juce::jmin (inner.getHeight(), f)));
    inner.removeFromTop (juce::jmin (inner.getHeight(), f / 2));
    nameField.setBounds (inner.removeFromTop (juce::jmin (inner.getHeight(), f)));
}
} // namespace cmn
