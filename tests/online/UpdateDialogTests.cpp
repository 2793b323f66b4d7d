/*
 * Checks the layout and texts of the two update dialogs and what their buttons set going. A dialog
 * inside an overlay closes it by posting a command to it, which CommandRecorder collects; the
 * download dialog can also run in a modal window of its own, which the tests follow until it is
 * gone. Opened pages go to a RecordingLauncher, and the newer version on show comes from a real
 * check against a loopback server. Clicks take effect later, so the tests pump before they look at
 * the result.
 */
#include "OnlineTestHelpers.h"

#include <online/DesktopLauncher.h>
#include <online/PluginLatestVersionChecker.h>
#include <online/PluginLatestVersionUserDialog.h>
#include <online/UpdateTexts.h>
#include <online/VersionIsAppOfDateDialog.h>
#include <support/LoopbackHttpServer.h>

#include <gtest/gtest.h>

namespace
{
using orvix::test::pumpFor;
using orvix::test::pumpUntil;

/** Stands in for the modal overlay: records the commands posted to it. */
struct CommandRecorder : juce::Component
{
    // Only notes the id and leaves the children alone, so the test decides when the dialog is
    // deleted.
    void handleCommandMessage (int id) override { commands.push_back (id); }
    std::vector<int> commands;
};

struct RecordingLauncher
{
    // Must come before scope: members are destroyed in reverse order, so the override ends before
    // the list it writes to.
    std::vector<juce::StringArray> launches;
    cmn::DesktopLauncher::ScopedOverride scope { [this] (const juce::StringArray& args) {
        launches.push_back (args);
        return true;
    } };
};

struct IgnoringListener : cmn::PluginLatestVersionChecker::Listener
{
    void versionCheckFinished (cmn::PluginLatestVersionChecker&) override { ++calls; }
    int calls = 0;
};

/** A checker that has found a newer version on a loopback server. */
std::unique_ptr<cmn::PluginLatestVersionChecker> makeCheckerWithNewerVersion()
{
    // Ends with this function. The checker can outlive it because its check is over by then and it
    // holds the result itself.
    orvix::test::LoopbackHttpServer server;
    server.setReply (200, juce::String ("{\"Linux\":{\"version\":\"2.4.0\",\"notes\":\"")
                              + juce::String::repeatedString ("A long line of release notes.\\n", 40)
                              + "\",\"url\":\"https://127.0.0.1:1/download?v=2.4.0\",\"size\":99}}");
    auto checker = std::make_unique<cmn::PluginLatestVersionChecker> (server.getUrl ("/KV_Orvix.json"), 1);
    IgnoringListener listener;
    checker->startCheck (&listener);
    EXPECT_TRUE (pumpUntil ([&] { return listener.calls > 0; }));
    checker->removeListener (&listener);
    EXPECT_TRUE (checker->isNewerVersionFound());
    return checker;
}

TEST (VersionIsAppOfDateDialog, LaysOutTheOkButtonUnderTheMessage)
{
    cmn::VersionIsAppOfDateDialog dialog (nullptr, cmn::updateTexts::withProductTitle (cmn::updateTexts::upToDate, "KV Orvix"));
    EXPECT_EQ (dialog.getMessage(), "The current version of \"KV Orvix\" is up to date.");
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 500, 200));
    // The button ends at 166 + 24 = 190, which leaves 10 pixels to the bottom edge at 200.
    EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (182, 166, 129, 24));
    EXPECT_EQ (dialog.getOkButton().getButtonText(), "Ok");

    // The question mark is drawn in its colour inside its square.
    const auto image = dialog.createComponentSnapshot (dialog.getLocalBounds(), true, 1.0f);
    // Only pixels of exactly this colour count, so blended edges are left out. The threshold is
    // loose, 100 of 94 x 94 = 8836 pixels, to depend on the mark being there and not on its exact
    // shape.
    int iconPixels = 0;
    for (int y = 33; y < 127; ++y)
        for (int x = 33; x < 127; ++x)
            iconPixels += image.getPixelAt (x, y) == juce::Colour (0xff00b0b9) ? 1 : 0;
    EXPECT_GT (iconPixels, 100);

    dialog.setSize (10, 10); // smaller than its margins: nothing negative
    EXPECT_GE (dialog.getOkButton().getWidth(), 0);
    EXPECT_GE (dialog.getOkButton().getHeight(), 0);
}

TEST (VersionIsAppOfDateDialog, OkClosesTheOverlayAfterTheClickHasFinished)
{
    CommandRecorder overlay;
    // A juce::Component does not delete its children by itself, so deleteAllChildren below is what
    // frees the dialog.
    auto* dialog = new cmn::VersionIsAppOfDateDialog (&overlay, "message");
    overlay.addAndMakeVisible (dialog);

    dialog->getOkButton().onClick();
    // The handler was called directly, so a command posted within the click would be here already.
    // Closing at that point could delete the button while its own click is still running.
    EXPECT_TRUE (overlay.commands.empty());
    ASSERT_TRUE (pumpUntil ([&] { return ! overlay.commands.empty(); }));
    EXPECT_EQ (overlay.commands, std::vector<int> { 0x3e93fe4b });

    // A wired callback replaces the command.
    int closeRequests = 0;
    dialog->onCloseRequested = [&] { ++closeRequests; };
    dialog->getOkButton().onClick();
    ASSERT_TRUE (pumpUntil ([&] { return closeRequests == 1; }));
    // Still the one command from the first click, so the callback ran instead of the command and
    // not in addition to it.
    EXPECT_EQ (overlay.commands.size(), 1u);

    // Deleted before the posted call runs: nothing happens.
    dialog->getOkButton().onClick();
    overlay.deleteAllChildren();
    pumpFor (50);
    EXPECT_EQ (closeRequests, 1);
    EXPECT_EQ (overlay.commands.size(), 1u);
}

