/*
 * Drives the editor's main menu as a user would and checks its rows, its layout and what each
 * choice leads to, up to the update check against servers on loopback. The fixture owns a
 * processor and opens an editor on request, because the editor takes the standalone flag and the
 * home folder from its surroundings when it is made. Clicks go straight to the list's components,
 * while the chosen action is posted to the message loop, so tests pump that loop before they look
 * at the result. Surroundings changed by a test must be set before opening and put back
 * afterwards.
 */
#include "online/OnlineTestHelpers.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestPluginEditor.h"

#include <framework/editor/AudioSettingsHost.h>
#include <framework/editor/FullClientDialog.h>
#include <framework/editor/PluginAboutBox.h>
#include <framework/editor/PluginEditor_MainMenuContent.h>
#include <framework/editor/PluginEditor_MainMenuHeader.h>
#include <online/PluginLatestVersionUserDialog.h>
#include <online/UpdateTexts.h>
#include <online/VersionIsAppOfDateDialog.h>
#include <plugin/ProductInfo.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace orvix::test;

namespace
{
// Never meant to make an application: what matters is that its address is not null.
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

/** Makes the editor believe it runs in the standalone program. */
struct ScopedStandalone
{
    // JUCE takes a process for a standalone program when this function pointer is set, so setting
    // it is enough and no application object comes into being.
    ScopedStandalone() { juce::JUCEApplicationBase::createInstance = &noApplication; }
    // Sets null and not the earlier value, so two of these must not overlap.
    ~ScopedStandalone() { juce::JUCEApplicationBase::createInstance = nullptr; }
};

/** A prepared test product whose editor is made on request, after the test has set up its world. */
struct MenuTest : ::testing::Test
{
    MenuTest()
    {
        processor.editorOptions.controlPanelSize = {};
        processor.prepareToPlay (48000.0, 512);
    }

    // Runs before the members go, while the processor can still be told that its editor is
    // closing.
    ~MenuTest() override { closeEditor(); }

    cmn::PluginEditor& openEditor()
    {
        // Close an open editor first. JUCE hands back the one it already has, and resetting the
        // pointer to the same object would delete it.
        editor.reset (dynamic_cast<TestPluginEditor*> (processor.createEditorIfNeeded()));
        // Without animation the drawer is in its final place as soon as it is shown or hidden, so
        // its state can be checked at once.
        editor->getMainMenuPanel().animate = false;
        return *editor;
    }

    void closeEditor()
    {
        // The processor has to forget the editor before it is deleted, or the next opening would
        // get a dangling pointer. A second call finds null and does nothing.
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Needs an open editor, and the reference ends with it.
    cmn::PluginEditor::MainMenuContent::MainMenuList& list() { return editor->getMainMenuContent()->getList(); }

    juce::StringArray rowNames()
    {
        juce::StringArray names;
        for (auto& item : editor->getMainMenuItems())
            names.add (item.name);
        return names;
    }

    /** A press and release at a point of the list, as the mouse gives them to the component under it. */
    void clickList (juce::Point<int> position)
    {
        auto* target = list().getComponentAt (position);
        // In a helper this assertion leaves only the helper, not the test that called it; the
        // failure is still recorded.
        ASSERT_NE (target, nullptr);
        // Mouse events carry positions relative to the component that receives them, so the list
        // position is converted to the target's own.
        const auto local = target->getLocalPoint (&list(), position).toFloat();
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), local, juce::ModifierKeys::leftButtonModifier,
                                      juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, target, target, now, local, now, 1, false);
        target->mouseDown (press);
        // The release is at the same point as the press, which makes this a click and not a drag.
        target->mouseUp (press.withNewPosition (local));
    }

    // Aims at the middle of the row: with rows of 44 px, row 1 is clicked at y = 44 + 22 = 66.
    // This holds while the list is not scrolled.
    void clickRow (int row) { clickList ({ 100, row * list().getRowHeight() + list().getRowHeight() / 2 }); }

