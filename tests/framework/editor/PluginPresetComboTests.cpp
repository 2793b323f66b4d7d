/*
 * Checks the preset combo on a running editor: which menu it builds, what it does with a choice,
 * and how it paints unsaved changes. Presets are written as files first, then start() brings up
 * the editor, and loadPreset makes one of them current. Ids come from the manager's list, so they
 * are looked up after the list is built. Much of the work is posted to the message queue, which is
 * why drainMessages stands between an action and the checks on its result.
 */
#include "PresetEditorFixture.h"

#include <framework/editor/PluginPresetManager_AskUserAboutSaveChanges.h>

using namespace orvix::test;

namespace
{
/** A menu as text: items by "|", separators "-", ticked items marked "+", submenus in brackets. */
juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray parts;
    // The iterator stays on one menu level by default, so the recursion below is what brings in
    // the submenus.
    for (juce::PopupMenu::MenuItemIterator iterator (menu); iterator.next();)
    {
        auto& item = iterator.getItem();
        auto text = item.isSeparator ? juce::String ("-") : item.text;
        // The tick goes in front of the text before the submenu is appended, so a ticked folder
        // with a ticked preset reads "+Drums[+Kick]".
        if (item.isTicked)
            text = "+" + text;
        if (item.subMenu != nullptr)
            text << "[" << describe (*item.subMenu) << "]";
        parts.add (text);
    }
    return parts.joinIntoString ("|");
}

// A file to put into the preset folder for one case. If the path does not end in ".kvox_preset",
// an empty file is made instead and name and isUser are not used.
struct PresetSpec
{
    const char* path;
    const char* name;
    bool isUser;
};

using PresetComboTest = PresetEditorFixture;
} // namespace

