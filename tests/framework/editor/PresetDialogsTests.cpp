/*
 * Drives the preset dialogs as a user would and checks both the files on disk and the state of the
 * editor afterwards. Each test writes presets, starts the editor, triggers a dialog, finds it by
 * its content type and clicks its buttons. Saving is made to fail by replacing the manager's
 * renameFile function, which stays in place until it is set again. Dialog answers may be carried
 * out by posted calls, so results are read after the message queue has run.
 */
#include "PresetEditorFixture.h"

#include <framework/editor/PluginPresetManager_AskUserAboutDelete.h>
#include <framework/editor/PluginPresetManager_AskUserAboutPresetName.h>
#include <framework/editor/PluginPresetManager_AskUserAboutSaveChanges.h>

using namespace orvix::test;
using AskUserAboutSaveChanges = cmn::PluginPresetManager::AskUserAboutSaveChanges;
using AskUserAboutPresetName = cmn::PluginPresetManager::AskUserAboutPresetName;
using AskUserAboutDelete = cmn::PluginPresetManager::AskUserAboutDelete;

namespace
{
using PresetDialogsTest = PresetEditorFixture;
} // namespace

// Each row loads a preset, edits the threshold to 0.9, picks another entry and answers the
// question. Yes saves a user preset in place but sends a factory preset through Save As. The
// switch may happen only after a successful save or a No; a failed save or a Cancel in either
// dialog must leave the edits where they were.
TEST_F (PresetDialogsTest, UnsavedEditsAreDroppedOnlyWhenTheUserSaysSo)
{
    enum class Answer
    {
        yes,
        yesThenCancelSaveAs,
        no,
        cancel
    };
    struct Case
    {
        const char* what;
        bool fromUserPreset;
        Answer answer;
        bool writeFails;
        // The destination is then the edited preset itself, so dropping the edits has to bring
        // back its stored value.
        bool reselectCurrent;
        bool listRebuiltMeanwhile; // a preset that sorts before the target arrives while the question is open
        // Expected afterwards:
        bool switched;     // the target is current and loaded
        // In each row exactly one of switched and editsKept is true, and a save is expected only
        // in rows that also switch.
        bool editsKept;    // still on the edited preset, edits and "*" marker intact
        bool savedInPlace; // the user preset's file holds the edits
        bool savedAsNew;   // "User/Saved" holds the edits
    };
    const Case cases[] = {
        { "user preset, Yes", true, Answer::yes, false, false, false, true, false, true, false },
        { "user preset, Yes, write fails", true, Answer::yes, true, false, false, false, true, false, false },
        { "factory preset, Yes, Save As", false, Answer::yes, false, false, false, true, false, false, true },
        { "factory preset, Yes, Save As fails", false, Answer::yes, true, false, false, false, true, false, false },
        { "factory preset, Yes, Save As cancelled", false, Answer::yesThenCancelSaveAs, false, false, false, false, true, false, false },
        { "user preset, No", true, Answer::no, false, false, false, true, false, false, false },
        { "factory preset, No on the current preset reloads it", false, Answer::no, false, true, false, true, false, false, false },
        { "user preset, Cancel", true, Answer::cancel, false, false, false, false, true, false, false },
        { "factory preset, Cancel", false, Answer::cancel, false, false, false, false, true, false, false },
        { "user preset, Yes, list rebuilt meanwhile", true, Answer::yes, false, false, true, true, false, true, false },
        { "user preset, No, list rebuilt meanwhile", true, Answer::no, false, false, true, true, false, false, false },
        { "factory preset, No, list rebuilt meanwhile", false, Answer::no, false, false, true, true, false, false, false },
    };

    auto factory = writePreset ("Bass/Factory.kvox_preset", "Factory", 0.1f);
    auto target = writePreset ("Bass/Target.kvox_preset", "Target", 0.6f);
    auto user = writePreset ("User/Mine.kvox_preset", "Mine", 0.2f, true);
    const auto saved = presets.getChildFile ("User/Saved.kvox_preset");
    const auto arrived = presets.getChildFile ("Bass/Aardvark.kvox_preset");
    start();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // An earlier row may have saved 0.9 into this file, so it is written afresh with 0.2. The
        // two files that rows may add are deleted for the same reason.
        writePreset ("User/Mine.kvox_preset", "Mine", 0.2f, true);
        saved.deleteFile();
        arrived.deleteFile();
        // Must come after the files are reset and before idOf is used below, so that the ids match
        // what is on disk.
        manager().rebuildPresetList();
        // Removes the failing function an earlier row may have left behind.
        manager().renameFile = nullptr;
        writeErrors.clear();

        const auto start = c.fromUserPreset ? user : factory;
        const auto startThreshold = c.fromUserPreset ? 0.2f : 0.1f;
        const auto destination = c.reselectCurrent ? start : target;
        manager().loadPreset (idOf (start));
        // Makes sure the file starts at 0.2; otherwise the check for 0.9 at the end could pass
        // without any save.
        ASSERT_FLOAT_EQ (storedThreshold (user), 0.2f);
        setThreshold (0.9f);
        ASSERT_TRUE (combo->hasUnsavedChanges());
        // A rename that reports failure makes the save fail without touching folder permissions.
        if (c.writeFails)
            manager().renameFile = [] (const juce::File&, const juce::File&) { return false; };

        // The id is valid for the list as it is now. When Aardvark arrives later, Target moves
        // from 3 to 4 and 3 becomes Factory, so going by the old number after the answer would
        // load the wrong preset.
        manager().selectPreset (idOf (destination));
        drainMessages();
        auto* question = findDialogContent<AskUserAboutSaveChanges>();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (question->getQuestion(), c.fromUserPreset ? "Do you want to save changes?" : "Do you want to save changes as a new preset?");
        if (c.listRebuiltMeanwhile)
        {
            // As a preset dropped onto the editor meanwhile does: the entries after it move one place on.
            writePreset ("Bass/Aardvark.kvox_preset", "Aardvark", 0.3f);
            manager().rebuildPresetList();
        }

        switch (c.answer)
        {
            case Answer::yes:
            case Answer::yesThenCancelSaveAs:
                click (question->getYesButton());
                // A factory preset needs a second dialog for the name. The user preset's save is
                // finished with the Yes alone.
                if (! c.fromUserPreset)
                {
                    auto* nameDialog = findDialogContent<AskUserAboutPresetName>();
                    ASSERT_NE (nameDialog, nullptr);
                    EXPECT_EQ (findDialog()->getName(), "Save Preset As");
                    EXPECT_EQ (nameDialog->getNameField().getText(), "Factory(1)");
                    nameDialog->getNameField().setText ("Saved");
                    // Only the two Yes answers get here, so anything but a plain yes means
                    // cancelling the name dialog.
                    click (c.answer == Answer::yes ? nameDialog->getOkButton() : nameDialog->getCancelButton());
                }
                break;
            case Answer::no:
                click (question->getNoButton());
                break;
            case Answer::cancel:
                click (question->getCancelButton());
                break;
        }
        drainMessages();
        // No dialog may be left open, not even after a failed save.
        EXPECT_EQ (findDialog(), nullptr);

        if (c.switched)
        {
            EXPECT_EQ (currentUid(), uidOf (destination));
            // Target stores 0.6. Reselecting the factory preset must give its own 0.1 again
            // instead of the edited 0.9.
            EXPECT_FLOAT_EQ (threshold(), c.reselectCurrent ? startThreshold : 0.6f);
            EXPECT_FALSE (combo->hasUnsavedChanges());
            // The id is looked up anew, since a rebuilt list may have given the destination
            // another one.
            EXPECT_EQ (combo->getSelectedId(), idOf (destination));
        }
        if (c.editsKept)
        {
            EXPECT_EQ (currentUid(), uidOf (start));
            EXPECT_FLOAT_EQ (threshold(), 0.9f);
            EXPECT_TRUE (combo->hasUnsavedChanges());
            EXPECT_EQ (combo->getText(), c.fromUserPreset ? "Mine" : "Factory");
        }
        // Checked in every row, so a No or Cancel that wrote the edits to the file all the same
        // would show up as 0.9 here.
        EXPECT_FLOAT_EQ (storedThreshold (user), c.savedInPlace ? 0.9f : 0.2f);
        EXPECT_EQ (saved.existsAsFile(), c.savedAsNew);
        if (c.savedAsNew)
        {
            EXPECT_FLOAT_EQ (storedThreshold (saved), 0.9f);
        }
        // Exactly one report for each failed save, and none in the other rows.
        EXPECT_EQ (writeErrors.size(), c.writeFails ? 1 : 0) << "a failed save is reported";
        EXPECT_FLOAT_EQ (storedThreshold (factory), 0.1f) << "factory presets are never overwritten";
    }
}

