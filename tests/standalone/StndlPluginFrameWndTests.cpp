/*
 * Drives the standalone application's window and its single-instance link on a real display, with
 * temporary files and folders standing in for the user's own. The window tests pass a settings
 * file through the code under test: one run writes it and a later reader or window shows what was
 * kept. The instance tests put two links on one folder in the same process and pump the message
 * loop until the first hears from the second. Environment changes are scoped, so a test's PATH or
 * HOME is put back when it ends. Windows and dialogs act through messages, which is why many
 * checks follow a pump.
 */
#include <framework/editor/FullClientDialog.h>
#include <standalone/SingleInstanceLink.h>
#include <standalone/StndlPluginFrameWnd.h>
#include <support/MessagePump.h>

#include <framework/editor/PluginEditor.h>
#include <framework/editor/PluginToolbar.h>
#include <framework/processor/PluginPresetManager.h>
#include <framework/processor/PluginProcessor.h>
#include <online/VersionIsAppOfDateDialog.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

namespace
{
// A missing coordinate leaves its key out instead of storing a number, so a test can tell "no
// position saved" from a saved 0 or -100.
juce::PropertySet positionSettings (std::optional<int> x, std::optional<int> y)
{
    juce::PropertySet settings;
    if (x)
        settings.setValue ("posX", *x);
    if (y)
        settings.setValue ("posY", *y);
    return settings;
}
/** Puts the frame extents (left, right, top, bottom) on the window as a window manager does, through
    Xlib loaded at run time (the tests run on a display without a window manager). */
bool setFrameExtents (juce::ComponentPeer& peer, long left, long right, long top, long bottom)
{
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY);
    if (x11 == nullptr)
        return false;
    auto openDisplay = (void* (*) (const char*)) dlsym (x11, "XOpenDisplay");
    auto internAtom = (unsigned long (*) (void*, const char*, int)) dlsym (x11, "XInternAtom");
    auto changeProperty = (int (*) (void*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*, int)) dlsym (x11, "XChangeProperty");
    auto sync = (int (*) (void*, int)) dlsym (x11, "XSync");
    auto closeDisplay = (int (*) (void*)) dlsym (x11, "XCloseDisplay");
    // All five functions are checked before the first call, so a missing one gives false, which
    // the caller's assertion reports, and not a call through null.
    if (openDisplay == nullptr || internAtom == nullptr || changeProperty == nullptr || sync == nullptr || closeDisplay == nullptr)
        return false;
    // This is a second connection to the display named by the environment, separate from JUCE's
    // own. The window's native handle is valid on both, because X window ids belong to the server.
    auto* display = openDisplay (nullptr);
    if (display == nullptr)
        return false;
    // Xlib takes 32-bit property items as an array of long, even where long has 64 bits, so an
    // array of int would be misread.
    const long extents[] = { left, right, top, bottom };
    constexpr unsigned long cardinal = 6; // XA_CARDINAL
    constexpr int replace = 0;            // PropModeReplace
    changeProperty (display, (unsigned long) (juce::pointer_sized_uint) peer.getNativeHandle(), internAtom (display, "_NET_FRAME_EXTENTS", 0),
                    cardinal, 32, replace, reinterpret_cast<const unsigned char*> (extents), 4);
    // Xlib buffers requests; the sync sends them and waits for the server, so the property is in
    // place when this returns.
    sync (display, 0);
    closeDisplay (display);
    return true;
}
} // namespace

// With the content at (300, 200) and a frame of 1 at the left and 20 at the top, the saved corner
// has to be (299, 180).
TEST (StndlPluginFrameWnd, KeepsTheCornerOfTheWindowManagersFrame)
{
    // A window manager puts a new window's frame where the program asks, so the frame's corner is what the
    // next start has to ask for: kept as the content's corner, the window came back lower by its title
    // bar (and further right by the frame's edge) on every start.
    const auto settingsFile = juce::File::createTempFile (".cfg");
    juce::Point<int> content;
    {
        juce::PropertiesFile settings (settingsFile, juce::PropertiesFile::Options());
        cmn::StndlPluginFrameWnd window ("Test", juce::Colours::black, &settings);
        // The native window has to exist first, because the extents are written to the peer's
        // handle.
        ASSERT_TRUE (orvix::test::pumpUntil ([&] { return window.getPeer() != nullptr; }));
        ASSERT_TRUE (setFrameExtents (*window.getPeer(), 1, 1, 20, 5));
        // JUCE reads the frame's size again when the window moves.
        ASSERT_TRUE (orvix::test::pumpUntil ([&] {
            // The x position alternates between 300 and 301, so each round is a real move; asking
            // for the same place again would move nothing and JUCE would not read the frame again.
            window.setTopLeftPosition (window.getX() == 300 ? 301 : 300, 200);
            // The frame size is optional and stays empty until it is known, so it is tested before
            // its top edge is read.
            const auto frame = window.getPeer()->getFrameSizeIfPresent();
            return frame && frame->getTop() == 20;
        }));
        // Taken while the window is still alive. The block then destroys the window before the
        // settings, the reverse of their declaration, so the settings outlive their user.
        content = window.getPosition();
    }
    // A new PropertiesFile reads from disk, so the checks see what really reached the file.
    juce::PropertiesFile saved (settingsFile, juce::PropertiesFile::Options());
    EXPECT_EQ (saved.getIntValue ("posX"), content.x - 1);
    EXPECT_EQ (saved.getIntValue ("posY"), content.y - 20);
    settingsFile.deleteFile();
}

