/*
 * Checks how PresetList turns a preset folder into an XML tree of folders and entries, with the
 * default preset first. Tests write files into a temporary folder, call rebuild() to scan it, and
 * then look entries up by id, file or uid. The expected orders matter because item ids are handed
 * out along them. Further tests cover repeated uids, links that form a cycle, new names for taken
 * ones, and the comparison used for sorting.
 */
#include <framework/processor/PresetFile.h>
#include <framework/processor/PresetList.h>

#include "PresetTestFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

using cmn::PresetFile;
using cmn::PresetList;

namespace
{
const juce::String ext (".kvox_preset");

// The uid and is_user attributes are left out unless asked for, so tests can see what the list
// fills in by itself.
juce::String presetText (const juce::String& name, const juce::String& uid = {}, bool isUser = false)
{
    juce::XmlElement e ("KV_Orvix");
    e.setAttribute ("gain", 0.5);
    if (uid.isNotEmpty())
        e.setAttribute ("uid", uid);
    e.setAttribute ("preset_name", name);
    if (isUser)
        e.setAttribute ("is_user", "1");
    return e.toString();
}

// Its gain differs from the 0.5 in presetText(), so the default entry can be told from one read
// from a file. It has no preset_name; the list shows it as "default".
juce::XmlElement defaultPreset()
{
    juce::XmlElement e ("KV_Orvix");
    e.setAttribute ("gain", 0.25);
    e.setAttribute ("uid", PresetFile::defaultUid);
    return e;
}

/** Display order of the tree: entry names and folder names in brackets, depth first. */
void describe (const juce::XmlElement& parent, juce::StringArray& out, juce::Array<int>* ids = nullptr)
{
    for (auto* child : parent.getChildIterator())
    {
        // A folder's name goes out before its content. Folders add nothing to ids, so ids lines up
        // with the entries alone.
        if (PresetList::isFolder (*child))
        {
            out.add ("[" + child->getStringAttribute ("name") + "]");
            describe (*child, out, ids);
        }
        else
        {
            // The "?" shows up for an entry without a name, such as one whose file could not be
            // parsed.
            out.add (child->getStringAttribute ("preset_name", "?"));
            if (ids != nullptr)
                ids->add (child->getIntAttribute ("itemId"));
        }
    }
}

struct PresetListTest : ::testing::Test
{
    orvix::test::PresetTestFolder folder;
    PresetList list { ext };

    // Scans the disk as it is now, so files have to be written before this call.
    void rebuild() { list.rebuild (folder.root, defaultPreset()); }
};
} // namespace

TEST_F (PresetListTest, OrderIsDefaultFoldersEntriesUserAndIdsFollowIt)
{
    folder.write ("User/Mine.kvox_preset", presetText ("Mine", {}, true));
    folder.write ("Drums/Snare.kvox_preset", presetText ("Snare"));
    folder.write ("Drums/Kick.kvox_preset", presetText ("Kick"));
    folder.write ("1 Bass & <Sub>/a.kvox_preset", presetText ("a"));
    folder.write ("loose.kvox_preset", presetText ("loose"));
    folder.write ("Upper.KVOX_PRESET", presetText ("Upper"));
    folder.write (".hidden.kvox_preset", presetText ("hidden"));
    folder.write ("notes.txt", "x");
    // Holds valid preset text but is left out, because the extension decides what is listed.
    // Upper.KVOX_PRESET is listed, as case is ignored there.
    folder.write ("temp.tmp", presetText ("temp"));
    folder.write ("Drums/Deep/user/Inner.kvox_preset", presetText ("Inner"));
    folder.write ("Drums/Deep/Alpha/A.kvox_preset", presetText ("A"));
    folder.root.getChildFile ("Empty").createDirectory();

    rebuild();

    juce::StringArray order;
    juce::Array<int> ids;
    describe (list.getTree(), order, &ids);
    // At each level folders come before entries and names sort without regard to case, so "loose"
    // precedes "Upper". The top User folder is the exception and follows the loose entries. A
    // folder without presets is still listed.
    EXPECT_EQ (order.joinIntoString ("|"),
               "default|[1 Bass & <Sub>]|a|[Drums]|[Deep]|[Alpha]|A|[user]|Inner|Kick|Snare|[Empty]|hidden|loose|Upper|[User]|Mine");
    EXPECT_EQ (list.getNumPresets(), 10);
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ (ids[i], i + 1) << "item ids follow display order, so previous and next follow the menu";

    // "1 Bass & <Sub>" could not be a tag name, so folder names are kept in an attribute and
    // survive the round trip.
    auto reparsed = juce::parseXML (list.getTree().toString());
    ASSERT_NE (reparsed, nullptr) << "folder names never become tag names";
    EXPECT_TRUE (reparsed->isEquivalentTo (&list.getTree(), false));

    auto* def = list.findEntryById (1);
    ASSERT_NE (def, nullptr);
    // The tag is "preset" followed by the item id. No file stands behind this entry, hence no
    // preset_file.
    EXPECT_EQ (def->getTagName(), "preset1");
    EXPECT_EQ (def->getStringAttribute ("uid"), PresetFile::defaultUid);
    EXPECT_EQ (def->getStringAttribute ("is_user"), "0");
    EXPECT_EQ (def->getDoubleAttribute ("gain"), 0.25);
    EXPECT_FALSE (def->hasAttribute ("preset_file"));
}

