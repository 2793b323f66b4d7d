#pragma once

#include <framework/processor/PluginPresetManager.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** "Delete Preset": asks whether the named preset's file may be deleted; Ok deletes it once the dialog has
    closed, and only while the preset manager still exists. */
class PluginPresetManager::AskUserAboutDelete : public juce::Component
{
public:
    AskUserAboutDelete (PluginPresetManager& manager, const juce::String& uid);
    ~AskUserAboutDelete() override;

    juce::String getQuestion() const;
    juce::TextButton& getOkButton() noexcept { return okButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void ok();

    juce::WeakReference<PluginPresetManager> manager;
    const juce::String uid;
    juce::String presetName;
    juce::TextButton okButton { "Ok" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AskUserAboutDelete)
};
} // namespace cmn
