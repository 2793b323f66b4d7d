#pragma once

#include <framework/processor/PluginPresetManager.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
/** "Preset has changes": asked before switching away from a preset with unsaved edits. Yes saves them (a
    factory preset through Save As) and switches only once they are saved; No drops them and switches;
    Cancel leaves everything as it is. */
class PluginPresetManager::AskUserAboutSaveChanges : public juce::Component
{
public:
    AskUserAboutSaveChanges (PluginPresetManager& manager, int targetItemId, bool asNewPreset);
    ~AskUserAboutSaveChanges() override;

    juce::String getQuestion() const;
    juce::TextButton& getYesButton() noexcept { return yesButton; }
    juce::TextButton& getNoButton() noexcept { return noButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The background, question mark and question text shared with the delete question. */
    static void paintQuestion (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& question, int maximumLines,
                               float minimumHorizontalScale);
    /** Yes, No and Cancel (or Ok and Cancel) along the bottom: buttons 3 and gaps 1 of widthDivisions. */
    static void layOutButtons (juce::Rectangle<int> bounds, int widthDivisions, std::initializer_list<juce::Button*> buttons);

private:
    void yes();
    void no();

    juce::WeakReference<PluginPresetManager> manager;
    juce::WeakReference<PresetComboView> presetCombo;
    const int targetItemId;
    const bool asNewPreset;
    PresetInfo target;
    juce::TextButton yesButton { "Yes" }, noButton { "No" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AskUserAboutSaveChanges)
};
} // namespace cmn
