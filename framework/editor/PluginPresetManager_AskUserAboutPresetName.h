#pragma once

#include <framework/processor/PluginPresetManager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace cmn
{
/** "Save Preset As": asks for the new preset's name; a name with slashes puts it into folders below
    "User". Ok saves once the dialog has closed and then tells the callback whether the save succeeded. */
class PluginPresetManager::AskUserAboutPresetName : public juce::Component
{
public:
    AskUserAboutPresetName (PluginPresetManager& manager, const juce::String& proposedName,
                            std::unique_ptr<juce::ModalComponentManager::Callback> callback);
    ~AskUserAboutPresetName() override;

    juce::Label& getPrompt() noexcept { return prompt; }
    juce::TextEditor& getNameField() noexcept { return nameField; }
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void ok();

    /** Run after the save with 1 when it succeeded and 0 when it failed; deleted unrun when the dialog is
        closed any other way. */
    std::unique_ptr<juce::ModalComponentManager::Callback> callback;
    juce::WeakReference<PluginPresetManager> manager;
    juce::String proposedName;
    juce::Label prompt;
    juce::TextEditor nameField;
    juce::TextButton okButton { "Ok" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AskUserAboutPresetName)
};
} // namespace cmn
