/*
 * Ties the preset list, the processor and an optional combo together on the message thread.
 * Loading copies a list entry into the processor's parameters and then marks its uid current;
 * saving collects the parameters into an XML element and writes that to a file. The current preset
 * is known by the uid the processor holds, which is looked up in the list whenever its item id,
 * file or modified state is needed. Item ids run from 1 to getNumPresets(), so neighbours are one
 * apart. Change callbacks raise comboNeedsUpdate, and handleAsyncUpdate takes it to refresh the
 * combo.
 */
#include "PluginPresetManager.h"

#include "PluginProcessor.h"
#include "PresetFileNames.h"
#include "ProcessorLegalName.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

namespace cmn
{
namespace
{
// Modal, because writePresetFile needs the answer before it can go on.
bool askOverwriteWithAlertWindow (const juce::File& file)
{
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon,
                                               "'" + file.getFileName() + "' already exists. Do you want to replace it?",
                                               "A file or folder with the same name already exists. Replacing it will overwrite its current contents.");
}

void showWriteErrorWithAlertWindow (const juce::File& file)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Write error!",
                                            "Unable to write file '" + file.getFileName() + "'");
}
} // namespace

PluginPresetManager::PluginPresetManager (PluginProcessor& p, PresetComboView* combo)
    : confirmOverwrite (askOverwriteWithAlertWindow),
      showWriteError (showWriteErrorWithAlertWindow),
      processor (p),
      presetsFolder (PluginProcessor::getPresetsFolder()),
      presetCombo (combo),
      presetList (p.getPresetFileExtension())
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
    processor.addActionListener (this);
    processor.undoManager.addChangeListener (this);

    if (auto* c = presetCombo.get())
        c->onPresetChange = [this] { onPresetComboChange(); };

    // Also fills the combo and flags a first update, so a combo passed in shows the current preset
    // from the start.
    rebuildPresetList();
    flagPoll.startTimer (pollIntervalMs);
}

void PluginPresetManager::setPresetCombo (PresetComboView* combo)
{
    // The old combo's callback captures this manager, so it is emptied before the combo is let go;
    // a later choice there would otherwise still load presets here.
    if (auto* previous = presetCombo.get(); previous != nullptr && previous != combo)
        previous->onPresetChange = nullptr;

    presetCombo = combo;
    if (combo != nullptr)
        combo->onPresetChange = [this] { onPresetComboChange(); };
    updatePresetCombo();
}

PluginPresetManager::~PluginPresetManager()
{
    // The combo may outlive the manager, and its callback holds a bare pointer to it. When the
    // combo went first, the weak reference reads null and there is nothing to undo.
    if (auto* c = presetCombo.get())
        c->onPresetChange = nullptr;

    processor.undoManager.removeChangeListener (this);
    processor.removeActionListener (this);
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
    // Comes after the listeners are removed: a callback arriving after the cancel could trigger an
    // update again.
    cancelPendingUpdate();
}

//==============================================================================
std::unique_ptr<juce::XmlElement> PluginPresetManager::makePresetXml (const juce::String& uid, const juce::String& name)
{
    // An empty uid or name leaves its attribute out altogether instead of writing an empty one.
    auto element = std::make_unique<juce::XmlElement> (ProcessorLegalName (processor.getProductTitle()));
    processor.storeParameters (*element);
    if (uid.isNotEmpty())
        element->setAttribute (PresetList::uidKey, uid);
    if (name.isNotEmpty())
        element->setAttribute (PresetList::presetNameKey, name);
    return element;
}

bool PluginPresetManager::writePresetFile (juce::XmlElement& element, const juce::File& file, bool quiet)
{
    if (file.getFullPathName().isNotEmpty() && file.exists())
    {
        // An unset confirmOverwrite counts as a refusal. A refusal returns false without
        // showWriteError, since nothing was tried.
        if (quiet || ! confirmOverwrite || ! confirmOverwrite (file))
            return false;

        // The replaced preset keeps its identity.
        if (auto existing = PresetFile::read (file))
            if (auto uid = existing->getStringAttribute (PresetList::uidKey); uid.isNotEmpty())
                element.setAttribute (PresetList::uidKey, uid);
    }

    if (PresetFile::write (element, file, renameFile).wasOk())
        return true;

    if (! quiet && showWriteError)
        showWriteError (file);
    return false;
}

void PluginPresetManager::readPresetXml (const juce::File& file, juce::XmlElement& element)
{
    if (auto root = PresetFile::read (file))
        element = *root;
}