// Positions past an edge are pulled back by the window's size: 5000 across becomes 1920 - 800 =
// 1120, and 5000 down becomes 1080 - 600 = 480. Centring takes half the size in whole pixels, so
// 801 x 601 lands at 960 - 400 = 560 and 540 - 300 = 240, the same corner as 800 x 600.
TEST (StndlPluginFrameWnd, WindowPositionIsKeptOnADisplay)
{
    const juce::Array<juce::Rectangle<int>> screen { juce::Rectangle<int> (0, 0, 1920, 1080) };
    struct Case
    {
        // An empty optional means the key is absent from the settings.
        std::optional<int> x, y;
        int w, h;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        { 100, 50, 800, 600, { 100, 50, 800, 600 } },
        { 5000, 100, 800, 600, { 1120, 100, 800, 600 } },
        { 100, 5000, 800, 600, { 100, 480, 800, 600 } },
        // -100 is a position like any other, not a marker for "unset".
        { -100, -100, 800, 600, { 0, 0, 800, 600 } },
        // Wider than the display: the left edge stays on the display's left edge.
        { 300, 0, 2500, 600, { 0, 0, 2500, 600 } },
        // Only one key, or none: centred on the primary display.
        { 100, std::nullopt, 800, 600, { 560, 240, 800, 600 } },
        { std::nullopt, std::nullopt, 801, 601, { 560, 240, 801, 601 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected.toString());
        auto settings = positionSettings (c.x, c.y);
        EXPECT_EQ (cmn::StndlPluginFrameWnd::restoreWindowPosition (&settings, c.w, c.h, screen), c.expected);
    }
}

// The second display lies left of the first and covers x from -1280 up to 0. A window at -1000
// ends at -200 and fits there unchanged; one at -5000 is nearest to that display and moves to its
// left edge, with its y of 100 kept.
TEST (StndlPluginFrameWnd, PositionOnAMissingDisplayMovesToTheNearestOne)
{
    const juce::Array<juce::Rectangle<int>> screens { juce::Rectangle<int> (0, 0, 1920, 1080), juce::Rectangle<int> (-1280, 0, 1280, 1024) };
    auto onLeft = positionSettings (-1000, 100);
    EXPECT_EQ (cmn::StndlPluginFrameWnd::restoreWindowPosition (&onLeft, 800, 600, screens), juce::Rectangle<int> (-1000, 100, 800, 600));

    auto gone = positionSettings (-5000, 100);
    EXPECT_EQ (cmn::StndlPluginFrameWnd::restoreWindowPosition (&gone, 800, 600, screens), juce::Rectangle<int> (-1280, 100, 800, 600));
}

TEST (SingleInstanceLink, SecondStartHandsItsCommandLineToTheFirst)
{
    auto folder = juce::File::createTempFile ("run");
    folder.createDirectory();

    // Both variables are declared outside the block because the callback writes to them by
    // reference for as long as the first link lives.
    juce::String received;
    int calls = 0;
    {
        cmn::SingleInstanceLink first ("KV Orvix", folder);
        first.onAnotherInstanceStarted = [&] (const juce::String& line) {
            received = line;
            ++calls;
        };
        ASSERT_TRUE (first.becomePrimaryOrHandOver ("one"));
        EXPECT_TRUE (first.getLockFile().getParentDirectory() == folder);

        // A plain start has an empty command line: it too brings the first to the front.
        for (auto line : { "second", "" })
        {
            // Each later link lives for one round, so the second start is gone before the third is
            // made, while the first stays primary throughout.
            cmn::SingleInstanceLink later ("KV Orvix", folder);
            EXPECT_FALSE (later.becomePrimaryOrHandOver (line));
        }

        // The callback arrives through the message loop. Waiting ends at the second call or after
        // 100 rounds of 20 ms, about two seconds.
        for (int i = 0; i < 100 && calls < 2; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        // The count is needed beside the text: an empty string is also what the variable holds
        // before any call.
        EXPECT_EQ (calls, 2);
        EXPECT_EQ (received, "");
    }

    // With the first gone, the next start becomes the primary instance, reusing the leftover pipe files.
    cmn::SingleInstanceLink next ("KV Orvix", folder);
    EXPECT_TRUE (next.becomePrimaryOrHandOver ({}));
    folder.deleteRecursively();
}

TEST (StndlPluginFrameWnd, ShowsTheAudioSettingsOverTheComponentThatAsks)
{
    // What the editor's "Audio/MIDI Settings..." row reaches through its parents.
    const auto settingsFile = juce::File::createTempFile (".cfg");
    {
        juce::PropertiesFile settings (settingsFile, juce::PropertiesFile::Options());
        cmn::StndlPluginFrameWnd window ("Test", juce::Colours::black, &settings);
        // The window is reached through its interface, as a component that knows nothing of the
        // window class would do it.
        auto* host = dynamic_cast<cmn::AudioSettingsHost*> (&window);
        ASSERT_NE (host, nullptr);

        juce::Component asking;
        asking.setSize (800, 600);
        host->showAudioSettingsDialog (&asking);
        // The dialog has to be a child of the component that asked, and the first one, since this
        // component has no other children.
        auto* dialog = dynamic_cast<cmn::FullClientDialog*> (asking.getChildComponent (0));
        ASSERT_NE (dialog, nullptr);
        EXPECT_NE (dynamic_cast<cmn::StndlPluginHolder::SettingsComponent*> (dialog->getContent()), nullptr);
        // Leaving the modal state is completed by messages, so the loop runs while the asking
        // component and the window still exist.
        dialog->exitModalState (0);
        orvix::test::pumpFor (20);
    }
    settingsFile.deleteFile();
}

namespace
{
/** Sets (or, with an empty value, unsets) environment variables for its lifetime. */
class ScopedEnvironment
{
public:
    // Names are expected once each: the old values go back in list order, so a repeated name would
    // end with its first override.
    explicit ScopedEnvironment (std::vector<std::pair<std::string, std::string>> values)
    {
        for (auto& [name, value] : values)
        {
            const char* old = std::getenv (name.c_str());
            // The old value is copied into a string before the change, since the pointer from
            // getenv may not survive setenv.
            previous.push_back ({ name, old != nullptr ? std::optional<std::string> (old) : std::nullopt });
            if (value.empty())
                ::unsetenv (name.c_str());
            else
                ::setenv (name.c_str(), value.c_str(), 1);
        }
    }
    ~ScopedEnvironment()
    {
        for (auto& [name, value] : previous)
            if (value)
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
    }

private:
    // An empty optional records that the variable did not exist, which differs from one set to an
    // empty text.
    std::vector<std::pair<std::string, std::optional<std::string>>> previous;
};

// Keeps only the nine permission bits and drops the file type. A failed stat gives -1, which
// equals no mode.
int modeOf (const juce::File& folder)
{
    struct stat info {};
    return ::stat (folder.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}
} // namespace

// Only an absolute, existing folder private to the user is taken from XDG_RUNTIME_DIR; the other
// four cases fall back to .cache/Korvane/run under the home folder.
TEST (SingleInstanceLink, WithoutAPrivateRuntimeFolderTheLockLivesInAPrivateCacheFolder)
{
    const auto home = juce::File::createTempFile ("home");
    home.createDirectory();
    const auto cache = home.getChildFile (".cache");
    const auto ownRuntime = home.getChildFile ("run");
    ownRuntime.createDirectory();
    ::chmod (ownRuntime.getFullPathName().toRawUTF8(), 0700);

    struct Case
    {
        const char* name;
        std::string runtimeDir;
        juce::File expected;
    };
    const Case cases[] = {
        { "unset", "", cache.getChildFile ("Korvane/run") },
        { "shared with every user", "/tmp", cache.getChildFile ("Korvane/run") },
        { "relative", "run", cache.getChildFile ("Korvane/run") },
        { "missing", home.getChildFile ("gone").getFullPathName().toStdString(), cache.getChildFile ("Korvane/run") },
        { "the user's own", ownRuntime.getFullPathName().toStdString(), ownRuntime },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // With XDG_CACHE_HOME unset and HOME moved, the fallback stays inside the temporary home
        // and the tester's own cache folder is not touched.
        const ScopedEnvironment environment ({ { "XDG_RUNTIME_DIR", c.runtimeDir }, { "XDG_CACHE_HOME", "" },
                                               { "HOME", home.getFullPathName().toStdString() } });
        const auto folder = cmn::SingleInstanceLink::getRuntimeFolder();
        EXPECT_EQ (folder, c.expected);

        // Two starts in that folder: the second one finds the first.
        cmn::SingleInstanceLink first ("KV Orvix", folder);
        ASSERT_TRUE (first.becomePrimaryOrHandOver ("one"));
        // The mode is read after the link became primary, so the folder exists by then in the
        // fallback cases too.
        EXPECT_EQ (modeOf (folder), 0700);
        EXPECT_TRUE (first.getLockFile().existsAsFile());
        cmn::SingleInstanceLink second ("KV Orvix", folder);
        EXPECT_FALSE (second.becomePrimaryOrHandOver ("two"));
    }

    // A folder of the user's that others may enter is closed to them before the lock goes in.
    const auto loose = home.getChildFile ("loose");
    loose.createDirectory();
    ::chmod (loose.getFullPathName().toRawUTF8(), 0777);
    cmn::SingleInstanceLink link ("KV Orvix", loose);
    EXPECT_TRUE (link.becomePrimaryOrHandOver ({}));
    EXPECT_EQ (modeOf (loose), 0700);
    home.deleteRecursively();
}

TEST (StndlPluginFrameWnd, ASavedEditorSizeBeyondTheDisplayIsBroughtOntoIt)
{
    // These are the areas of the display the test runs on, so the limits checked below vary with
    // the machine.
    const auto userAreas = cmn::StndlPluginFrameWnd::getDesktopUserAreas();
    ASSERT_FALSE (userAreas.isEmpty());
    const auto area = userAreas.getFirst();

    const auto settingsFile = juce::File::createTempFile (".cfg");
    {
        juce::PropertiesFile settings (settingsFile, juce::PropertiesFile::Options());
        {
            // The state a damaged or foreign settings file restores: an editor of 99999999 x 99999999.
            cmn::StndlPluginHolder holder (&settings);
            auto* processor = dynamic_cast<cmn::PluginProcessor*> (holder.getProcessor());
            ASSERT_NE (processor, nullptr);
            processor->savedEditorWidth = 99999999;
            processor->savedEditorHeight = 99999999;
            // Stores the huge size in the settings object. This holder is gone before the window
            // is built, and the window then restores its state from the same object.
            holder.savePluginState();
        }

        cmn::StndlPluginFrameWnd window ("Test", juce::Colours::black, &settings);
        orvix::test::pumpFor (50);
        EXPECT_TRUE (area.contains (window.getBounds())) << window.getBounds().toString() << " in " << area.toString();
        auto* editor = window.getPluginHolder()->getProcessor()->getActiveEditor();
        ASSERT_NE (editor, nullptr);
        EXPECT_LE (editor->getWidth(), area.getWidth());
        EXPECT_LE (editor->getHeight(), area.getHeight());
    }
    settingsFile.deleteFile();
}

TEST (StndlPluginFrameWnd, WithoutAnOpenerThePresetFolderAndTheOnlineHelpSaySo)
{
    // PATH names this empty folder alone, so no opener program can be found through it.
    const auto emptyBin = juce::File::createTempFile ("bin");
    emptyBin.createDirectory();
    const ScopedEnvironment environment ({ { "PATH", emptyBin.getFullPathName().toStdString() } });

    const auto settingsFile = juce::File::createTempFile (".cfg");
    {
        juce::PropertiesFile settings (settingsFile, juce::PropertiesFile::Options());
        cmn::StndlPluginFrameWnd window ("Test", juce::Colours::black, &settings);
        auto* editor = dynamic_cast<cmn::PluginEditor*> (window.getPluginHolder()->getProcessor()->getActiveEditor());
        ASSERT_NE (editor, nullptr);

        // Looks through the editor's direct children for a dialog whose content is a message. An
        // empty text means that none is showing, which lets the caller poll it.
        auto shownMessage = [editor]() -> juce::String {
            for (auto* child : editor->getChildren())
                if (auto* dialog = dynamic_cast<cmn::FullClientDialog*> (child))
                    if (auto* message = dynamic_cast<cmn::VersionIsAppOfDateDialog*> (dialog->getContent()))
                        return message->getMessage();
            return {};
        };
        // Cancelled dialogs close through messages; without the pump, the next check could still
        // find the previous text.
        auto closeMessages = [] {
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            orvix::test::pumpFor (50);
        };

        ASSERT_NE (editor->getPresetManager(), nullptr);
        EXPECT_FALSE (editor->getPresetManager()->showFolder (emptyBin));
        // No pumping happens before this check, so the message must already be up when showFolder
        // returns.
        EXPECT_TRUE (shownMessage().contains ("xdg-open")) << shownMessage();
        EXPECT_TRUE (shownMessage().contains (emptyBin.getFullPathName())) << shownMessage();
        closeMessages();

        editor->getToolbar()->getHelpButton().triggerClick();
        // triggerClick only posts the click, so the message appears once the loop has run.
        ASSERT_TRUE (orvix::test::pumpUntil ([&] { return shownMessage().isNotEmpty(); }));
        EXPECT_TRUE (shownMessage().contains ("online help")) << shownMessage();
        closeMessages();
    }
    settingsFile.deleteFile();
    emptyBin.deleteRecursively();
}