    /** Points the action of the named row at a counter. */
    int& countActionsOf (const juce::String& name)
    {
        // The real action is replaced and no longer runs. A name that matches no row changes
        // nothing. The counter is shared by all names and belongs to the fixture, so the returned
        // reference outlives the editor.
        for (auto& item : editor->getMainMenuItems())
            if (item.name == name)
                item.action = [this] { ++actionsRun; };
        return actionsRun;
    }

    /** The message shown over the editor, or null. */
    cmn::VersionIsAppOfDateDialog* findMessage()
    {
        // Messages are dialogs placed inside the editor, so its direct children are searched, and
        // the dialog's content decides whether it is the kind looked for.
        for (auto* child : editor->getChildren())
            if (auto* dialog = dynamic_cast<cmn::FullClientDialog*> (child))
                if (auto* message = dynamic_cast<cmn::VersionIsAppOfDateDialog*> (dialog->getContent()))
                    return message;
        return nullptr;
    }

    // Unlike the messages, this is a window of its own, so it is looked for on the desktop and not
    // among the editor's children.
    static cmn::PluginLatestVersionUserDialog* findNewVersionWindow()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
                if (auto* content = dynamic_cast<cmn::PluginLatestVersionUserDialog*> (window->getContentComponent()))
                    return content;
        return nullptr;
    }

    // Declared before the editor so that it is destroyed after it.
    ShellTestProcessor processor;
    std::unique_ptr<TestPluginEditor> editor;
    int actionsRun = 0;
};
} // namespace

TEST_F (MenuTest, PlugInHasFourRowsAndTheProgramSix)
{
    openEditor();
    EXPECT_EQ (rowNames(), juce::StringArray ("Reset to defaults", "Open preset folder...", "Check for latest update...", "About..."));
    EXPECT_EQ (editor->getNumRows(), 4);
    EXPECT_EQ (list().getModel(), editor.get());
    // The rows are settled when an editor is made, so the standalone part needs a new one.
    closeEditor();

    const ScopedStandalone standalone;
    openEditor();
    EXPECT_EQ (rowNames(), juce::StringArray ("Audio/MIDI Settings...", "Reset to defaults", "Open preset folder...",
                                              "Check for latest update...", "About...", "Quit"));
    EXPECT_EQ (editor->getNumRows(), 6);
    EXPECT_EQ (editor->getMouseCursorForRow (5), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST_F (MenuTest, DrawerHoldsHeaderListAndFooterInTheirPlaces)
{
    openEditor();
    auto& drawer = editor->getMainMenuPanel();
    // The drawer is opened first so that its parts have been laid out when their bounds are read.
    drawer.showOrHide (true);

    auto* header = dynamic_cast<cmn::PluginEditor::MainMenuHeader*> (drawer.getTitleBarComponent());
    ASSERT_NE (header, nullptr);
    EXPECT_EQ (header->getBounds(), juce::Rectangle<int> (0, 0, 250, 60));
    EXPECT_EQ (header->getLogoArea(), juce::Rectangle<int> (15, 15, 30, 30));
    EXPECT_EQ (header->getScaledLogo().getBounds(), juce::Rectangle<int> (0, 0, 30, 30));

    auto* content = editor->getMainMenuContent();
    ASSERT_NE (content, nullptr);
    // The header takes the top 60 px, the footer the bottom 60 px of the content, and the list
    // what is left between them.
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 60, 250, editor->getHeight() - 60));
    EXPECT_EQ (content->getFooter().getBounds(), juce::Rectangle<int> (0, content->getHeight() - 60, 250, 60));
    EXPECT_EQ (content->getList().getBounds(), juce::Rectangle<int> (0, 0, 250, content->getHeight() - 60));

    // The 16-px main font: 17.6-px rows of 44 px, an 18.4-px first footer line.
    EXPECT_EQ (list().getRowHeight(), 44);
    EXPECT_NEAR (cmn::PluginEditor::MainMenuContent::MainMenuFooter::getTitleFont().getHeight(), 18.4f, 1.0e-4f);
    EXPECT_EQ (cmn::PluginEditor::MainMenuContent::MainMenuFooter::getTitleText(), "Korvane KV Orvix");
    EXPECT_EQ (cmn::PluginEditor::MainMenuContent::MainMenuFooter::getVersionText(), "Version 2.3.0");
    EXPECT_EQ (list().findColour (juce::ListBox::backgroundColourId), juce::Colour (0xff17212b));
    EXPECT_EQ (list().findColour (juce::ListBox::textColourId), juce::Colour (0xfffcfcfc));
}