bool PluginPresetManager::ensurePresetFolder()
{
    // An empty path means the documents folder is unknown: nothing is ever created at the root instead.
    return processor.installFactoryPresetsIfMissing (presetsFolder);
}

bool PluginPresetManager::openPresetsFolder()
{
    // The order matters: the folder is created or filled only when there is a function to show it,
    // and it is shown only once it is known to exist.
    return showFolder != nullptr && ensurePresetFolder() && presetsFolder.isDirectory() && showFolder (presetsFolder);
}

bool PluginPresetManager::hasPresetFiles (const juce::StringArray& paths) const
{
    const auto extension = processor.getPresetFileExtension();
    // One matching path is enough, because importPresetFiles skips the others itself.
    for (auto& path : paths)
        if (PresetFile::hasExtension (path, extension))
            return true;
    return false;
}

juce::File PluginPresetManager::getUserFolder() const
{
    return PresetFileNames::childOf (presetsFolder, PresetList::userFolderName);
}

//==============================================================================
void PluginPresetManager::rebuildPresetList()
{
    ensurePresetFolder();

    // Runs even when the folder could not be made ready, so the list is still renewed.
    presetList.rebuild (presetsFolder, *processor.getCurrentPresetXml());
    updatePresetCombo();
}

bool PluginPresetManager::findPreset (juce::XmlElement* entry, PresetInfo& info)
{
    if (entry == nullptr)
        return false;
    info = PresetList::readPresetInfo (*entry);
    // Only the current preset can count as modified; for the others, differing values merely mean
    // that they are not loaded. The uid test comes first and spares them the parameter comparison.
    info.isModified = info.uid == processor.getCurrentPresetUid() && ! processor.parametersMatch (*entry);
    return true;
}

bool PluginPresetManager::findPresetByUid (const juce::String& uid, PresetInfo& info)
{
    return findPreset (presetList.findEntryByUid (uid), info);
}

bool PluginPresetManager::findPresetById (int itemId, PresetInfo& info)
{
    // With 5 presets, ids 1 to 5 pass; 0, which the combo uses for no selection, is refused and
    // info stays untouched.
    if (itemId < 1 || itemId > getNumPresets())
        return false;
    return findPreset (presetList.findEntryById (itemId), info);
}

bool PluginPresetManager::findPresetByFile (const juce::File& file, PresetInfo& info)
{
    return findPreset (presetList.findEntryByFile (file), info);
}

bool PluginPresetManager::currentPresetHasChanges()
{
    PresetInfo info;
    return findPresetByUid (processor.getCurrentPresetUid(), info) && info.isModified;
}

bool PluginPresetManager::isCurrentPresetUser()
{
    PresetInfo info;
    return findPresetByUid (processor.getCurrentPresetUid(), info) && info.isUser;
}

//==============================================================================
bool PluginPresetManager::loadPreset (int itemId)
{
    auto* entry = presetList.findEntryById (itemId);
    if (entry == nullptr)
        return false;

    // Item 1 loads the processor's construction-time values, not the list's copy of them.
    const juce::XmlElement copy (itemId == 1 ? *processor.getCurrentPresetXml() : *entry);
    const juce::String loadedUid (itemId == 1 ? juce::String (PresetFile::defaultUid) : entry->getStringAttribute (PresetList::uidKey));
    // Taken before the load, because markPresetCurrent replaces the uid that an undo has to bring
    // back.
    const auto uidBefore = processor.getCurrentPresetUid();
    // An empty file stands for an entry without a file or a uid that is not listed. The undo step
    // below accepts it without a check, while a real path must still exist.
    const auto fileOf = [] (const juce::XmlElement* e) { return e != nullptr ? PresetList::readPresetInfo (*e).presetFile : juce::File(); };
    const auto loadedFile = fileOf (entry);
    const auto fileBefore = fileOf (presetList.findEntryByUid (uidBefore));
    {
        // The load is one undo step of its own, not part of the user's last edit; its undo also brings the
        // earlier preset's name back, so that a save after it cannot write the earlier values into this preset.
        // A preset whose file has been deleted since is no longer listed: naming it would leave the combo on
        // the preset current by then, shown as unchanged over other values. The name then stays as it is, and
        // the combo marks the values as changed.
        const UserEditRecorder::ScopedStep step (processor.editRecorder,
                                                 [&owner = processor, uidBefore, fileBefore, loadedUid, loadedFile] (bool undone) {
                                                     // After preset B was loaded over A, undone = true
                                                     // checks A's file and names A again; undone = false
                                                     // does the same for B.
                                                     const auto& file = undone ? fileBefore : loadedFile;
                                                     if (file == juce::File() || file.existsAsFile())
                                                         owner.setCurrentPresetUid (undone ? uidBefore : loadedUid);
                                                 });
        processor.loadParameters (copy);
    }
    markPresetCurrent (loadedUid);
    return true;
}

