/*
 * Runs a PluginPresetManager against real files in a temporary home folder, with a test processor
 * for the parameters and a fake combo for the view. A test writes its preset files and then calls
 * start(), because the list is taken from what is on disk at that moment; files written by hand
 * later need rebuildPresetList(). The dialogs are hooks that record their arguments in the
 * fixture, so a test can check which question was asked. The combo's notification and the
 * manager's update are deferred, and settle() runs them in that order before the combo is checked.
 */
#include <framework/processor/PluginPresetManager.h>
#include <framework/processor/PresetFile.h>

#include "PresetTestFolder.h"
#include "TestProduct.h"

#include <plugin/ProductInfo.h>
#include <support/ScopedFileSizeLimit.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using cmn::PluginPresetManager;
using cmn::PresetFile;
using cmn::PresetInfo;
using orvix::test::TestProcessor;

namespace
{
/** The combo as the manager sees it; a change with notification is delivered by deliver(). */
struct FakeCombo : cmn::PresetComboView
{
    void fillPresets (const juce::XmlElement&, int currentItemId) override
    {
        ++fills;
        if (currentItemId > 0)
            selected = currentItemId;
    }
    int getSelectedPresetId() const override { return selected; }
    void selectPresetId (int itemId, bool notify) override
    {
        // Choosing the entry that is already shown raises no change, so selecting the current
        // preset again brings no notification.
        if (itemId == selected)
            return;
        selected = itemId;
        // The flag is kept once set: selectPresetId (2, true) followed by selectPresetId (3,
        // false) leaves 3 selected with one change still to be delivered.
        pendingChange = pendingChange || notify;
    }
    void setHasChanges (bool changes) override { hasChanges = changes; }
    void sendPresetLoaded() override { ++loadedMessages; }

    void deliver()
    {
        // The flag is cleared before the callback runs, so a selection the callback makes with
        // notification stays pending for the next deliver() instead of being wiped afterwards.
        if (std::exchange (pendingChange, false) && onPresetChange)
            onPresetChange();
    }

    int selected = 0, fills = 0, loadedMessages = 0;
    bool hasChanges = false, pendingChange = false;
};

struct PresetManagerTest : ::testing::Test
{
    PresetManagerTest()
    {
        previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        // getPresetsFolder() depends on HOME, so the variable has to point to the temporary folder
        // before the next line asks. Otherwise the tests would create and delete presets in the
        // real home.
        setenv ("HOME", home.root.getFullPathName().toRawUTF8(), 1);
        presets = cmn::PluginProcessor::getPresetsFolder();
        presets.createDirectory();
        // As after an earlier run: the factory presets count as installed, so only the test's files are there.
        presets.getChildFile (cmn::PluginProcessor::factoryPresetsMarkerName).create();
    }

    ~PresetManagerTest() override
    {
        // The manager was built on the processor, so it goes first. HOME is put back after both,
        // so that their teardown still sees the temporary home.
        manager.reset();
        processor.reset();
        setenv ("HOME", previousHome.toRawUTF8(), 1);
    }

    // Writes a preset with a normalised threshold from 0 to 1. Without an explicit uid it gets the
    // one derived from its full path, which tests can predict with makeUid(); passing a uid makes
    // a file whose uid doesn't match its place.
    juce::File writePreset (const juce::String& relativePath, const juce::String& name, float threshold, bool isUser = false,
                            const juce::String& uid = {})
    {
        auto file = presets.getChildFile (relativePath);
        juce::XmlElement element ("KV_Orvix");
        element.setAttribute ("threshold", (double) threshold); // the other parameters are missing on purpose
        element.setAttribute ("uid", uid.isNotEmpty() ? uid : PresetFile::makeUid (file.getFullPathName()));
        element.setAttribute ("preset_name", name);
        if (isUser)
            element.setAttribute ("is_user", "1");
        EXPECT_TRUE (PresetFile::write (element, file).wasOk());
        return file;
    }