// Goes through Cancel, Ok, and Ok followed by closing the editor. Only the second may remove a
// file.
TEST_F (PresetDialogsTest, DeleteNamesThePresetAndIsDroppedWithItsManager)
{
    auto a = writePreset ("User/Bass 1.kvox_preset", "Bass 1", 0.1f, true);
    auto b = writePreset ("User/Bass 2.kvox_preset", "Bass 2", 0.2f, true);
    start();
    manager().loadPreset (idOf (b));
    drainMessages();

    editor->deleteCurrentPreset();
    auto* question = findDialogContent<AskUserAboutDelete>();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (findDialog()->getName(), "Delete Preset");
    EXPECT_EQ (question->getQuestion(), "Do you want to delete preset 'Bass 2'?");

    click (question->getCancelButton());
    EXPECT_EQ (findDialog(), nullptr);
    EXPECT_TRUE (b.existsAsFile());

    editor->deleteCurrentPreset();
    question = findDialogContent<AskUserAboutDelete>();
    ASSERT_NE (question, nullptr);
    click (question->getOkButton());
    EXPECT_FALSE (b.exists());
    // Bass 2 was the last entry, so the one before it takes its place.
    EXPECT_EQ (currentUid(), uidOf (a)) << "the neighbour is loaded";
    EXPECT_EQ (combo->getText(), "Bass 1");

    // The editor (and with it the manager) closes between Ok and the posted deletion.
    editor->deleteCurrentPreset();
    question = findDialogContent<AskUserAboutDelete>();
    ASSERT_NE (question, nullptr);
    // Calls the handler directly instead of using click(), so that the deletion is still waiting
    // in the queue when the window closes.
    question->getOkButton().onClick();
    combo.reset();
    window->close();
    // The posted deletion gets its turn now, with the manager gone. It must do nothing, so Bass 1
    // stays on disk.
    drainMessages();
    EXPECT_TRUE (a.existsAsFile());
}