void PluginPresetManager::markPresetCurrent (const juce::String& uid)
{
    // A different uid is handed to the processor. An unchanged one, as after savePreset or when
    // the same item is loaded again, refreshes the list entry instead.
    if (processor.getCurrentPresetUid() != uid)
    {
        processor.setCurrentPresetUid (uid);
    }
    else if (auto* entry = presetList.findEntryByUid (uid))
    {
        // The entry then mirrors the processor exactly, so a preset just loaded or saved shows no changes
        // even when its file lacked some parameters.
        processor.storeParameters (*entry);
    }

    processor.reloadParameterState (true);
    // Sent last, when the uid and the parameter state are already in place for the listeners.
    sendChangeMessage();
}

void PluginPresetManager::selectPreset (int itemId)
{
    if (itemId < 1 || itemId > getNumPresets())
        return;

    // Without a combo the preset loads at once, with no question about unsaved changes.
    auto* combo = presetCombo.get();
    if (combo == nullptr)
    {
        loadPreset (itemId);
        return;
    }

    if (! currentPresetHasChanges())
    {
        // The load takes a detour: the combo reports its new selection through onPresetChange, and
        // onPresetComboChange then calls loadPreset.
        combo->selectPresetId (itemId, true);
        return;
    }

    // Nothing is loaded on this path; the switch is left to the dialog, and without one the
    // current preset stays. The second argument is true when the current preset is not a user
    // preset.
    if (showSaveChangesDialog)
        showSaveChangesDialog (itemId, ! isCurrentPresetUser());
}

void PluginPresetManager::onPresetComboChange()
{
    auto* combo = presetCombo.get();
    if (combo == nullptr)
        return;

    if (auto itemId = combo->getSelectedPresetId(); itemId != 0)
        loadPreset (itemId);

    // Fetched anew instead of reusing the pointer above: the load reaches other code, and the
    // combo may be gone when it returns.
    if (auto* stillThere = presetCombo.get())
        stillThere->sendPresetLoaded();
}

void PluginPresetManager::selectPreviousPreset()
{
    if (canSelectPreviousPreset())
    {
        PresetInfo info;
        // The result needs no check, since canSelectPreviousPreset has just found the same uid. It
        // also made sure that itemId is at least 2, so the id passed on is at least 1.
        findPresetByUid (processor.getCurrentPresetUid(), info);
        selectPreset (info.itemId - 1);
    }
}

void PluginPresetManager::selectNextPreset()
{
    if (canSelectNextPreset())
    {
        PresetInfo info;
        findPresetByUid (processor.getCurrentPresetUid(), info);
        selectPreset (info.itemId + 1);
    }
}

bool PluginPresetManager::canSelectPreviousPreset()
{
    PresetInfo info;
    return findPresetByUid (processor.getCurrentPresetUid(), info) && info.itemId > 1;
}

bool PluginPresetManager::canSelectNextPreset()
{
    PresetInfo info;
    // There is no wrap-around: with 5 presets, item 5 has no next one. A current uid that is not
    // listed has no neighbours either.
    return findPresetByUid (processor.getCurrentPresetUid(), info) && info.itemId < getNumPresets();
}

bool PluginPresetManager::savePreset()
{
    // A local guard, so that the wait cursor is hidden again on every return below, the failing
    // ones included.
    struct WaitCursor
    {
        WaitCursor() { juce::MouseCursor::showWaitCursor(); }
        ~WaitCursor() { juce::MouseCursor::hideWaitCursor(); }
    } waitCursor;

    PresetInfo info;
    if (! findPresetByUid (processor.getCurrentPresetUid(), info) || info.presetFile == juce::File())
        return false; // the "default" entry has no file to overwrite

    // Uid and name come from the list entry, so the file stays the same preset and just its values
    // change.
    auto element = makePresetXml (info.uid, info.presetName);
    // Saving marks the preset as the user's, in the file here and in the list entry below.
    element->setAttribute (PresetList::isUserKey, "1");

    // One atomic replacement: the old file is either replaced whole or left as it was.
    if (PresetFile::write (*element, info.presetFile, renameFile).failed())
        return false;

    // Touched only after the write succeeded. The folder is not scanned again: the uid is
    // unchanged, so markPresetCurrent stores the new values in this same entry.
    if (auto* entry = presetList.findEntryByUid (info.uid))
        entry->setAttribute (PresetList::isUserKey, "1");
    markPresetCurrent (info.uid);
    flagComboUpdate();
    return true;
}

