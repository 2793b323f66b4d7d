/*
 * Builds the preset menu as an XML tree in memory and answers lookups on it. rebuild clears the
 * tree, adds the default entry, scans the preset folder recursively and then makes the uids
 * unique. Item ids count up from 1 in scan order, and both the sorting and the handling of
 * duplicates rely on that. The tree owns its elements, so a pointer from a find method is invalid
 * after the next rebuild.
 */
#include "PresetList.h"

#include "PresetFile.h"
#include "PresetFileNames.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace cmn
{
namespace
{
bool isUserFolderName (const juce::String& name)
{
    return name.equalsIgnoreCase (PresetList::userFolderName);
}

int compareNames (const juce::String& a, const juce::String& b)
{
    // "Kick" and "kick" can sit in one folder and need a fixed order; without the second
    // comparison their item ids could change between scans.
    if (auto c = a.compareIgnoreCase (b); c != 0)
        return c;
    return a.compare (b);
}

/** Walks the entries depth first in tree order until the visitor returns true. */
juce::XmlElement* findEntry (const juce::XmlElement& parent, const std::function<bool (const juce::XmlElement&)>& matches)
{
    for (auto* child : parent.getChildIterator())
    {
        // Folders are searched but never handed to the test, so callers can treat a result as a
        // preset entry.
        if (PresetList::isFolder (*child))
        {
            if (auto* found = findEntry (*child, matches))
                return found;
        }
        else if (matches (*child))
        {
            return child;
        }
    }
    return nullptr;
}

struct EntryComparator
{
    static int compareElements (const juce::XmlElement* a, const juce::XmlElement* b)
    {
        return PresetList::comparePresetEntries (*a, *b);
    }
};

void collectEntries (juce::XmlElement& parent, std::vector<juce::XmlElement*>& entries)
{
    for (auto* child : parent.getChildIterator())
    {
        if (PresetList::isFolder (*child))
            collectEntries (*child, entries);
        else
            entries.push_back (child);
    }
}
} // namespace

PresetList::PresetList (juce::String presetFileExtension)
    : extension (std::move (presetFileExtension))
{
}

bool PresetList::isFolder (const juce::XmlElement& element)
{
    return element.hasTagName (folderTag) && ! element.hasAttribute (uidKey);
}

juce::String PresetList::makePresetTag (int itemId)
{
    return "preset" + juce::String (itemId);
}

void PresetList::rebuild (const juce::File& presetsFolder, const juce::XmlElement& defaultPreset)
{
    // Ids restart with the tree: the default entry gets 1 and the first file 2. An id kept from
    // before a rebuild may then mean another preset.
    numPresets = 0;
    presetList.deleteAllChildElements();

    auto* defaultEntry = new juce::XmlElement (defaultPreset);
    defaultEntry->deleteAllChildElements();
    defaultEntry->setTagName (makePresetTag (++numPresets));
    defaultEntry->setAttribute (uidKey, PresetFile::defaultUid);
    defaultEntry->setAttribute (presetNameKey, "default");
    defaultEntry->setAttribute (itemIdKey, numPresets);
    defaultEntry->setAttribute (isUserKey, "0");
    // The missing path is how giveDuplicatesFreshUids tells this entry from a file that claims the
    // default uid.
    defaultEntry->removeAttribute (presetFileKey);
    presetList.addChildElement (defaultEntry);

    if (presetsFolder.isDirectory())
        scanPresetFolder (presetList, presetsFolder);

    // Has to wait for the whole scan, as copies can lie in different folders.
    giveDuplicatesFreshUids();
}

// Save As stays within the scan: the preset folder and "User" take two of its levels.
static_assert (PresetFileNames::maxFolderLevels == PresetList::maxFolderDepth - 2);

void PresetList::scanPresetFolder (juce::XmlElement& parent, const juce::File& folder)
{
    std::vector<FolderId> ancestors;
    scanFolder (parent, folder, ancestors);
}

// Recurses with the folders above as a stack of device and inode pairs, which identify a folder
// whatever path or link led to it.
void PresetList::scanFolder (juce::XmlElement& parent, const juce::File& folder, std::vector<FolderId>& ancestors)
{
    struct stat info
    {
    };
    if (::stat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return;

    const FolderId id { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };
    // Only the current chain is compared, so two sibling links to one folder are both listed. The
    // depth limit, 32 by the assertion above, ends chains that are merely long.
    if (std::find (ancestors.begin(), ancestors.end(), id) != ancestors.end() || (int) ancestors.size() >= maxFolderDepth)
        return; // a link back into a folder being scanned would never end

    ancestors.push_back (id);

    struct Item
    {
        juce::File file;
        bool isFolder;
    };
    std::vector<Item> items;
    for (auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        items.push_back ({ child, child.isDirectory() });

    // The same order as the display (other folders, entries, then "User"), so item ids run in menu order.
    auto rank = [] (const Item& item) { return item.isFolder ? (isUserFolderName (item.file.getFileName()) ? 2 : 0) : 1; };
    std::sort (items.begin(), items.end(), [&rank] (const Item& a, const Item& b) {
        if (rank (a) != rank (b))
            return rank (a) < rank (b);
        return compareNames (a.file.getFileName(), b.file.getFileName()) < 0;
    });

    for (auto& item : items)
    {
        if (item.isFolder)
        {
            // Added before its scan, so a folder without presets still shows up in the tree.
            auto* folderElement = new juce::XmlElement (folderTag);
            folderElement->setAttribute (folderNameKey, item.file.getFileName());
            parent.addChildElement (folderElement);
            scanFolder (*folderElement, item.file, ancestors);
        }
        else if (item.file.existsAsFile() && PresetFile::hasExtension (item.file.getFileName(), extension))
        {
            addPresetEntry (parent, item.file);
        }
    }

    if (parent.getNumChildElements() > 1)
    {
        EntryComparator comparator;
        // Also orders the new elements against those the parent already held, such as the default
        // entry, which stays first.
        parent.sortChildElements (comparator, true);
    }

    ancestors.pop_back();
}

void PresetList::addPresetEntry (juce::XmlElement& parent, const juce::File& file)
{
    // Counted before reading, so a file that can't be read still gets an entry, with only a uid,
    // an id and a path.
    ++numPresets;
    const auto path = file.getFullPathName();

    auto* entry = new juce::XmlElement (makePresetTag (numPresets));
    if (auto element = PresetFile::read (file))
        for (int i = 0; i < element->getNumAttributes(); ++i)
            entry->setAttribute (element->getAttributeName (i), element->getAttributeValue (i));

    if (entry->getStringAttribute (uidKey).isEmpty())
        entry->setAttribute (uidKey, PresetFile::makeUid (path));
    // Written after the copied attributes, so an id or path stored in the file can't override the
    // real ones.
    entry->setAttribute (itemIdKey, numPresets);
    entry->setAttribute (presetFileKey, path);
    parent.addChildElement (entry);
}

void PresetList::giveDuplicatesFreshUids()
{
    // A preset copied in a file browser carries its original's uid; selection, save and delete would then
    // reach the wrong file. The file the uid was made for keeps it (else the first in item-id order); the
    // others get the uid of their own path, in memory only. The reserved default uid stays with "default".
    std::vector<juce::XmlElement*> entries;
    collectEntries (presetList, entries);
    // Puts the lowest id first in each group, which the uses of front() below rely on.
    std::sort (entries.begin(), entries.end(), [] (auto* a, auto* b) {
        return a->getIntAttribute (itemIdKey) < b->getIntAttribute (itemIdKey);
    });

    std::map<juce::String, std::vector<juce::XmlElement*>> byUid;
    // Holds all uids before the first one is changed, so a fresh uid can't collide with an entry
    // not reached yet.
    std::set<juce::String> used;
    for (auto* entry : entries)
    {
        const auto uid = entry->getStringAttribute (uidKey);
        byUid[uid].push_back (entry);
        used.insert (uid);
    }

    for (auto& [uid, group] : byUid)
    {
        if (group.size() < 2 && uid != PresetFile::defaultUid)
            continue;

        juce::XmlElement* keeper = nullptr;
        if (uid == PresetFile::defaultUid)
        {
            // The real default entry has id 1 and so comes first. If the first entry has a path it
            // is a file, and the whole group gets new uids.
            keeper = (group.front()->hasAttribute (presetFileKey) ? nullptr : group.front());
        }
        else
        {
            // Say "/p/A" was copied to "/p/B" along with its uid: the hash of "/p/A" matches, so A
            // keeps it and B gets the hash of "/p/B". If the original is gone, no path matches and
            // the lowest id keeps the uid.
            for (auto* entry : group)
                if (PresetFile::makeUid (entry->getStringAttribute (presetFileKey)) == uid)
                    keeper = entry;
            if (keeper == nullptr)
                keeper = group.front();
        }

        for (auto* entry : group)
        {
            if (entry == keeper)
                continue;
            const auto path = entry->getStringAttribute (presetFileKey);
            auto fresh = PresetFile::makeUid (path);
            // When the path's own hash is taken, the path with "#2", "#3" and so on is hashed
            // until one is free. Unchanged files thus get the same uids at the next rebuild.
            for (int n = 2; used.count (fresh) > 0; ++n)
                fresh = PresetFile::makeUid (path + "#" + juce::String (n));
            used.insert (fresh);
            entry->setAttribute (uidKey, fresh);
        }
    }
}

// Ranks the default entry first, then other folders, presets and the "User" folder. The rank in
// scanFolder has to change along with this order.
int PresetList::comparePresetEntries (const juce::XmlElement& first, const juce::XmlElement& second)
{
    const bool firstIsDefault = first.getStringAttribute (uidKey) == PresetFile::defaultUid;
    const bool secondIsDefault = second.getStringAttribute (uidKey) == PresetFile::defaultUid;
    if (firstIsDefault != secondIsDefault)
        return firstIsDefault ? -1 : 1;

    const bool firstIsFolder = isFolder (first), secondIsFolder = isFolder (second);
    const bool firstIsUser = firstIsFolder && isUserFolderName (first.getStringAttribute (folderNameKey));
    const bool secondIsUser = secondIsFolder && isUserFolderName (second.getStringAttribute (folderNameKey));
    if (firstIsUser != secondIsUser)
        return firstIsUser ? 1 : -1;

    if (firstIsFolder != secondIsFolder)
        return firstIsFolder ? -1 : 1;

    if (firstIsFolder)
        return compareNames (first.getStringAttribute (folderNameKey), second.getStringAttribute (folderNameKey));

    // Ids were given in file-name order, so presets sort by file name even where the stored preset
    // name differs.
    const auto firstId = first.getIntAttribute (itemIdKey), secondId = second.getIntAttribute (itemIdKey);
    return firstId < secondId ? -1 : (firstId > secondId ? 1 : 0);
}

PresetInfo PresetList::readPresetInfo (const juce::XmlElement& entry)
{
    PresetInfo info;
    info.uid = entry.getStringAttribute (uidKey);
    info.itemId = entry.getIntAttribute (itemIdKey, 0);
    info.presetName = entry.getStringAttribute (presetNameKey);
    // The default entry has no path, and juce::File expects an absolute one, so its file stays
    // empty.
    if (auto path = entry.getStringAttribute (presetFileKey); juce::File::isAbsolutePath (path))
        info.presetFile = juce::File (path);
    info.isUser = PresetFile::readsAsTrue (entry.getStringAttribute (isUserKey));
    return info;
}

juce::XmlElement* PresetList::findEntryByUid (const juce::String& uid)
{
    if (uid.isEmpty())
        return nullptr;
    return findEntry (presetList, [&] (const juce::XmlElement& e) { return e.getStringAttribute (uidKey) == uid; });
}

juce::XmlElement* PresetList::findEntryById (int itemId)
{
    return findEntry (presetList, [&] (const juce::XmlElement& e) {
        // A missing attribute reads as 0, so the first check keeps id 0, which means no selection,
        // from matching such an entry.
        return e.hasAttribute (itemIdKey) && e.getIntAttribute (itemIdKey) == itemId;
    });
}

juce::XmlElement* PresetList::findEntryByFile (const juce::File& file)
{
    // Exact path comparison: on this platform "Kick" and "kick" are two files.
    if (! file.existsAsFile())
        return nullptr;
    return findEntry (presetList, [&] (const juce::XmlElement& e) {
        return e.hasAttribute (presetFileKey) && juce::File (e.getStringAttribute (presetFileKey)) == file;
    });
}

bool PresetList::presetNameExists (const juce::String& name) const
{
    return findEntry (presetList, [&] (const juce::XmlElement& e) {
               // Case is ignored, so "kick" is taken once "Kick" exists. Entries without a name,
               // such as unreadable files, never match.
               return e.hasAttribute (presetNameKey) && e.getStringAttribute (presetNameKey).equalsIgnoreCase (name);
           })
           != nullptr;
}

juce::String PresetList::makeUniquePresetName (const juce::String& name,
                                               const std::function<bool (const juce::String&)>& isTakenElsewhere) const
{
    auto isTaken = [&] (const juce::String& n) { return presetNameExists (n) || (isTakenElsewhere && isTakenElsewhere (n)); };
    const auto base = name.isEmpty() ? juce::String ("My Preset") : name;
    if (! isTaken (base))
        return base;

    auto stem = base;
    // Starting at 0 makes the first copy "Kick(1)", where makeUniqueFile begins at 2; a taken
    // "Kick(3)" leads to "Kick(4)".
    juce::int64 counter = 0;
    const auto trimmed = base.trim();
    if (trimmed.endsWithChar (')'))
    {
        const auto open = trimmed.lastIndexOfChar ('(');
        const auto close = trimmed.lastIndexOfChar (')');
        const auto digits = trimmed.substring (open + 1, close);
        // At most 17 digits are accepted, so the number fits 64 bits with room to count on.
        if (open > 0 && close > open && digits.isNotEmpty() && digits.length() < 18 && digits.containsOnly ("0123456789"))
        {
            counter = digits.getLargeIntValue();
            // open is an index into the trimmed text, so leading blanks are added back: in "
            // Kick(3)" the trimmed text starts at 1 and open is 4, which gives the stem " Kick".
            stem = base.substring (0, base.indexOf (trimmed) + open);
        }
    }

    juce::String candidate;
    do
        candidate = stem + "(" + juce::String (++counter) + ")";
    while (isTaken (candidate));
    return candidate;
}
} // namespace cmn