    void start()
    {
        processor = std::make_unique<TestProcessor>();
        manager = std::make_unique<PluginPresetManager> (*processor, &combo);
        // The answer is read when the question comes, so a test can change answerOverwrite after
        // start(). It begins as false, which refuses.
        manager->confirmOverwrite = [this] (const juce::File&) { ++overwriteQuestions; return answerOverwrite; };
        manager->showWriteError = [this] (const juce::File& f) { writeErrors.add (f.getFullPathName()); };
        manager->showSaveChangesDialog = [this] (int id, bool asNew) { changesDialogs.add ({ id, asNew }); };
        manager->showSaveAsDialog = [this] (const juce::String& name, auto) { proposedNames.add (name); };
    }

    // Delivering first lets an update requested by the combo's callback be handled in the same
    // call. handleUpdateNowIfNeeded() does nothing when no update is pending, so a change that
    // requested none goes unnoticed here.
    void settle()
    {
        combo.deliver();
        manager->handleUpdateNowIfNeeded();
    }

    // Returns 0 for a file that isn't listed; real entries start at 1, which is the default
    // preset.
    int idOf (const juce::File& file)
    {
        PresetInfo info;
        return manager->findPresetByFile (file, info) ? info.itemId : 0;
    }

    float threshold() { return processor->parameter ("threshold").getValue(); }
    void setThreshold (float v) { processor->parameter ("threshold").setValueNotifyingHost (v); }
    juce::String currentUid() { return processor->getCurrentPresetUid(); }

    orvix::test::PresetTestFolder home;
    juce::String previousHome;
    juce::File presets;
    FakeCombo combo;
    std::unique_ptr<TestProcessor> processor;
    std::unique_ptr<PluginPresetManager> manager;

    bool answerOverwrite = false;
    int overwriteQuestions = 0;
    juce::StringArray writeErrors, proposedNames;
    // The item id that was asked for, and whether the changes would go to a new preset.
    juce::Array<std::pair<int, bool>> changesDialogs;
};
} // namespace

TEST_F (PresetManagerTest, LoadingMakesCurrentAndTracksChanges)
{
    auto soft = writePreset ("Vocals/Soft.kvox_preset", "Soft", 0.25f);
    auto hard = writePreset ("Vocals/Hard.kvox_preset", "Hard", 0.75f);
    start();
    // Two files and the default entry, which has no file.
    EXPECT_EQ (manager->getNumPresets(), 3);

    const auto mixBefore = processor->parameter ("mix").getValue();
    // Moved away from its initial value, so that a load which reset absent parameters would show.
    processor->parameter ("mix").setValueNotifyingHost (0.3f);
    ASSERT_TRUE (manager->loadPreset (idOf (soft)));
    EXPECT_FLOAT_EQ (threshold(), 0.25f);
    EXPECT_FLOAT_EQ (processor->parameter ("mix").getValue(), 0.3f) << "a missing attribute leaves the parameter";
    EXPECT_EQ (currentUid(), PresetFile::makeUid (soft.getFullPathName()));
    EXPECT_FALSE (manager->currentPresetHasChanges()) << "the entry mirrors the processor after a load";

    settle();
    EXPECT_EQ (combo.selected, idOf (soft));
    EXPECT_FALSE (combo.hasChanges);

    setThreshold (0.5f);
    settle();
    EXPECT_TRUE (combo.hasChanges);
    PresetInfo other;
    ASSERT_TRUE (manager->findPresetByFile (hard, other));
    EXPECT_FALSE (other.isModified) << "only the current preset can be modified";

    // Changes are judged by comparing values with the stored ones, so going from 0.25 to 0.5 and
    // back to 0.25 ends with no changes.
    setThreshold (0.25f);
    settle();
    EXPECT_FALSE (combo.hasChanges);

    ASSERT_TRUE (manager->loadPreset (1));
    EXPECT_EQ (currentUid(), PresetFile::defaultUid);
    EXPECT_FLOAT_EQ (processor->parameter ("mix").getValue(), mixBefore);
    EXPECT_FALSE (manager->loadPreset (99));
}