bool PluginPresetManager::savePresetReportingFailure()
{
    if (savePreset())
        return true;

    // savePreset also returns false for the default entry and for an unlisted uid. Neither has a
    // file that failed to be written, so only an entry with a file is reported.
    PresetInfo current;
    if (findPresetByUid (processor.getCurrentPresetUid(), current) && current.presetFile != juce::File() && showWriteError)
        showWriteError (current.presetFile);
    return false;
}

void PluginPresetManager::savePresetAs (std::unique_ptr<juce::ModalComponentManager::Callback> callback)
{
    if (! showSaveAsDialog)
        return;

    PresetInfo info;
    // The current preset's name is only the starting point; it is made unique before it is
    // proposed.
    const auto name = findPresetByUid (processor.getCurrentPresetUid(), info) ? info.presetName : juce::String ("My preset");
    showSaveAsDialog (makeUniquePresetName (name), std::move (callback));
}

bool PluginPresetManager::saveNewPreset (const juce::String& typedName)
{
    const auto userFolder = getUserFolder();
    const auto target = PresetFileNames::resolveTypedName (userFolder, typedName);
    // The empty path is tested first, so that no folder is created when the documents folder is
    // unknown.
    if (presetsFolder.getFullPathName().isEmpty() || target.folder.createDirectory().failed())
    {
        // The message names the preset's file, as for any other failed write.
        if (showWriteError)
            showWriteError (target.folder.getChildFile (target.fileName + processor.getPresetFileExtension()));
        return false;
    }

    const auto file = PresetFileNames::makeUniqueFile (target.folder, target.fileName, processor.getPresetFileExtension());
    jassert (file.isAChildOf (userFolder));

    // The uid is derived from the full path, so the file has to be settled before it.
    auto element = makePresetXml (makePresetUid (file.getFullPathName()), target.presetName);
    element->setAttribute (PresetList::isUserKey, "1");
    if (! writePresetFile (*element, file, false))
        return false;

    // The uid actually written: a confirmed overwrite keeps the replaced file's uid.
    markPresetCurrent (element->getStringAttribute (PresetList::uidKey));
    // Follows markPresetCurrent, so that the refilled combo already looks for the new preset's uid
    // and selects it.
    rebuildPresetList();
    return true;
}

bool PluginPresetManager::deletePresetByUid (const juce::String& uid)
{
    PresetInfo info;
    if (! findPresetByUid (uid, info) || ! info.isUser || info.presetFile == juce::File())
        return false;

    // Deleting first: when the file can't be deleted, nothing else changes either.
    if (! info.presetFile.deleteFile() || info.presetFile.exists())
        return false;

    // Must run before the rebuild, while the ids still count the deleted entry: with 5 presets,
    // deleting item 3 loads 4, and deleting item 5 also loads 4. The default entry at 1 has no
    // file and was refused above, so the subtraction never reaches 0.
    loadPreset (info.itemId < getNumPresets() ? info.itemId + 1 : info.itemId - 1);
    rebuildPresetList();
    return true;
}