// Runs each folder layout through the same editor and compares the whole menu as text. In the last
// case Hard is current, so its parents Drums and Kick are ticked too, while Snare beside them is
// not. The separator divides the factory entries from the user ones.
TEST_F (PresetComboTest, MenuFollowsTheFolderAndTicksThePathToTheCurrentPreset)
{
    struct Case
    {
        const char* what;
        std::vector<PresetSpec> presets;
        const char* current; // path of the preset made current, or null for "default"
        const char* expectedMenu;
        const char* expectedText;
    };
    const Case cases[] = {
        { "only user presets", { { "User/B.kvox_preset", "B", true }, { "User/A.kvox_preset", "A", true } }, nullptr, "+default|-|A|B", "default" },
        { "a category of empty folders is hidden",
          { { "Drums/Kick.kvox_preset", "Kick", false }, { "Empty/Inner/readme.txt", "", false } },
          "Drums/Kick.kvox_preset",
          "default|+Drums[+Kick]",
          "Kick" },
        { "an unnamed preset", { { "Pads/Nameless.kvox_preset", "", false } }, "Pads/Nameless.kvox_preset", "default|+Pads[+(Unnamed preset)]", "(Unnamed preset)" },
        { "the current preset in a subfolder; \"User\" itself is no submenu",
          { { "Drums/Kick/Hard.kvox_preset", "Hard", false },
            { "Drums/Snare.kvox_preset", "Snare", false },
            { "Loose.kvox_preset", "Loose", false },
            { "User/Mine/Deep.kvox_preset", "Deep", true },
            { "User/Top.kvox_preset", "Top", true } },
          "Drums/Kick/Hard.kvox_preset",
          "default|+Drums[+Kick[+Hard]|Snare]|Loose|-|Mine[Deep]|Top",
          "Hard" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Wiping the folder also removes the marker file, so it has to be created again for each
        // case, and no preset of the case before can show up in this menu.
        presets.deleteRecursively();
        presets.createDirectory();
        presets.getChildFile (cmn::PluginProcessor::factoryPresetsMarkerName).create();
        for (auto& p : c.presets)
        {
            if (juce::String (p.path).endsWith (".kvox_preset"))
                writePreset (p.path, p.name, 0.5f, p.isUser);
            else
                presets.getChildFile (p.path).create(); // a folder holding no preset
        }

        // Only the first case starts the editor, once its files are on disk. The later ones depend
        // on rebuildPresetList to notice the new folder contents.
        if (combo == nullptr)
            start();
        manager().rebuildPresetList();
        // Id 1 is the "default" entry, which heads the list in every case.
        manager().loadPreset (c.current != nullptr ? idOf (presets.getChildFile (c.current)) : 1);
        drainMessages();

        EXPECT_EQ (describe (combo->makePopupMenu()), juce::String (c.expectedMenu));
        EXPECT_EQ (combo->getText(), juce::String (c.expectedText));
        EXPECT_FALSE (combo->hasUnsavedChanges());
    }
}

// With edits pending, a choice must open the question and leave preset, threshold and selected
// entry alone. Without edits the same choice loads B straight away. Both ways of choosing go
// through identical checks.
TEST_F (PresetComboTest, ArrowKeysAndMenuChoicesAskBeforeDroppingChanges)
{
    auto a = writePreset ("A.kvox_preset", "A", 0.1f);
    auto b = writePreset ("B.kvox_preset", "B", 0.2f);
    start();
    manager().loadPreset (idOf (a));
    drainMessages();

    enum class Trigger
    {
        downKey,
        menuChoice
    };
    for (auto trigger : { Trigger::downKey, Trigger::menuChoice })
    {
        SCOPED_TRACE (trigger == Trigger::downKey ? "Down key" : "menu choice");
        auto choose = [&] {
            if (trigger == Trigger::menuChoice)
            {
                // Hands over the id as if the menu had just closed with it, so no popup has to be
                // opened.
                cmn::PluginPresetCombo::onPresetMenuResult (idOf (b), combo.get());
            }
            else
            {
                // Through the window, as a key press reaches the focused combo.
                combo->grabKeyboardFocus();
                // A failing ASSERT in here leaves only the lambda, not the test, so the checks
                // after choose() would still run.
                ASSERT_TRUE (combo->hasKeyboardFocus (false));
                ASSERT_NE (window->getWindow().getPeer(), nullptr);
                window->getWindow().getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::downKey));
            }
            drainMessages();
        };

        // The round before ended on B, so A has to be loaded again.
        manager().loadPreset (idOf (a));
        setThreshold (0.7f);
        ASSERT_TRUE (combo->hasUnsavedChanges());

        choose();
        auto* question = findDialogContent<cmn::PluginPresetManager::AskUserAboutSaveChanges>();
        ASSERT_NE (question, nullptr);
        EXPECT_EQ (findDialog()->getName(), "Preset has changes");
        EXPECT_EQ (question->getQuestion(), "Do you want to save changes as a new preset?");
        EXPECT_EQ (currentUid(), uidOf (a)) << "nothing loaded before the answer";
        EXPECT_FLOAT_EQ (threshold(), 0.7f);
        EXPECT_EQ (combo->getSelectedId(), idOf (a));
        click (question->getCancelButton());
        EXPECT_EQ (findDialog(), nullptr);
        EXPECT_FLOAT_EQ (threshold(), 0.7f);

        // Without changes the next entry loads at once.
        setThreshold (0.1f);
        // Going back to the stored value 0.1 is enough to count as unchanged, even though the
        // parameter was moved in between.
        ASSERT_FALSE (combo->hasUnsavedChanges());
        int loadedMessages = 0;
        // Counts change messages. They arrive through the message queue, so the count is complete
        // only after the drain inside choose().
        struct Counter : juce::ChangeListener
        {
            explicit Counter (int& n)
                : count (n) {}
            void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
            int& count;
        } counter (loadedMessages);
        combo->addChangeListener (&counter);
        choose();
        // The counter is a local of this loop round and must be taken off before it goes out of
        // scope, or the combo would keep a dangling pointer.
        combo->removeChangeListener (&counter);
        EXPECT_EQ (findDialog(), nullptr);
        EXPECT_EQ (currentUid(), uidOf (b));
        EXPECT_FLOAT_EQ (threshold(), 0.2f);
        EXPECT_EQ (loadedMessages, 1) << "the toolbar hears of the load";
    }

    // Down from the last entry does nothing.
    manager().loadPreset (idOf (b));
    drainMessages();
    // The key is still reported as handled, although there is no entry below B to go to.
    EXPECT_TRUE (combo->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    drainMessages();
    EXPECT_EQ (currentUid(), uidOf (b));

    // A display refresh (a parameter gesture, say) handled before the posted change keeps the chosen entry.
    combo->keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    manager().parameterGestureChanged (0, true);
    // Runs a pending update right here, ahead of the change the Up key has posted. If that refresh
    // put the selection back to B, A would not be loaded below.
    manager().handleUpdateNowIfNeeded();
    drainMessages();
    EXPECT_EQ (currentUid(), uidOf (a));
}

TEST_F (PresetComboTest, PaintsTheChangesMarkerLeftOfTheName)
{
    auto a = writePreset ("A.kvox_preset", "A", 0.1f);
    start();
    manager().loadPreset (idOf (a));
    drainMessages();

    // Paints the combo into an image and counts the bright pixels in columns 2 to 17 over its full
    // height. The count is 0 without changes, so the preset's name must not reach into that strip.
    auto markerPixels = [&] {
        auto image = combo->createComponentSnapshot (combo->getLocalBounds());
        int lit = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 2; x < 18; ++x)
                lit += image.getPixelAt (x, y).getBrightness() > 0.4f ? 1 : 0;
        return lit;
    };
    EXPECT_EQ (markerPixels(), 0);
    setThreshold (0.6f);
    EXPECT_TRUE (combo->hasUnsavedChanges());
    EXPECT_GT (markerPixels(), 0);
}