// The history ends up as two steps, the mix edit and then the load. The first undo restores
// threshold and uid together and leaves mix at 0.3; the second restores mix and empties the
// history; two redos bring both back in order.
TEST_F (PresetManagerTest, ALoadIsOneUndoStepOfItsOwn)
{
    auto soft = writePreset ("Soft.kvox_preset", "Soft", 0.25f);
    start();
    // Work posted during construction has to finish before the history is cleared, or it could add
    // steps of its own and upset the canUndo() check further down.
    orvix::test::pumpMessages();
    processor->clearUndoHistory();
    const auto thresholdBefore = threshold();
    const auto mixBefore = processor->parameter ("mix").getValue();

    auto& mix = processor->parameter ("mix");
    mix.beginChangeGesture();
    mix.setValueNotifyingHost (0.3f);
    mix.endChangeGesture();
    orvix::test::pumpMessages();

    // Before: the load joined the user's last edit, and one undo took back both, the preset's name staying.
    const auto uidBefore = currentUid();
    ASSERT_TRUE (manager->loadPreset (idOf (soft)));
    ASSERT_FLOAT_EQ (threshold(), 0.25f);
    processor->undo();
    EXPECT_FLOAT_EQ (threshold(), thresholdBefore);
    EXPECT_FLOAT_EQ (mix.getValue(), 0.3f);
    EXPECT_EQ (currentUid(), uidBefore);
    settle();
    EXPECT_EQ (combo.selected, 1);
    processor->undo();
    EXPECT_FLOAT_EQ (mix.getValue(), mixBefore);
    EXPECT_FALSE (processor->canUndo());
    processor->redo();
    processor->redo();
    EXPECT_FLOAT_EQ (threshold(), 0.25f);
    EXPECT_FLOAT_EQ (mix.getValue(), 0.3f);
    EXPECT_EQ (currentUid(), PresetFile::makeUid (soft.getFullPathName()));
    settle();
    EXPECT_EQ (combo.selected, idOf (soft));
}

// An undo restores the uid only if its preset is still listed. The deleted preset's 0.25 then sits
// under the neighbour's name, whose file holds 0.75, and has to show as a change.
TEST_F (PresetManagerTest, UndoingBackIntoADeletedPresetMarksTheValuesAsChanged)
{
    auto mine = writePreset ("User/Mine.kvox_preset", "Mine", 0.25f, true);
    auto other = writePreset ("User/Other.kvox_preset", "Other", 0.75f, true);
    start();
    ASSERT_TRUE (manager->loadPreset (idOf (mine)));
    const auto otherUid = PresetFile::makeUid (other.getFullPathName());

    // Deleting the current preset loads its neighbour; an undo then brings the deleted preset's values back.
    ASSERT_TRUE (manager->deletePresetByUid (currentUid()));
    ASSERT_EQ (currentUid(), otherUid);
    processor->undo();
    EXPECT_FLOAT_EQ (threshold(), 0.25f);
    EXPECT_EQ (currentUid(), otherUid) << "the deleted preset is no longer there to be named";
    settle();
    EXPECT_EQ (combo.selected, idOf (other));
    EXPECT_TRUE (combo.hasChanges) << "the combo must not show the neighbour as unchanged over other values";

    processor->redo();
    EXPECT_FLOAT_EQ (threshold(), 0.75f);
    EXPECT_EQ (currentUid(), otherUid);
}

TEST_F (PresetManagerTest, AChangeOnTheHostsAudioThreadPostsNothingAndTheComboFollowsIt)
{
    auto soft = writePreset ("Soft.kvox_preset", "Soft", 0.25f);
    start();
    ASSERT_TRUE (manager->loadPreset (idOf (soft)));
    settle();
    ASSERT_FALSE (combo.hasChanges);

    std::thread ([this] { setThreshold (0.5f); }).join(); // as a host automating on its audio thread
    EXPECT_FALSE (manager->isUpdatePending()) << "nothing posted to the message queue from that thread";

    // settle() would not help here, since no update is pending for it to run. The loop pumps
    // messages until the poll notices the change, and the 10 seconds keep a poll that doesn't work
    // from hanging the test.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000; // a watchdog
    while (! combo.hasChanges && juce::Time::getMillisecondCounter() < deadline)
        orvix::test::pumpMessages (10);
    EXPECT_TRUE (combo.hasChanges) << "the message thread's poll takes the change";
}

