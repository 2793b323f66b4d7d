#pragma once

#include "FlaggedAsyncUpdater.h"
#include "PresetComboView.h"
#include "PresetFile.h"
#include "PresetInfo.h"
#include "PresetList.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

namespace cmn
{
class PluginProcessor;

/** Keeps the list of presets in the preset folder, fills the preset combo, loads presets into the
    processor, tracks unsaved changes and carries out Save, Save As, delete, import and previous/next.
    Windows are reached only through the std::function seams below, so everything runs headless. */
class PluginPresetManager : public juce::AudioProcessorValueTreeState::Listener,
                            public juce::ActionListener,
                            public juce::AudioProcessorParameter::Listener,
                            public FlaggedAsyncUpdater,
                            public juce::ChangeBroadcaster,
                            public juce::ChangeListener
{
public:
    /** The combo may be null (no editor); it may also disappear while the manager lives. */
    PluginPresetManager (PluginProcessor& processor, PresetComboView* presetCombo);
    ~PluginPresetManager() override;

    /** From now on every WeakReference to this manager reads null. An owner about to delete it calls this
        first: calls posted to the manager (a confirmed deletion) are then dropped even when the owner's
        going serves the message loop on the way. [message thread] */
    void dropWeakReferences() noexcept { masterReference.clear(); }

    // The editor's preset dialogs: "Save Preset As", "Preset has changes" and "Delete Preset".
    class AskUserAboutPresetName;
    class AskUserAboutSaveChanges;
    class AskUserAboutDelete;

    //==============================================================================
    // Seams to the windows; the editor sets them, tests replace them.

    /** Asks whether an existing file may be replaced. Default: a modal OK/Cancel warning window. */
    std::function<bool (const juce::File& existingFile)> confirmOverwrite;
    /** Reports a write that failed. Default: an asynchronous "Write error!" warning window. */
    std::function<void (const juce::File& file)> showWriteError;
    /** Opens "Preset has changes" for a switch to the item id. Empty (no editor): nothing is asked. */
    std::function<void (int targetItemId, bool asNewPreset)> showSaveChangesDialog;
    /** Opens "Save Preset As" with the proposed name. Empty (no editor): nothing happens. */
    std::function<void (const juce::String& proposedName, std::unique_ptr<juce::ModalComponentManager::Callback>)> showSaveAsDialog;
    /** Renames one file over another in one step (Save's last step). Default: the system's rename. */
    PresetFile::RenameFunction renameFile;
    /** Shows a folder in the desktop's file manager and says whether that started. It must hand the
        folder's name on as it stands, never to a shell, where "$", "`" and quotes in it would run as
        commands. Empty (no editor): nothing opens. */
    std::function<bool (const juce::File& folder)> showFolder;

    //==============================================================================
    // Files and folder.

    std::unique_ptr<juce::XmlElement> makePresetXml (const juce::String& uid, const juce::String& name);
    /** True when written; an existing file is replaced only after confirmation, and never when quiet. */
    bool writePresetFile (juce::XmlElement& element, const juce::File& file, bool quiet);
    /** Replaces the element by the file's root element; leaves it untouched when the file can't be parsed. */
    void readPresetXml (const juce::File& file, juce::XmlElement& element);
    static juce::String makePresetUid (const juce::String& text) { return PresetFile::makeUid (text); }
    /** True when the preset folder exists (created when missing) with the factory presets installed once. */
    bool ensurePresetFolder();
    /** Shows the preset folder (created when missing) through showFolder; false when nothing opened. */
    bool openPresetsFolder();
    bool hasPresetFiles (const juce::StringArray& paths) const;
    const juce::File& getPresetsFolder() const noexcept { return presetsFolder; }

    //==============================================================================
    // The list.

    void rebuildPresetList();
    void scanPresetFolder (juce::XmlElement& element, const juce::File& folder) { presetList.scanPresetFolder (element, folder); }
    static int comparePresetEntries (const juce::XmlElement& a, const juce::XmlElement& b) { return PresetList::comparePresetEntries (a, b); }
    bool findPresetByUid (const juce::String& uid, PresetInfo& info);
    bool findPresetById (int itemId, PresetInfo& info);
    bool findPresetByFile (const juce::File& file, PresetInfo& info);
    bool currentPresetHasChanges();
    bool isCurrentPresetUser();
    int getNumPresets() const noexcept { return presetList.getNumPresets(); }
    bool presetNameExists (const juce::String& name) const { return presetList.presetNameExists (name); }
    juce::String makeUniquePresetName (const juce::String& name) const { return presetList.makeUniquePresetName (name); }
    const juce::XmlElement& getPresetListTree() const noexcept { return presetList.getTree(); }

    //==============================================================================
    // Operations, message thread.

    bool loadPreset (int itemId);
    void selectPreset (int itemId);
    void onPresetComboChange();
    void selectPreviousPreset();
    void selectNextPreset();
    bool canSelectPreviousPreset();
    bool canSelectNextPreset();
    void selectDefaultPreset() { selectPreset (1); }
    bool savePreset();
    /** savePreset as a user's command runs it: when the current preset's file can't be written, that is
        reported through showWriteError, so a Save that didn't happen never passes unnoticed. */
    bool savePresetReportingFailure();
    void savePresetAs (std::unique_ptr<juce::ModalComponentManager::Callback> callback = nullptr);
    bool saveNewPreset (const juce::String& typedName);
    bool deletePresetByUid (const juce::String& uid);
    void importPresetFiles (const juce::StringArray& paths);
    void markPresetCurrent (const juce::String& uid);
    void updatePresetCombo();
    PresetComboView* getPresetCombo() const { return presetCombo.get(); }
    /** Hands the list to another combo (or none); the previous one no longer reaches the manager. */
    void setPresetCombo (PresetComboView* combo);

    //==============================================================================
    // [any thread] change tracking: each only flags a combo update. On the message thread the update is
    // triggered at once; on any other thread (a host's audio or automation thread) the flag is only raised,
    // and a poll on the message thread takes it within pollIntervalMs: posting to the message queue takes
    // its lock and may allocate, which a host's real-time thread must not wait for.
    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void actionListenerCallback (const juce::String& message) override;
    void handleAsyncUpdate() override;

    static constexpr int pollIntervalMs = 100;

private:
    bool findPreset (juce::XmlElement* entry, PresetInfo& info);
    void flagComboUpdate();
    juce::File getUserFolder() const;

    /** Takes a flag raised off the message thread. */
    struct FlagPoll : juce::Timer
    {
        explicit FlagPoll (PluginPresetManager& m) : manager (m) {}
        void timerCallback() override;
        PluginPresetManager& manager;
    };

    PluginProcessor& processor;
    std::atomic<bool> comboNeedsUpdate { false };
    FlagPoll flagPoll { *this };
    juce::File presetsFolder;
    juce::WeakReference<PresetComboView> presetCombo;
    PresetList presetList;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginPresetManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginPresetManager)
};
} // namespace cmn