TEST_F (PresetListTest, EntriesCarryListKeysAndUidsFromPathsWhenMissing)
{
    auto kick = folder.write ("Drums/Kick.kvox_preset", presetText ("Kick", "{STORED}"));
    auto bare = folder.write ("Drums/Bare.kvox_preset", presetText ("Bare"));
    auto junk = folder.write ("Drums/Junk.kvox_preset", "<<< not xml");
    rebuild();

    auto info = PresetList::readPresetInfo (*list.findEntryByFile (kick));
    EXPECT_EQ (info.uid, "{STORED}");
    EXPECT_EQ (info.presetName, "Kick");
    EXPECT_EQ (info.presetFile, kick);
    EXPECT_FALSE (info.isUser);

    // The file has no uid, so the list derives one from its path. It stays the same for as long as
    // the file keeps its path.
    auto bareUid = list.findEntryByFile (bare)->getStringAttribute ("uid");
    EXPECT_EQ (bareUid, PresetFile::makeUid (bare.getFullPathName()));
    rebuild();
    EXPECT_EQ (list.findEntryByFile (bare)->getStringAttribute ("uid"), bareUid) << "stable across scans";

    // A file that cannot be parsed still gets an entry, without a preset_name.
    auto* junkEntry = list.findEntryByFile (junk);
    ASSERT_NE (junkEntry, nullptr);
    EXPECT_EQ (junkEntry->getNumAttributes(), 3) << "only uid, itemId and preset_file";
    EXPECT_EQ (junkEntry->getStringAttribute ("uid"), PresetFile::makeUid (junk.getFullPathName()));

    // An empty uid matches nothing.
    EXPECT_EQ (list.findEntryByUid ({}), nullptr);
    EXPECT_EQ (list.findEntryByUid ("{stored}"), nullptr) << "uids compare exactly";
    EXPECT_EQ (list.findEntryByFile (folder.root.getChildFile ("Drums/kick.kvox_preset")), nullptr);
    EXPECT_EQ (list.findEntryById (list.getNumPresets() + 1), nullptr);
}

TEST_F (PresetListTest, DuplicateUidsGetFreshOnesAndTheOriginalKeepsItsOwn)
{
    // The path is needed before the file exists, because the uid stored in the file is derived
    // from it.
    auto original = folder.root.getChildFile ("Drums/Kick.kvox_preset");
    folder.write ("Drums/Kick.kvox_preset", presetText ("Kick", PresetFile::makeUid (original.getFullPathName())));
    // The copy sorts before the original and carries the same uid. The original still keeps it,
    // because that uid matches its own path; the copy gets one made from its new path.
    auto copy = folder.write ("Drums/A copy of Kick.kvox_preset", original.loadFileAsString());
    // {SAME} belongs to neither path, so the first of the two in display order keeps it.
    auto twinA = folder.write ("X/a.kvox_preset", presetText ("a", "{SAME}"));
    auto twinB = folder.write ("X/b.kvox_preset", presetText ("b", "{SAME}"));
    // The uid of the default preset stays with entry 1, even if a file claims it.
    auto sneaky = folder.write ("X/c.kvox_preset", presetText ("c", PresetFile::defaultUid));
    rebuild();

    auto uidOf = [this] (const juce::File& f) { return list.findEntryByFile (f)->getStringAttribute ("uid"); };
    EXPECT_EQ (uidOf (original), PresetFile::makeUid (original.getFullPathName()));
    EXPECT_EQ (uidOf (copy), PresetFile::makeUid (copy.getFullPathName()));
    EXPECT_EQ (uidOf (twinA), "{SAME}");
    EXPECT_NE (uidOf (twinB), "{SAME}");
    EXPECT_NE (uidOf (sneaky), PresetFile::defaultUid);
    EXPECT_EQ (list.findEntryByUid (PresetFile::defaultUid)->getIntAttribute ("itemId"), 1);
    EXPECT_EQ (copy.loadFileAsString(), original.loadFileAsString()) << "files are not rewritten";
}