TEST_F (PresetManagerTest, SelectingAsksAboutChangesAndStepsFollowItemIds)
{
    auto a = writePreset ("A.kvox_preset", "A", 0.1f);
    auto b = writePreset ("B.kvox_preset", "B", 0.2f, true);
    start();
    ASSERT_EQ (manager->getNumPresets(), 3);

    EXPECT_FALSE (manager->canSelectPreviousPreset());
    // Stepping back from entry 1 does nothing, and it adds nothing to the message count checked
    // below.
    manager->selectPreviousPreset();
    settle();
    EXPECT_EQ (currentUid(), PresetFile::defaultUid);

    manager->selectNextPreset();
    settle();
    EXPECT_EQ (currentUid(), PresetFile::makeUid (a.getFullPathName()));
    EXPECT_EQ (combo.loadedMessages, 1);

    manager->selectNextPreset();
    settle();
    EXPECT_EQ (idOf (b), 3);
    EXPECT_FALSE (manager->canSelectNextPreset());
    manager->selectNextPreset();
    settle();
    EXPECT_EQ (combo.selected, 3);

    // B is a user preset and now has unsaved changes, so choosing A asks first. The dialog gets 2,
    // the id that was asked for, not the 3 of the current preset.
    setThreshold (0.9f);
    manager->selectPreset (2);
    settle();
    ASSERT_EQ (changesDialogs.size(), 1);
    EXPECT_EQ (changesDialogs[0], std::make_pair (2, false)) << "a user preset is saved in place";
    EXPECT_FLOAT_EQ (threshold(), 0.9f) << "nothing loaded before the answer";

    // The ids run from 1 to 3, so 0 and 4 are ignored without raising the question, although B is
    // still modified.
    manager->selectPreset (0);
    manager->selectPreset (4);
    EXPECT_EQ (changesDialogs.size(), 1);
}