TEST_F (MenuTest, LowHeaderShrinksTheLogoAndNoLogoLeavesTheFill)
{
    openEditor();
    cmn::PluginEditor::MainMenuHeader header (*editor);
    header.setSize (250, 40);
    // The logo keeps its top margin of 15 px and its width of 30, and loses height: 40 - 15 = 25.
    EXPECT_EQ (header.getLogoArea(), juce::Rectangle<int> (12, 15, 30, 25));
    EXPECT_EQ (header.getScaledLogo().getBounds(), juce::Rectangle<int> (0, 0, 30, 25));
    header.setSize (250, 10);
    // A header of 10 px ends above the 15 px margin, so no room is left for a logo, and the scaled
    // picture must be invalid instead of having a size of zero.
    EXPECT_TRUE (header.getLogoArea().isEmpty());
    EXPECT_FALSE (header.getScaledLogo().isValid());

    struct NoLogoProcessor : ShellTestProcessor
    {
        int getIconResourceId() const override { return -1; }
    };
    NoLogoProcessor noLogo;
    noLogo.editorOptions.controlPanelSize = {};
    // Declared after its processor and therefore destroyed before it.
    std::unique_ptr<juce::AudioProcessorEditor> other (noLogo.createEditorIfNeeded());
    auto& otherHeader = *dynamic_cast<cmn::PluginEditor::MainMenuHeader*> (
        dynamic_cast<cmn::PluginEditor&> (*other).getMainMenuPanel().getTitleBarComponent());
    EXPECT_TRUE (otherHeader.getLogoArea().isEmpty());
    juce::Image pixels (juce::Image::ARGB, 250, 60, true);
    {
        // The inner block ends the graphics context before the pixels are read.
        juce::Graphics g (pixels);
        otherHeader.paintEntireComponent (g, true);
    }
    // The point lies in the middle of the logo's usual place, 15 to 45 in both directions, so the
    // header's fill can show there only if no logo was drawn.
    EXPECT_EQ (pixels.getPixelAt (30, 30), juce::Colour (0xff276899));
    // This editor is not the fixture's, so its processor has to be told here, before the pointer
    // deletes it.
    noLogo.editorBeingDeleted (other.get());
}

TEST_F (MenuTest, ChosenRowClosesTheDrawerAndActsALoopTurnLater)
{
    openEditor();
    auto& drawer = editor->getMainMenuPanel();
    // Replacing the action also keeps the test from opening a real folder.
    auto& runs = countActionsOf ("Open preset folder...");

    drawer.showOrHide (true);
    clickRow (1);
    EXPECT_FALSE (drawer.isPanelShowing());
    EXPECT_EQ (list().getNumSelectedRows(), 0);
    EXPECT_EQ (runs, 0); // not from inside the click
    EXPECT_TRUE (pumpUntil ([&] { return runs == 1; }));

    // Below the last row: nothing is chosen, nothing runs, the drawer stays.
    drawer.showOrHide (true);
    // Four rows end at 4 * 44 = 176, so this clicks at y = 186, in the empty part of the list.
    clickList ({ 100, 4 * list().getRowHeight() + 10 });
    // An action posted by mistake would run here, which gives the unchanged count below its
    // meaning.
    ASSERT_TRUE (pumpPostedCalls());
    EXPECT_EQ (runs, 1);
    EXPECT_TRUE (drawer.isPanelShowing());
    EXPECT_EQ (list().getNumSelectedRows(), 0);
}

TEST_F (MenuTest, ActionPostedBeforeTheEditorClosesDoesNothing)
{
    openEditor();
    auto& runs = countActionsOf ("Reset to defaults");
    clickRow (0);
    // Closes between the click and the loop turn that would run the action. The posted call must
    // notice that its editor is gone.
    closeEditor();
    ASSERT_TRUE (pumpPostedCalls());
    EXPECT_EQ (runs, 0);
}

