#pragma once

#include <framework/processor/PresetComboView.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn
{
class PluginEditor;
class PluginPresetManager;

/** The toolbar's preset drop-down: the current preset's name with a "*" for unsaved changes, and a menu
    shaped like the preset folder. Every choice goes back to the editor's preset manager, which asks about
    unsaved changes before anything is loaded. Listeners hear a change message after each load and whenever
    the list, the selection or the changes mark changes. */
class PluginPresetCombo : public juce::ComboBox,
                          public juce::ChangeBroadcaster,
                          public PresetComboView
{
public:
    static constexpr const char* unnamedPresetText = "(Unnamed preset)";
    static constexpr const char* defaultPresetText = "default";

    explicit PluginPresetCombo (PluginEditor& editor);
    ~PluginPresetCombo() override;

    /** The first preset combo inside a component (the toolbar), or null. */
    static PluginPresetCombo* findIn (juce::Component* parent);

    //==============================================================================
    // PresetComboView
    void fillPresets (const juce::XmlElement& presetList, int currentItemId) override;
    int getSelectedPresetId() const override { return getSelectedId(); }
    void selectPresetId (int itemId, bool notify) override;
    void setHasChanges (bool shouldShowChanges) override;
    void sendPresetLoaded() override { sendChangeMessage(); }

    bool hasUnsavedChanges() const noexcept { return hasChanges; }
    const juce::PopupMenu& getPresetMenu() const noexcept { return presetMenu; }

    /** The menu the popup shows: the preset menu (or the flat list when that is empty) with the selected
        preset ticked, and every submenu on the way to it. */
    juce::PopupMenu makePopupMenu();

    /** The popup's completion: a chosen preset goes to the preset manager, which may ask first. */
    static void onPresetMenuResult (int result, PluginPresetCombo* combo);

    /** The wheel then steps through the presets as the arrow keys do. Hides the base class's switch, whose
        steps would load without asking about unsaved changes. */
    void setScrollWheelEnabled (bool enabled) noexcept { wheelEnabled = enabled; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void showPopup() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    /** Asks the preset manager for the entry delta places away in the list. */
    void stepSelection (int delta);
    PluginPresetManager* findPresetManager() const;
    juce::Label* findTextLabel() const;
    void addPresetMenuItems (const juce::XmlElement& parent, juce::PopupMenu* menu);

    juce::PopupMenu presetMenu;
    PluginEditor& editor;
    bool hasChanges = false;
    /** A selection made with notification whose change hasn't run yet. */
    bool switchPending = false;
    bool popupShowing = false;
    bool wheelEnabled = false;
    float wheelAccumulator = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPresetCombo)
};
} // namespace cmn