TEST_F (PresetListTest, SymbolicLinkCyclesEndAndOtherLinksAreFollowed)
{
    folder.write ("Drums/Kick.kvox_preset", presetText ("Kick"));
    // Drums/loop points back to the root and Alias points to Drums, so the scan meets one cycle
    // and one harmless second route.
    ASSERT_EQ (::symlink (folder.root.getFullPathName().toRawUTF8(),
                          folder.root.getChildFile ("Drums/loop").getFullPathName().toRawUTF8()),
               0);
    ASSERT_EQ (::symlink (folder.root.getChildFile ("Drums").getFullPathName().toRawUTF8(),
                          folder.root.getChildFile ("Alias").getFullPathName().toRawUTF8()),
               0);
    rebuild();

    juce::StringArray order;
    describe (list.getTree(), order);
    // Under Alias the loop leads to the root, which is already being scanned, so it is listed but
    // stays empty. Drums is scanned again although Alias showed the same content, because a folder
    // is skipped only inside itself.
    EXPECT_EQ (order.joinIntoString ("|"), "default|[Alias]|[loop]|Kick|[Drums]|[loop]|Kick");
}

TEST_F (PresetListTest, MissingFolderGivesOnlyTheDefaultEntry)
{
    list.rebuild (folder.root.getChildFile ("missing"), defaultPreset());
    EXPECT_EQ (list.getNumPresets(), 1);
    EXPECT_EQ (list.getTree().getNumChildElements(), 1);
}

TEST_F (PresetListTest, UniqueNames)
{
    // The file names lose their brackets while the preset_name inside keeps them, so the checks
    // below depend on the stored names. "My Preset" is there to make the fallback for an empty
    // name taken as well.
    for (auto name : { "My Preset", "Bass (3)", "Punchy bass", "x(2)", "Trail )" })
        folder.write (juce::String (name).removeCharacters ("()") + ".kvox_preset", presetText (name));
    rebuild();

    EXPECT_TRUE (list.presetNameExists ("DEFAULT"));
    EXPECT_TRUE (list.presetNameExists ("punchy BASS"));
    EXPECT_FALSE (list.presetNameExists ("Punchy"));

    // The first number is (1), and a number already in brackets is raised, so "x(2)" gives "x(3)".
    // "Trail )" ends in a bracket without a number and gets a new one.
    const std::pair<const char*, const char*> cases[] = {
        { "", "My Preset(1)" },
        { "Fresh", "Fresh" },
        { "Punchy bass", "Punchy bass(1)" },
        { "Bass (3)", "Bass (4)" },
        { "Default", "Default(1)" },
        { "x(2)", "x(3)" },
        { "Trail )", "Trail )(1)" },
    };
    for (auto& [name, expected] : cases)
        EXPECT_EQ (list.makeUniquePresetName (name), expected) << name;
}

TEST (PresetListOrder, CompareEntries)
{
    // Ids 9 and 10 must compare as numbers, since as text "10" would come first. In the same way
    // "alpha" precedes "Beta" only if case is ignored.
    juce::XmlElement user ("folder"), alpha ("folder"), beta ("folder"), entry9 ("preset9"), entry10 ("preset10"), def ("preset1");
    user.setAttribute ("name", "user");
    alpha.setAttribute ("name", "alpha");
    beta.setAttribute ("name", "Beta");
    entry9.setAttribute ("uid", "a");
    entry9.setAttribute ("itemId", 9);
    entry10.setAttribute ("uid", "b");
    entry10.setAttribute ("itemId", 10);
    def.setAttribute ("uid", PresetFile::defaultUid);

    const juce::XmlElement* sorted[] = { &def, &alpha, &beta, &entry9, &entry10, &user };
    // Comparing each pair both ways, and each element with itself, shows that the order is
    // consistent enough to sort by. jlimit() reduces the result to its sign, as its size carries
    // no meaning.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ (juce::jlimit (-1, 1, PresetList::comparePresetEntries (*sorted[i], *sorted[j])), i < j ? -1 : (i > j ? 1 : 0))
                << i << " " << j;
}
