#pragma once

#include "PresetInfo.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace cmn
{
/** The in-memory tree of every preset in the preset folder: folder elements mirror the folders, entry
    elements carry a preset file's attributes plus the list keys, and item ids number the entries from 1
    (the "default" entry) in display order. */
class PresetList
{
public:
    static constexpr const char* uidKey = "uid";
    static constexpr const char* itemIdKey = "itemId";
    static constexpr const char* presetFileKey = "preset_file";
    static constexpr const char* presetNameKey = "preset_name";
    static constexpr const char* isUserKey = "is_user";
    /** Folder names are arbitrary text, so they live in an attribute of a fixed tag, never in tag names. */
    static constexpr const char* folderTag = "folder";
    static constexpr const char* folderNameKey = "name";
    static constexpr const char* userFolderName = "User";
    /** Deeper folders are not scanned. */
    static constexpr int maxFolderDepth = 32;

    explicit PresetList (juce::String presetFileExtension);

    /** Empties the tree, adds the default entry made from the given element and scans the folder. */
    void rebuild (const juce::File& presetsFolder, const juce::XmlElement& defaultPreset);

    /** Adds a folder's contents below an element: folders (hidden ones too, symbolic links followed but
        never into a folder that is already being scanned) and preset files, sorted by name so that item
        ids are the same on every file system. */
    void scanPresetFolder (juce::XmlElement& parent, const juce::File& folder);

    /** Sibling order: the default entry first, the "User" folder last, folders before entries, folders by
        name ignoring case, entries by item id. */
    static int comparePresetEntries (const juce::XmlElement& first, const juce::XmlElement& second);

    static bool isFolder (const juce::XmlElement& element);
    static juce::String makePresetTag (int itemId);
    static PresetInfo readPresetInfo (const juce::XmlElement& entry);

    const juce::XmlElement& getTree() const { return presetList; }
    int getNumPresets() const { return numPresets; }

    /** The first entry in display order with that uid (exact), id, or file; null when there is none. */
    juce::XmlElement* findEntryByUid (const juce::String& uid);
    juce::XmlElement* findEntryById (int itemId);
    juce::XmlElement* findEntryByFile (const juce::File& file);

    /** True when any entry's "preset_name" equals the name ignoring case; "default" counts. */
    bool presetNameExists (const juce::String& name) const;

    /** The name itself when free, else the name with the next free "(n)" counter ("My Preset" for none).
        A name is taken when it is in the list or, when given, the extra test says so. */
    juce::String makeUniquePresetName (const juce::String& name,
                                       const std::function<bool (const juce::String&)>& isTakenElsewhere = {}) const;

private:
    struct FolderId
    {
        juce::uint64 device, inode;
        bool operator== (const FolderId& other) const { return device == other.device && inode == other.inode; }
    };

    void scanFolder (juce::XmlElement& parent, const juce::File& folder, std::vector<FolderId>& ancestors);
    void addPresetEntry (juce::XmlElement& parent, const juce::File& file);
    void giveDuplicatesFreshUids();

    juce::String extension;
    juce::XmlElement presetList { "presets" };
    int numPresets = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetList)
};
} // namespace cmn