void PluginPresetManager::importPresetFiles (const juce::StringArray& paths)
{
    const auto extension = processor.getPresetFileExtension();
    const auto userFolder = getUserFolder();

    // Files dropped together are compared with the list as it was before the drop, and with each other.
    std::set<juce::String> namesTaken, uidsTaken;
    // Compared in lower case, so names that differ only in case count as the same.
    auto takenByThisDrop = [&] (const juce::String& name) { return namesTaken.count (name.toLowerCase()) > 0; };
    auto uidIsFree = [&] (const juce::String& uid) {
        return uid.isNotEmpty() && presetList.findEntryByUid (uid) == nullptr && uidsTaken.count (uid) == 0;
    };

    juce::File lastWritten;
    for (auto& path : paths)
    {
        // The path is checked before a juce::File is made from it, because that constructor
        // expects an absolute path.
        if (! PresetFile::hasExtension (path, extension) || ! juce::File::isAbsolutePath (path))
            continue;

        auto element = PresetFile::read (juce::File (path));
        if (element == nullptr)
            continue; // not a preset: importing it would only make an empty one

        const auto givenName = element->hasAttribute (PresetList::presetNameKey)
                                   ? PresetFileNames::makeLegalPresetName (element->getStringAttribute (PresetList::presetNameKey))
                                   : juce::String ("dropped_preset");
        // When two dropped files are both called "Bass", the second one finds "bass" in namesTaken
        // and gets another name.
        const auto name = presetList.makeUniquePresetName (givenName, takenByThisDrop);
        element->setAttribute (PresetList::presetNameKey, name);

        // Ends the loop instead of skipping one file, as the following ones need the same folder.
        // Files already written are still listed and selected below.
        if (presetsFolder.getFullPathName().isEmpty() || userFolder.createDirectory().failed())
            break;
        const auto file = PresetFileNames::makeUniqueFile (userFolder, PresetFileNames::makeLegalFileName (name), extension);

        // A uid already in the list (a copy of a listed preset) gives way to one of the new file's own.
        auto uid = element->getStringAttribute (PresetList::uidKey);
        if (! uidIsFree (uid))
            uid = makePresetUid (file.getFullPathName());
        // Tries the path with "#2", then "#3" and so on, until the uid is neither listed nor used
        // earlier in this drop.
        for (int n = 2; ! uidIsFree (uid); ++n)
            uid = makePresetUid (file.getFullPathName() + "#" + juce::String (n));
        element->setAttribute (PresetList::uidKey, uid);

        // Quiet, so a drop of many files opens no window for each failure; the file is skipped and
        // the rest go on.
        if (! writePresetFile (*element, file, true))
            continue;

        // The writer lays the file out anew, which can take a preset just under the reading limit over
        // it; a copy that cannot be read back would only show as an empty, unnamed preset.
        if (PresetFile::read (file) == nullptr)
        {
            file.deleteFile();
            continue;
        }
        // Recorded only after the copy was read back, so a failed import uses up no name or uid.
        namesTaken.insert (name.toLowerCase());
        uidsTaken.insert (uid);
        lastWritten = file;
    }

    if (lastWritten != juce::File() && lastWritten.existsAsFile())
    {
        // One rebuild serves the whole drop. The id is looked up afterwards, because ids from the
        // old list may no longer fit.
        rebuildPresetList();
        PresetInfo info;
        if (findPresetByFile (lastWritten, info))
            selectPreset (info.itemId);
    }
}

void PluginPresetManager::updatePresetCombo()
{
    if (auto* combo = presetCombo.get())
    {
        PresetInfo info;
        // An id of 0 leaves the combo without a selection when the current uid is not listed.
        const auto currentId = findPresetByUid (processor.getCurrentPresetUid(), info) ? info.itemId : 0;
        combo->fillPresets (presetList.getTree(), currentId);
    }
    // Filling sets entries and selection; the mark for unsaved changes follows with this update.
    flagComboUpdate();
}

//==============================================================================
void PluginPresetManager::flagComboUpdate()
{
    // Raised before the trigger, because handleAsyncUpdate returns at once when it finds the flag
    // down.
    comboNeedsUpdate = true;
    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
}

void PluginPresetManager::FlagPoll::timerCallback()
{
    // Only looks at the flag and leaves clearing it to handleAsyncUpdate, so an update that has
    // already run is not repeated.
    if (manager.comboNeedsUpdate.load())
        manager.handleAsyncUpdate();
}

void PluginPresetManager::parameterChanged (const juce::String&, float)
{
    flagComboUpdate();
}
void PluginPresetManager::parameterValueChanged (int, float)
{
    flagComboUpdate();
}
void PluginPresetManager::parameterGestureChanged (int, bool)
{
    flagComboUpdate();
}

void PluginPresetManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor.undoManager)
        flagComboUpdate();
}

void PluginPresetManager::actionListenerCallback (const juce::String& message)
{
    if (message != PluginProcessor::abStateChangedMessage)
        return;

    PresetInfo info;
    auto* combo = presetCombo.get();
    // Passes false, so that the combo follows the uid of the A/B state without loading the preset
    // over that state's values.
    if (combo != nullptr && findPresetByUid (processor.getCurrentPresetUid(), info) && combo->getSelectedPresetId() != info.itemId)
        combo->selectPresetId (info.itemId, false);
}

void PluginPresetManager::handleAsyncUpdate()
{
    // Cleared before the work: a change that arrives meanwhile raises the flag again and gets an
    // update of its own, while several earlier changes share this one.
    if (! comboNeedsUpdate.exchange (false))
        return;

    PresetInfo info;
    auto* combo = presetCombo.get();
    // The flag is spent even without a combo; setPresetCombo raises it again when one is attached.
    if (combo == nullptr || ! findPresetByUid (processor.getCurrentPresetUid(), info) || info.itemId <= 0)
        return;

    // A silent selection, as a reported one would load the preset and overwrite the unsaved
    // changes about to be marked.
    if (combo->getSelectedPresetId() != info.itemId)
        combo->selectPresetId (info.itemId, false);
    combo->setHasChanges (info.isModified);
}
} // namespace cmn