TEST_F (PresetDialogsTest, SaveAsFromTheEditorCallsBackWithTheOutcome)
{
    writePreset ("Punchy bass.kvox_preset", "Punchy bass", 0.4f);
    start();
    // The only preset follows "default", which makes its id 2.
    manager().loadPreset (2);

    // Adds each result to an array owned by the test. It holds a reference, so the array has to
    // outlive every recorder handed to the manager.
    struct Recorder : juce::ModalComponentManager::Callback
    {
        explicit Recorder (juce::Array<int>& r)
            : results (r) {}
        void modalStateFinished (int result) override { results.add (result); }
        juce::Array<int>& results;
    };
    juce::Array<int> results;

    for (bool fails : { false, true })
    {
        // The first round saves normally and reports 1. In the second the rename fails and the
        // callback still runs, but with 0.
        manager().renameFile = fails ? cmn::PresetFile::RenameFunction ([] (const juce::File&, const juce::File&) { return false; }) : nullptr;
        manager().savePresetAs (std::make_unique<Recorder> (results));
        auto* nameDialog = findDialogContent<AskUserAboutPresetName>();
        ASSERT_NE (nameDialog, nullptr);
        click (nameDialog->getOkButton());
    }
    EXPECT_EQ (results, juce::Array<int> ({ 1, 0 }));
    // The name field was left alone, so the suggested name is used and the copy of a factory
    // preset lands in the user folder.
    EXPECT_TRUE (presets.getChildFile ("User/Punchy bass(1).kvox_preset").existsAsFile());

    // Cancel drops the callback unrun.
    manager().savePresetAs (std::make_unique<Recorder> (results));
    click (findDialogContent<AskUserAboutPresetName>()->getCancelButton());
    // Still the two results from the loop; a third would mean that Cancel ran the callback.
    EXPECT_EQ (results.size(), 2);
}

// The dialogs are created directly, without a window, and have their layout as soon as they are
// constructed.
TEST_F (PresetDialogsTest, ButtonsAndFieldsSitWhereTheLayoutPutsThem)
{
    auto a = writePreset ("A.kvox_preset", "A", 0.1f);
    start();
    AskUserAboutPresetName name (manager(), "x", nullptr);
    AskUserAboutSaveChanges changes (manager(), 2, true);
    AskUserAboutDelete remove (manager(), uidOf (a));

    EXPECT_EQ (name.getPrompt().getBounds(), juce::Rectangle<int> (10, 30, 380, 27));
    EXPECT_EQ (name.getNameField().getBounds(), juce::Rectangle<int> (10, 70, 380, 27));
    EXPECT_EQ (name.getOkButton().getBounds(), juce::Rectangle<int> (86, 146, 114, 24));
    EXPECT_EQ (name.getCancelButton().getBounds(), juce::Rectangle<int> (238, 146, 114, 24));

    // Yes and No sit where Ok and Cancel do in the name dialog, and the third button follows at
    // the same step of 152: 86, 238, 390.
    EXPECT_EQ (changes.getYesButton().getBounds(), juce::Rectangle<int> (86, 146, 114, 24));
    EXPECT_EQ (changes.getNoButton().getBounds(), juce::Rectangle<int> (238, 146, 114, 24));
    EXPECT_EQ (changes.getCancelButton().getBounds(), juce::Rectangle<int> (390, 146, 114, 24));

    // These buttons are wider, 129 instead of 114, and start 172 apart.
    EXPECT_EQ (remove.getOkButton().getBounds(), juce::Rectangle<int> (96, 146, 129, 24));
    EXPECT_EQ (remove.getCancelButton().getBounds(), juce::Rectangle<int> (268, 146, 129, 24));

    // Too small for anything: the buttons shrink to nothing rather than reaching outside.
    remove.setSize (15, 5);
    // setSize lays the children out at once, so the bounds can be read without draining messages.
    EXPECT_TRUE (remove.getOkButton().getBounds().isEmpty());
    EXPECT_TRUE (remove.getCancelButton().getBounds().isEmpty());
}