TEST (PluginLatestVersionUserDialog, ShowsTheReleaseNotesReadOnlyAtAFixedSize)
{
    const auto checker = makeCheckerWithNewerVersion();
    cmn::PluginLatestVersionUserDialog dialog (*checker, checker->getLatestVersion(), "KV Orvix", checker->getReleaseNotes());

    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 518, 269));
    EXPECT_EQ (dialog.getDownloadUrl(), "https://127.0.0.1:1/download?v=2.4.0");
    EXPECT_EQ (dialog.getLatestVersion(), cmn::PluginVersion (2, 4, 0));
    EXPECT_TRUE (dialog.getChangeLog().isReadOnly());
    EXPECT_EQ (dialog.getChangeLog().getText(), checker->getReleaseNotes());
    EXPECT_EQ (dialog.getChangeLog().getBounds(), juce::Rectangle<int> (24, 112, 476, 102));
    EXPECT_EQ (dialog.getOkButton().getBounds(), juce::Rectangle<int> (340, 232, 70, 28));
    // Ok ends at 340 + 70 = 410, 14 pixels before Cancel, and Cancel ends at 494, which leaves 24
    // to the right edge at 518, the same as the change log's left margin.
    EXPECT_EQ (dialog.getCancelButton().getBounds(), juce::Rectangle<int> (424, 232, 70, 28));
    EXPECT_TRUE (dialog.hasIcon());

    bool foundQuestion = false;
    // The dialog is not asked for this label, so it is looked up among the children by type and
    // text. The |= keeps a match when later labels differ.
    for (auto* child : dialog.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            foundQuestion |= l->getText() == "A new version of 'KV Orvix' is available - would you like to download it?";
    EXPECT_TRUE (foundQuestion);
}

TEST (PluginLatestVersionUserDialog, OkOpensTheCopiedAddressAfterTheCheckerIsGone)
{
    RecordingLauncher launcher;
    auto checker = makeCheckerWithNewerVersion();
    // The test does not own the window. The SafePointer turns null when the window is deleted, and
    // that is how the tests see that it has closed.
    juce::Component::SafePointer<juce::DialogWindow> window (
        cmn::PluginLatestVersionUserDialog::show (*checker, checker->getLatestVersion(), "KV Orvix", checker->getReleaseNotes()));
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "A new version of 'KV Orvix' is available");
    EXPECT_TRUE (window->isCurrentlyModal());

    checker.reset(); // the editor and its checker close while the window stays open

    auto* dialog = dynamic_cast<cmn::PluginLatestVersionUserDialog*> (window->getContentComponent());
    ASSERT_NE (dialog, nullptr);
    // Unlike a direct onClick(), triggerClick only posts the click, so nothing happens until
    // messages are pumped.
    dialog->getOkButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return window == nullptr; }));
    ASSERT_EQ (launcher.launches.size(), 1u);
    EXPECT_EQ (launcher.launches[0], juce::StringArray ("xdg-open", "https://127.0.0.1:1/download?v=2.4.0"));
}

TEST (PluginLatestVersionUserDialog, CancelAndEscapeCloseWithoutOpeningTheBrowser)
{
    RecordingLauncher launcher;
    const auto checker = makeCheckerWithNewerVersion();

    for (bool useEscape : { false, true })
    {
        SCOPED_TRACE (useEscape ? "Escape" : "Cancel");
        juce::Component::SafePointer<juce::DialogWindow> window (
            cmn::PluginLatestVersionUserDialog::show (*checker, checker->getLatestVersion(), "KV Orvix", checker->getReleaseNotes()));
        ASSERT_NE (window, nullptr);
        // Called through juce::Component, where keyPressed is public; the call is virtual, so the
        // window's own handling still runs. True means that the key was used.
        if (useEscape)
            EXPECT_TRUE (static_cast<juce::Component*> (window.getComponent())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        else
            dynamic_cast<cmn::PluginLatestVersionUserDialog*> (window->getContentComponent())->getCancelButton().triggerClick();
        EXPECT_TRUE (pumpUntil ([&] { return window == nullptr; }));
    }
    EXPECT_TRUE (launcher.launches.empty());
}

TEST (PluginLatestVersionUserDialog, InsideAnOverlayOkClosesItAndOpensThePage)
{
    RecordingLauncher launcher;
    const auto checker = makeCheckerWithNewerVersion();
    CommandRecorder overlay;
    // Put into an overlay instead of opened with show(), so there is no window to close and Ok has
    // to post the close command to the parent.
    auto* dialog = new cmn::PluginLatestVersionUserDialog (*checker, checker->getLatestVersion(), "KV Orvix", {});
    overlay.addAndMakeVisible (dialog);

    dialog->getOkButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return ! overlay.commands.empty(); }));
    EXPECT_EQ (overlay.commands, std::vector<int> { cmn::VersionIsAppOfDateDialog::closeCommandId });
    // By the time the close command has arrived, the page has been handed over too, so no further
    // pumping is needed.
    EXPECT_EQ (launcher.launches.size(), 1u);
    overlay.deleteAllChildren();
}
} // namespace