namespace
{
/** A window around the editor that can show audio settings, as the program's main window does. */
struct FakeSettingsWindow : juce::Component, cmn::AudioSettingsHost
{
    void showAudioSettingsDialog (juce::Component* parent) override { shownOver.add (parent); }
    juce::Array<juce::Component*> shownOver;
};

/** A running application object that counts quit requests. */
struct QuitCountingApp : juce::JUCEApplicationBase
{
    const juce::String getApplicationName() override { return "test"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String&) override {}
    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}
    // Counts the request without quitting, so the message loop goes on for the rest of the test.
    void systemRequestedQuit() override { ++quits; }
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
    int quits = 0;
};
} // namespace

TEST_F (MenuTest, AboutRowShowsTheAboutBoxOverTheEditor)
{
    openEditor();
    // Row 3 is the last of the plug-in's four rows; in the standalone program the same row would
    // be the update check.
    clickRow (3);
    ASSERT_TRUE (pumpUntil ([&] {
        for (auto* child : editor->getChildren())
            if (auto* dialog = dynamic_cast<cmn::FullClientDialog*> (child))
                return dynamic_cast<cmn::PluginAboutBox*> (dialog->getContent()) != nullptr;
        return false;
    }));
    EXPECT_FALSE (editor->getMainMenuPanel().isPanelShowing());
}

TEST_F (MenuTest, ProgramRowsReachTheWindowAroundTheEditorAndTheApplication)
{
    const ScopedStandalone standalone;
    openEditor();

    // Outside a settings window the row does nothing.
    clickRow (0);
    ASSERT_TRUE (pumpPostedCalls());

    FakeSettingsWindow window;
    // Becomes the editor's parent without owning it. The settings row has to find the host among
    // the components around the editor.
    window.addAndMakeVisible (*editor);
    clickRow (0);
    EXPECT_TRUE (pumpUntil ([&] { return window.shownOver.size() == 1; }));
    EXPECT_EQ (window.shownOver[0], editor.get());

    clickRow (5); // no application object: nothing
    ASSERT_TRUE (pumpPostedCalls());
    {
        // Constructing the object makes it JUCE's current application, and the end of the block
        // takes it away again.
        QuitCountingApp application;
        clickRow (5);
        EXPECT_TRUE (pumpUntil ([&] { return application.quits == 1; }));
    }
    // The editor belongs to the fixture and outlives this window, so it is taken out first.
    window.removeChildComponent (editor.get());
}