// A save writes to a second file and renames it over the old one, so replacing renameFile is
// enough to stage a failure at the last step.
TEST_F (PresetManagerTest, SaveReplacesTheFileAtomicallyAndKeepsItWhenTheRenameFails)
{
    auto mine = writePreset ("User/Mine.kvox_preset", "Mine", 0.3f, true);
    start();
    manager->loadPreset (idOf (mine));
    const auto original = mine.loadFileAsString();

    setThreshold (0.6f);
    manager->renameFile = [] (const juce::File&, const juce::File&) { return false; };
    EXPECT_FALSE (manager->savePreset());
    EXPECT_EQ (mine.loadFileAsString(), original);
    // Directories are counted too, so a leftover of either kind next to Mine would be found. The
    // count doesn't descend, which is why the next check looks at the folder above.
    EXPECT_EQ (mine.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_EQ (presets.getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0) << "no temporary file left";
    EXPECT_TRUE (manager->currentPresetHasChanges());

    manager->renameFile = nullptr;
    EXPECT_TRUE (manager->savePreset());
    auto saved = PresetFile::read (mine);
    ASSERT_NE (saved, nullptr);
    EXPECT_FLOAT_EQ ((float) saved->getDoubleAttribute ("threshold"), 0.6f);
    EXPECT_EQ (saved->getStringAttribute ("uid"), PresetFile::makeUid (mine.getFullPathName()));
    EXPECT_EQ (saved->getStringAttribute ("preset_name"), "Mine");
    EXPECT_EQ (saved->getStringAttribute ("is_user"), "1");
    // The file began without mix, so this attribute has to come from the processor's parameters.
    EXPECT_TRUE (saved->hasAttribute ("mix")) << "every parameter is written";
    EXPECT_FALSE (manager->currentPresetHasChanges());

    manager->loadPreset (1);
    EXPECT_FALSE (manager->savePreset()) << "the default entry has no file";
}

TEST_F (PresetManagerTest, SaveNewPresetFoldersNamesAndUids)
{
    writePreset ("Bass/Punchy bass.kvox_preset", "Punchy bass", 0.4f);
    start();
    // The first proposal builds on the current preset's name and adds a number because that name
    // is taken. A uid that isn't in the list gives no name to build on, so "My preset" is
    // proposed.
    manager->loadPreset (2);
    manager->savePresetAs();
    processor->setCurrentPresetUid ("{NOT-IN-LIST}");
    manager->savePresetAs();
    EXPECT_EQ (proposedNames.joinIntoString ("|"), "Punchy bass(1)|My preset");

    const auto user = presets.getChildFile ("User");
    // The part after the last slash becomes the name, and the parts before it become folders under
    // User.
    ASSERT_TRUE (manager->saveNewPreset ("Drums/Kick/My kick"));
    auto kick = user.getChildFile ("Drums/Kick/My kick.kvox_preset");
    ASSERT_TRUE (kick.existsAsFile());
    auto element = PresetFile::read (kick);
    EXPECT_EQ (element->getStringAttribute ("preset_name"), "My kick");
    EXPECT_EQ (element->getStringAttribute ("is_user"), "1");
    EXPECT_EQ (element->getStringAttribute ("uid"), PresetFile::makeUid (kick.getFullPathName()));
    EXPECT_EQ (currentUid(), element->getStringAttribute ("uid"));
    EXPECT_EQ (combo.selected, idOf (kick));
    EXPECT_TRUE (manager->isCurrentPresetUser());

    ASSERT_TRUE (manager->saveNewPreset ("Drums/Kick/My kick"));
    EXPECT_TRUE (user.getChildFile ("Drums/Kick/My kick(2).kvox_preset").existsAsFile());

    // Steps upward are dropped, so the three ".." leave escape/x inside User, and a leading ~ is
    // taken as a plain folder name.
    ASSERT_TRUE (manager->saveNewPreset ("../../../escape/x"));
    ASSERT_TRUE (manager->saveNewPreset ("~/home"));
    EXPECT_TRUE (user.getChildFile ("escape/x.kvox_preset").existsAsFile());
    // The path is joined by hand because getChildFile() treats text starting with ~ as an absolute
    // path and would expand it to the home folder.
    EXPECT_TRUE (juce::File (user.getFullPathName() + "/~/home.kvox_preset").existsAsFile());
    EXPECT_FALSE (home.root.getChildFile ("home.kvox_preset").exists());

    // Nothing remains of this name once the blanks and the slash are taken away, so the file name
    // is just the extension and no preset_name is written.
    ASSERT_TRUE (manager->saveNewPreset (" / "));
    auto unnamed = PresetFile::read (user.getChildFile (".kvox_preset"));
    ASSERT_NE (unnamed, nullptr);
    EXPECT_FALSE (unnamed->hasAttribute ("preset_name"));
    EXPECT_EQ (overwriteQuestions, 0);

    // A plain file where the folder has to go makes the write fail, and the hook gets the full
    // path that couldn't be written.
    user.getChildFile ("Blocked").replaceWithText ("a file where a folder should be");
    EXPECT_FALSE (manager->saveNewPreset ("Blocked/x"));
    EXPECT_EQ (writeErrors.joinIntoString ("|"), user.getChildFile ("Blocked/x.kvox_preset").getFullPathName());
}

// The last argument chooses what happens when the target exists: true refuses without a question,
// false asks through confirmOverwrite. After consent the content is replaced but the uid stays
// {KEEP} rather than {NEW}, so a reference to the preset by uid still finds it.
TEST_F (PresetManagerTest, WritingOverAnExistingFileNeedsConsentAndKeepsItsUid)
{
    auto existing = writePreset ("User/Old.kvox_preset", "Old", 0.1f, true, "{KEEP}");
    start();
    auto element = manager->makePresetXml ("{NEW}", "New");

    EXPECT_FALSE (manager->writePresetFile (*element, existing, true));
    EXPECT_EQ (overwriteQuestions, 0);
    EXPECT_FALSE (manager->writePresetFile (*element, existing, false));
    EXPECT_EQ (overwriteQuestions, 1);
    EXPECT_EQ (PresetFile::read (existing)->getStringAttribute ("preset_name"), "Old");

    answerOverwrite = true;
    EXPECT_TRUE (manager->writePresetFile (*element, existing, false));
    auto written = PresetFile::read (existing);
    EXPECT_EQ (written->getStringAttribute ("preset_name"), "New");
    EXPECT_EQ (written->getStringAttribute ("uid"), "{KEEP}");
}

TEST_F (PresetManagerTest, DeleteRemovesOnlyUserPresetsAndReportsFailure)
{
    auto factory = writePreset ("Factory.kvox_preset", "Factory", 0.1f);
    auto low = writePreset ("User/A.kvox_preset", "A", 0.2f, true);
    auto high = writePreset ("User/B.kvox_preset", "B", 0.3f, true);
    start();
    // The uid depends on the path text, so this still gives the right one after the file is gone.
    const auto uidOf = [] (const juce::File& f) { return PresetFile::makeUid (f.getFullPathName()); };

    EXPECT_FALSE (manager->deletePresetByUid (uidOf (factory)));
    EXPECT_TRUE (factory.existsAsFile());
    EXPECT_FALSE (manager->deletePresetByUid ("{MISSING}"));

    // Four entries become three. B had the highest id, so no entry follows it and the one below,
    // A, is loaded.
    manager->loadPreset (idOf (high));
    ASSERT_TRUE (manager->deletePresetByUid (uidOf (high)));
    EXPECT_FALSE (high.exists());
    EXPECT_EQ (currentUid(), uidOf (low)) << "the neighbour below the highest id is loaded";
    EXPECT_FLOAT_EQ (threshold(), 0.2f);
    EXPECT_EQ (manager->getNumPresets(), 3);

    // A file that can't be deleted (a non-empty folder took its place) is reported and nothing changes.
    low.deleteFile();
    // A plain delete can't remove a folder with something in it, so this makes the deletion fail
    // without relying on file permissions. No rebuild is asked for, so A is still an entry.
    ASSERT_TRUE (low.getChildFile ("inside").createDirectory().wasOk());
    manager->loadPreset (1);
    EXPECT_FALSE (manager->deletePresetByUid (uidOf (low)));
    EXPECT_EQ (currentUid(), PresetFile::defaultUid);
    EXPECT_EQ (manager->getNumPresets(), 3);
}

TEST_F (PresetManagerTest, ImportSkipsJunkAndGivesCopiesNewNamesAndUids)
{
    auto kick = writePreset ("Drums/Kick.kvox_preset", "Kick", 0.4f);
    start();
    const auto user = presets.getChildFile ("User");
    // A listed preset already holds the uid of the file the import will choose, so that uid is taken too.
    writePreset ("Drums/Trap.kvox_preset", "Trap", 0.5f, false, PresetFile::makeUid (user.getChildFile ("Kick(1).kvox_preset").getFullPathName()));
    manager->rebuildPresetList();

    orvix::test::PresetTestFolder dropped;
    auto copy = dropped.write ("Kick.kvox_preset", kick.loadFileAsString());
    auto copy2 = dropped.write ("again/Kick.kvox_preset", kick.loadFileAsString());
    auto junk = dropped.write ("junk.kvox_preset", "definitely not xml <<<");
    // The text would parse as XML, so it is the extension that keeps this file out.
    auto other = dropped.write ("notes.txt", "<KV_Orvix/>");
    // With no preset_name and a foreign root tag the file is still accepted: it is named
    // dropped_preset, and its tag and child element are kept.
    auto unnamed = dropped.write ("unnamed.kvox_preset", "<Whatever threshold=\"0.7\"><child/></Whatever>");

    EXPECT_TRUE (manager->hasPresetFiles ({ other.getFullPathName(), copy.getFullPathName() }));
    EXPECT_FALSE (manager->hasPresetFiles ({ other.getFullPathName() }));

    // Kick is already listed, though in another folder, so the first copy becomes Kick(1) and the
    // second, which meets that one too, becomes Kick(2). Junk in the middle doesn't stop the files
    // after it.
    manager->importPresetFiles ({ copy.getFullPathName(), junk.getFullPathName(), copy2.getFullPathName(),
                                  other.getFullPathName(), unnamed.getFullPathName() });

    juce::StringArray names;
    for (auto& f : user.findChildFiles (juce::File::findFiles, false))
        names.add (f.getFileName());
    // Sorting with case puts capitals before small letters, which is why dropped_preset comes
    // last.
    names.sort (false);
    EXPECT_EQ (names.joinIntoString ("|"), "Kick(1).kvox_preset|Kick(2).kvox_preset|dropped_preset.kvox_preset");

    juce::StringArray uids;
    for (auto& name : names)
    {
        auto element = PresetFile::read (user.getChildFile (name));
        ASSERT_NE (element, nullptr);
        EXPECT_FALSE (element->hasAttribute ("is_user"));
        uids.add (element->getStringAttribute ("uid"));
    }
    uids.add (PresetFile::makeUid (kick.getFullPathName()));
    // Three imported uids, Kick's and the one Trap holds make five. If the first copy had simply
    // taken the uid of its path, it would equal Trap's and removing duplicates would leave four.
    uids.add (PresetFile::makeUid (user.getChildFile ("Kick(1).kvox_preset").getFullPathName()));
    auto distinct = uids;
    distinct.removeDuplicates (false);
    EXPECT_EQ (distinct.size(), uids.size()) << uids.joinIntoString (" ");

    auto imported = PresetFile::read (user.getChildFile ("dropped_preset.kvox_preset"));
    EXPECT_EQ (imported->getTagName(), "Whatever");
    EXPECT_EQ (imported->getNumChildElements(), 1);

    settle();
    EXPECT_EQ (combo.selected, idOf (user.getChildFile ("dropped_preset.kvox_preset"))) << "the last imported file is selected";
    EXPECT_FLOAT_EQ (threshold(), 0.7f);

    manager->importPresetFiles ({ junk.getFullPathName() });
    EXPECT_EQ (user.getNumberOfChildFiles (juce::File::findFiles), 3);

    // A file nested deeply enough to overflow a recursive parser is junk too, on import and in the folder.
    const auto deepText = "<KV_Orvix>" + juce::String::repeatedString ("<a>", 40000) + juce::String::repeatedString ("</a>", 40000) + "</KV_Orvix>";
    manager->importPresetFiles ({ dropped.write ("deep.kvox_preset", deepText).getFullPathName() });
    EXPECT_EQ (user.getNumberOfChildFiles (juce::File::findFiles), 3);
    presets.getChildFile ("Deep.kvox_preset").replaceWithText (deepText);
    manager->rebuildPresetList();

    // A preset just under the reading limit comes out of the writer's layout a little over it: its copy
    // could not be read back, so none is kept.
    const juce::String head = "<KV_Orvix preset_name=\"Near\">\n<notes>", tail = "</notes>\n</KV_Orvix>\n";
    // Sizes the text at 4 bytes below the limit; the characters are ASCII, so length() equals
    // bytes. The read below shows that the source itself is accepted, which leaves the copy as the
    // reason for the unchanged count.
    const auto filler = (int) PresetFile::maxFileSizeBytes - head.length() - tail.length() - 4;
    const auto near = dropped.write ("near.kvox_preset", head + juce::String::repeatedString ("x", filler) + tail);
    ASSERT_NE (PresetFile::read (near), nullptr);
    manager->importPresetFiles ({ near.getFullPathName() });
    EXPECT_EQ (user.getNumberOfChildFiles (juce::File::findFiles), 3);
}

TEST_F (PresetManagerTest, AbSwitchReselectsTheCurrentPresetWithoutLoading)
{
    auto a = writePreset ("A.kvox_preset", "A", 0.1f);
    start();
    manager->loadPreset (idOf (a));
    setThreshold (0.8f);
    // Puts the combo out of step by hand. "other" leaves it there; "ABSC" moves it back to A
    // without notification, so no load follows and the edited 0.8 survives.
    combo.selected = 1;
    manager->actionListenerCallback ("other");
    EXPECT_EQ (combo.selected, 1);
    manager->actionListenerCallback ("ABSC");
    EXPECT_EQ (combo.selected, idOf (a));
    EXPECT_FALSE (combo.pendingChange);
    EXPECT_FLOAT_EQ (threshold(), 0.8f);
}

TEST_F (PresetManagerTest, FactoryPresetsAreInstalledWhenTheirMarkerIsMissing)
{
    start();
    EXPECT_TRUE (manager->ensurePresetFolder());
    EXPECT_EQ (processor->factoryInstalls, 0) << "installed before: a folder emptied by the user stays empty";

    // Takes the marker along with the files, so the rebuild installs again: one factory file and
    // the default entry make two.
    presets.deleteRecursively();
    manager->rebuildPresetList();
    EXPECT_EQ (processor->factoryInstalls, 1);
    EXPECT_EQ (manager->getNumPresets(), 2);

    // A folder left empty by an installation that never ran (its processor went first) is filled.
    presets.getChildFile (cmn::PluginProcessor::factoryPresetsMarkerName).deleteFile();
    presets.getChildFile ("Factory.kvox_preset").deleteFile();
    manager->rebuildPresetList();
    EXPECT_EQ (processor->factoryInstalls, 2);
    EXPECT_EQ (manager->getNumPresets(), 2);
}

TEST_F (PresetManagerTest, FactoryPresetsCountAsInstalledOnlyAfterAWholeInstallationAndAWholeMarker)
{
    start();
    const auto marker = presets.getChildFile (cmn::PluginProcessor::factoryPresetsMarkerName);
    const auto text = juce::String (orvix::product::version) + "\n";
    ASSERT_TRUE (marker.deleteFile());

    processor->factoryInstallSucceeds = false;
    // The call still returns true, because the folder is there even though its contents couldn't
    // be installed.
    EXPECT_TRUE (manager->ensurePresetFolder());
    EXPECT_FALSE (marker.exists()) << "a failed installation is tried again";

    // A disk with no room for the marker, or for all but its last byte.
    processor->factoryInstallSucceeds = true;
    // With no room the marker can't hold a byte; with one byte less than its length it would be
    // cut short. It must not remain in either case, since a marker left behind would stop later
    // installations.
    for (auto room : { (rlim_t) 0, (rlim_t) text.getNumBytesAsUTF8() - 1 })
    {
        SCOPED_TRACE ((int) room);
        orvix::test::ScopedFileSizeLimit limit (room);
        EXPECT_TRUE (manager->ensurePresetFolder());
        EXPECT_FALSE (marker.exists());
    }
    EXPECT_EQ (processor->factoryInstalls, 3);

    EXPECT_TRUE (manager->ensurePresetFolder());
    EXPECT_EQ (marker.loadFileAsString(), text);
    // The whole marker is in place now, so this second call adds nothing to the count of 4.
    EXPECT_TRUE (manager->ensurePresetFolder());
    EXPECT_EQ (processor->factoryInstalls, 4);
}

TEST_F (PresetManagerTest, WithoutACombo)
{
    auto a = writePreset ("A.kvox_preset", "A", 0.1f);
    processor = std::make_unique<TestProcessor>();
    // start() isn't used because it passes the fixture's combo. With none there is no change
    // notification to wait for, so selectPreset() has to load at once, and the update has to cope
    // with the null pointer.
    manager = std::make_unique<PluginPresetManager> (*processor, nullptr);
    manager->selectPreset (idOf (a));
    EXPECT_EQ (currentUid(), PresetFile::makeUid (a.getFullPathName()));
    manager->handleUpdateNowIfNeeded();
}

TEST_F (PresetManagerTest, PresetFolderOpensOnlyThroughTheSeamWithItsNameAsItStands)
{
    // A home whose name a shell would expand, end or run.
    const auto oddHome = home.root.getChildFile ("it's $HOME \"quoted\" `id`");
    ASSERT_TRUE (oddHome.createDirectory());
    // Replaces the fixture's HOME before start(), so the manager's folder lies under the odd name
    // and the presets field doesn't refer to it; the checks use getPresetsFolder() instead.
    setenv ("HOME", oddHome.getFullPathName().toRawUTF8(), 1);
    start();

    EXPECT_FALSE (manager->openPresetsFolder()); // no editor: nothing opens

    juce::Array<juce::File> shown;
    manager->showFolder = [&shown] (const juce::File& folder) {
        shown.add (folder);
        return true;
    };
    EXPECT_TRUE (manager->openPresetsFolder());
    ASSERT_EQ (shown.size(), 1);
    EXPECT_EQ (shown[0], manager->getPresetsFolder());
    EXPECT_TRUE (shown[0].isAChildOf (oddHome));
    EXPECT_TRUE (shown[0].isDirectory()); // made when missing
}
