/*
 * Asks before a preset is deleted and acts on the answer: the uid given at construction supplies
 * the name for the question, and Ok passes the same uid to the preset manager in a message posted
 * after the dialog is asked to close.
 */
#include "PluginPresetManager_AskUserAboutDelete.h"

#include "FullClientDialog.h"
#include "PluginPresetManager_AskUserAboutSaveChanges.h"

namespace cmn
{
PluginPresetManager::AskUserAboutDelete::AskUserAboutDelete (PluginPresetManager& presetManager, const juce::String& presetUid)
    : manager (&presetManager),
      uid (presetUid)
{
    PresetInfo info;
    // When the uid isn't found, presetName stays empty and the question shows an empty pair of
    // quotes.
    if (presetManager.findPresetByUid (uid, info))
        presetName = info.presetName;

    okButton.onClick = [this] { ok(); };
    cancelButton.onClick = [this] { FullClientDialog::closeAsync (FullClientDialog::findEnclosingDialog (this)); };
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);

    setSize (500, 180);
}

PluginPresetManager::AskUserAboutDelete::~AskUserAboutDelete() = default;

juce::String PluginPresetManager::AskUserAboutDelete::getQuestion() const
{
    return juce::String ("Do you want to delete preset 'PRS'?").replace ("PRS", presetName);
}

void PluginPresetManager::AskUserAboutDelete::ok()
{
    FullClientDialog::closeAsync (FullClientDialog::findEnclosingDialog (this));
    // The lambda holds copies of the weak reference and the uid, not this, because the dialog may
    // be gone when it runs.
    juce::MessageManager::callAsync ([presetManager = manager, presetUid = uid] {
        if (presetManager != nullptr)
            presetManager->deletePresetByUid (presetUid);
    });
}

void PluginPresetManager::AskUserAboutDelete::paint (juce::Graphics& g)
{
    AskUserAboutSaveChanges::paintQuestion (g, getLocalBounds(), getQuestion(), 2, 1.0f);
}

void PluginPresetManager::AskUserAboutDelete::resized()
{
    AskUserAboutSaveChanges::layOutButtons (getLocalBounds(), 11, { &okButton, &cancelButton });
}
} // namespace cmn