TEST_F (MenuTest, OpenPresetFolderHandsTheExactPathToTheOpenerAsOneArgument)
{
    // A fake opener first on the path records what it was given, one argument a line.
    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("orvix-menu-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    const auto bin = base.getChildFile ("bin");
    const auto record = base.getChildFile ("args.txt");
    ASSERT_TRUE (bin.createDirectory());
    const auto opener = bin.getChildFile ("xdg-open");
    // The script writes the number of arguments and then each argument to a temporary file, and
    // renames it at the end. The wait below looks only for the final name and so can't read a
    // half-written record. Plain \n line ends are needed for the first line to name the shell
    // correctly.
    opener.replaceWithText ("#!/bin/sh\nout='" + record.getFullPathName() + "'\nprintf '%s\\n' \"$#\" > \"$out.tmp\"\n"
                                + "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\nmv \"$out.tmp\" \"$out\"\n",
                            false, false, "\n");
    ASSERT_TRUE (opener.setExecutePermission (true));

    // A shell would split this name at the spaces, expand the variable and run the part in
    // backticks. The path arrives unchanged only if no shell parses it.
    const auto home = base.getChildFile ("home $HOME \"quoted\" `id`");
    ASSERT_TRUE (home.createDirectory());
    // Copied into strings because changing the environment may invalidate the pointers that getenv
    // returned.
    const juce::String oldHome (std::getenv ("HOME")), oldPath (std::getenv ("PATH"));
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    // Put in front of the old path so that the fake opener is found before an installed one.
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    openEditor(); // the preset folder is found under the home of this moment
    const auto folder = editor->getPresetManager()->getPresetsFolder();
    EXPECT_TRUE (folder.isAChildOf (home));
    countActionsOf ("-"); // nothing replaced
    clickRow (1);
    const bool recorded = pumpUntil ([&] { return record.existsAsFile(); }, 5000);

    // Put back before the assertions, since a failing one leaves the test at once and would pass
    // the changed environment on to later tests.
    setenv ("HOME", oldHome.toRawUTF8(), 1);
    setenv ("PATH", oldPath.toRawUTF8(), 1);

    ASSERT_TRUE (recorded);
    EXPECT_TRUE (folder.isDirectory()); // made when missing
    juce::StringArray lines;
    lines.addLines (record.loadFileAsString());
    lines.removeEmptyStrings();
    // The 1 is the argument count: the path came as one piece, spaces included.
    EXPECT_EQ (lines, juce::StringArray ("1", folder.getFullPathName()));
    closeEditor();
    base.deleteRecursively();
}

//==============================================================================
namespace
{
// The version goes into the JSON as it is, without escaping, so it can be malformed as a version
// but must not contain quotes.
juce::String versionFile (const juce::String& version)
{
    return "{ \"Linux\": { \"version\": \"" + version + "\", \"notes\": \"Faster knee.\", \"url\": \"http://127.0.0.1:1/download\", \"size\": 1234 } }";
}

/** The product's addresses on loopback: the probe sites and the version file on servers of the test. */
orvix::product::WebAddresses loopbackAddresses (const juce::String& probeUrl, const juce::String& versionUrl)
{
    // Starts from the product's own addresses and swaps two kinds. All probes get the same
    // address, so one closed port refuses every one of them.
    auto addresses = orvix::product::getWebAddresses();
    for (auto& probe : addresses.probes)
        probe = probeUrl.toStdString();
    addresses.versionFile = versionUrl.toStdString();
    return addresses;
}
} // namespace

TEST_F (MenuTest, UpdateCheckTellsTheTruthAboutEveryOutcome)
{
    LoopbackHttpServer probes, site;
    probes.setReply (404, "not here"); // an answer of any kind means the internet is there
    // A port with no listener refuses the connection, which is a different failure from a server
    // that answers with an error.
    const auto closedProbe = "http://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort()) + "/";
    const auto closedSite = "http://127.0.0.1:" + juce::String (LoopbackHttpServer::findClosedPort()) + "/KV_Orvix.json";

    const auto title = juce::String (orvix::product::title);
    const auto upToDate = cmn::updateTexts::withProductTitle (cmn::updateTexts::upToDate, title);
    const auto failed = cmn::updateTexts::withProductTitle (cmn::updateTexts::checkFailed, title);
    struct Case
    {
        const char* name;
        int status;
        juce::String body;
        bool siteClosed, probesClosed;
        juce::String expectedMessage; // empty: the new-version window
    };
    // The product is at 2.3.0, so 2.4.0 is newer, and 2.2.9 is older although its last part is
    // larger. The 404 case carries a valid newer version in its body to show that the status
    // decides.
    const Case cases[] = {
        { "newer version", 200, versionFile ("2.4.0"), false, false, {} },
        { "same version", 200, versionFile ("2.3.0"), false, false, upToDate },
        { "older version", 200, versionFile ("2.2.9"), false, false, upToDate },
        { "not found", 404, versionFile ("2.4.0"), false, false, failed },
        { "no JSON", 200, "<html>busy</html>", false, false, failed },
        { "no Linux entry", 200, "{ \"Windows\": { \"version\": \"2.4.0\" } }", false, false, failed },
        { "malformed version", 200, versionFile ("2.x"), false, false, failed },
        { "site closed", 200, {}, true, false, failed },
        { "every probe refused", 200, versionFile ("2.4.0"), false, true, cmn::updateTexts::noInternet },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        site.setReply (c.status, c.body);
        // The server is shared by all cases and its count keeps growing, so only the difference
        // within a case says something.
        const auto siteRequests = site.getRequestCount();
        // Has to be in place before the check starts and stays until the end of this pass.
        const ScopedWebAddresses addresses (loopbackAddresses (c.probesClosed ? closedProbe : probes.getUrl(),
                                                               c.siteClosed ? closedSite : site.getUrl ("/KV_Orvix.json")));
        openEditor();
        editor->checkForUpdates();
        // The call returns at once with the check still running; the outcome arrives through the
        // message loop.
        EXPECT_TRUE (editor->isUpdateCheckUnderWay());

        if (c.expectedMessage.isEmpty())
        {
            ASSERT_TRUE (pumpUntil ([&] { return findNewVersionWindow() != nullptr; }, 8000));
            auto* window = findNewVersionWindow();
            EXPECT_EQ (window->getLatestVersion().getText(), "2.4.0");
            EXPECT_EQ (findMessage(), nullptr);
            // Leaving the modal state removes the window only in a later loop turn. It must be
            // gone before the next case, whose search would otherwise find it.
            window->findParentComponentOfClass<juce::DialogWindow>()->exitModalState (0);
            EXPECT_TRUE (pumpUntil ([&] { return findNewVersionWindow() == nullptr; }));
        }
        else
        {
            ASSERT_TRUE (pumpUntil ([&] { return findMessage() != nullptr; }, 8000));
            EXPECT_EQ (findMessage()->getMessage(), c.expectedMessage);
            auto* dialog = cmn::FullClientDialog::findEnclosingDialog (findMessage());
            EXPECT_TRUE (dialog->getOptions().showDismissButton && dialog->getOptions().closable);
        }
        // Once the result is visible, the check must have ended, so that another one could start.
        EXPECT_FALSE (editor->isUpdateCheckUnderWay());
        if (c.probesClosed)
        {
            EXPECT_EQ (site.getRequestCount(), siteRequests); // the checker never started
        }
        // Takes the message shown inside this editor away with it, so the next case starts without
        // one.
        closeEditor();
    }
}

TEST_F (MenuTest, SilentProbeSiteNeverHoldsUpTheEditor)
{
    LoopbackHttpServer probes, site;
    // The server notes the request but leaves it without a reply, so the check stays in its
    // probing stage.
    probes.setReply (200, "", {}, LoopbackHttpServer::Mode::silent);
    site.setReply (200, versionFile ("2.3.0"));
    const ScopedWebAddresses addresses (loopbackAddresses (probes.getUrl(), site.getUrl ("/KV_Orvix.json")));
    openEditor();

    // Measures how long the message thread is held up: the timer runs on that thread, so any
    // blocking call there widens the gap between two callbacks.
    struct GapTimer : juce::Timer
    {
        void timerCallback() override
        {
            const auto now = juce::Time::getMillisecondCounterHiRes();
            // Zero means no callback yet. The first one only sets the starting time, so a gap
            // needs two.
            if (last > 0.0)
                longestGapMs = juce::jmax (longestGapMs, now - last);
            last = now;
        }
        double last = 0.0, longestGapMs = 0.0;
    } timer;
    timer.startTimer (50);

    // Through the menu, as the user asks.
    clickRow (2);
    ASSERT_TRUE (pumpUntil ([&] { return probes.getRequestCount() == 1; }));
    EXPECT_TRUE (editor->isUpdateCheckUnderWay());
    editor->checkForUpdates(); // a second request while probing starts nothing
    pumpFor (400);
    EXPECT_EQ (probes.getRequestCount(), 1);
    // The limit is four timer periods of 50 ms, which leaves room for a busy machine but not for a
    // network wait. The check for more than 0 proves that the timer ran at least twice.
    EXPECT_LT (timer.longestGapMs, 200.0);
    EXPECT_GT (timer.longestGapMs, 0.0);
    timer.stopTimer();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    closeEditor();
    // Closing has to cancel the unanswered probe; waiting for its timeout would take far longer
    // than this.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0);

    // The probe was cancelled, not moved on to the next site, and nothing answers into the closed editor.
    pumpFor (200);
    // All probe addresses lead to this one server, so going on to the next site would have raised
    // the count to 2.
    EXPECT_EQ (probes.getRequestCount(), 1);
    EXPECT_EQ (site.getRequestCount(), 0);
}
