#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <plugin/WebAddresses.h>

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>

namespace
{
/** Points HOME and the XDG folders at a fresh temporary folder so that no test touches the real home; the
    folder goes with everything in it when the tests end. */
class IsolatedHomeFolder
{
public:
    IsolatedHomeFolder()
    {
        juce::File base (juce::SystemStats::getEnvironmentVariable ("ORVIX_TEST_TMP", "/tmp"));
        home = base.getChildFile ("home-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                  + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30)));
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_DOCUMENTS_DIR");
    }

    ~IsolatedHomeFolder() { home.deleteRecursively(); }

private:
    juce::File home;
};

/** A bare virtual display runs no window manager, so the window-manager atoms that JUCE only looks up
    (never creates) are missing and its first desktop window fails with BadAtom. Creating them first
    lets tests open windows, dialogs and menus under Xvfb. X11 is loaded the way JUCE loads it; the
    connection stays open, since the server forgets its atoms when its last client leaves. */
void createWindowManagerAtoms()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY);
    if (x11 == nullptr)
        return;
    // Tests run side by side on one display, and a window of another test process can go while JUCE asks
    // about it (XQueryTree when it looks for the window in front): an X error that Xlib's default handler
    // turns into the end of the process. Every host installs a handler of its own; so do the tests.
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);
    if (auto setErrorHandler = (SetErrorHandler) dlsym (x11, "XSetErrorHandler"))
        setErrorHandler ([] (void*, void*) { return 0; });

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    auto openDisplay = (OpenDisplay) dlsym (x11, "XOpenDisplay");
    auto internAtom = (InternAtom) dlsym (x11, "XInternAtom");
    if (openDisplay != nullptr && internAtom != nullptr)
    {
        if (auto* display = openDisplay (nullptr))
        {
            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
                                "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
                                "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE", "_NET_FRAME_EXTENTS", "_NET_WORKAREA",
                                "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_RESIZE",
                                "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE",
                                "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_TOOLTIP",
                                "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_DIALOG", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" })
                internAtom (display, name, 0);
        }
    }
}

/** Points every web address of the product at a closed loopback port: a test that forgets to
    start its own server gets a refused connection, never another machine. */
void keepWebAddressesOnLoopback()
{
    const std::string closed = "127.0.0.1:1/";
    orvix::product::setWebAddresses ({ "http://" + closed,
                                       "http://" + closed + "KV_Orvix.json",
                                       { "http://" + closed + "probe-1", "http://" + closed + "probe-2",
                                         "http://" + closed + "probe-3", "https://" + closed + "probe-4" },
                                       "http://" + closed + "doc/kv-orvix-manual.pdf" });
}
} // namespace

int main (int argc, char** argv)
{
    // A write to a connection the other side has closed (the display server's, a loopback server's,
    // a child program's pipe) fails with EPIPE and is reported where it happens, instead of ending
    // the whole test program silently with SIGPIPE.
    std::signal (SIGPIPE, SIG_IGN);
    const IsolatedHomeFolder homeFolder;
    createWindowManagerAtoms();
    keepWebAddressesOnLoopback();
    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        // JUCE's desktop, when it is made, asks gsettings for the theme (when no settings daemon tells it):
        // it forks, and the child allocates its arguments before it runs the program. Under the address
        // sanitizer, a child forked while another thread held the sanitizer's allocator lock spins on that
        // lock for ever: the test passed, and its orphan took a core for the rest of the run. Made here,
        // before any test has started a thread, the fork has no other thread to race.
        juce::Desktop::getInstance();
        result = RUN_ALL_TESTS();
    }
    return result;
}
