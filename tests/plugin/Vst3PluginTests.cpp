#include "Vst3TestHost.h"

#include <support/AllocationCounter.h>
#include <support/AssertionCounter.h>
#include <support/ChildProgram.h>
#include <support/DecimalCommaLocale.h>
#include <support/EditorFixture.h>
#include <support/TestSignals.h>
#include <support/ThreadWrites.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <sys/resource.h>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

/** The VST3 id the wrapper derives from a parameter's string id. */
juce::String vst3IdOf (const char* id)
{
    return juce::String ((juce::uint32) juce::String (id).hashCode() & 0x7fffffffu);
}

void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

/** The editor size the plug-in keeps in its state ("wnd.x" and "wnd.y"), read through the host. */
juce::Point<int> savedEditorSize (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock own;
    if (component == nullptr || ! own.fromBase64Encoding (component->getAllSubText()))
        return {};
    const auto state = juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
    if (state != nullptr)
        for (auto* child : state->getChildIterator())
            if (child->hasAttribute ("wnd.x"))
                return { child->getIntAttribute ("wnd.x"), child->getIntAttribute ("wnd.y") };
    return {};
}

/** Drags with the first mouse button from one screen point to another through the display server, as a hand
    on the mouse does; the message loop runs between the steps, so that the plug-in sees each one. At the end
    the hand keeps the button down, trembling by a pixel and back, until `followed` holds or a watchdog's time
    has passed. A move can be lost while the editor is still resizing through the host for the move before
    (about one run in five here ended one step short when the hand stopped dead on its last move). */
bool dragOnScreen (juce::Point<int> from, juce::Point<int> to, const std::function<bool()>& followed)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    auto send = [display] { XFlush (display); juce::MessageManager::getInstance()->runDispatchLoopUntil (40); };
    XTestFakeMotionEvent (display, -1, from.x, from.y, CurrentTime);
    send();
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    send();
    constexpr int steps = 8;
    for (int i = 1; i <= steps; ++i)
    {
        const auto at = from + (to - from) * i / steps;
        XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
        send();
    }
    for (int tremble = 0; tremble < 100 && ! orvix::test::pumpUntil (followed, 100); ++tremble)
    {
        XTestFakeMotionEvent (display, -1, to.x + 1, to.y, CurrentTime);
        send();
        XTestFakeMotionEvent (display, -1, to.x, to.y, CurrentTime);
        send();
    }
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    send();
    XCloseDisplay (display);
    return true;
}
} // namespace

namespace
{
/** Closes a host window that shows the plug-in's view. JUCE's X11 embedding (the host's side of that view)
    answers configure events of its window with a call it posts into itself: the ones on their way run first,
    while the view is alive; run after it is gone, they would crash whatever serves the message loop next. */
bool closeHostWindow (orvix::test::EditorWindow& window)
{
    orvix::test::pumpFor (20);
    orvix::test::pumpPostedCalls (2, 1000);
    return window.close();
}
} // namespace

TEST (Vst3Plugin, LoadsAndShowsItsBuses)
{
    juce::String error;
    auto plugin = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    EXPECT_EQ (plugin->getName(), "KV Orvix");
    ASSERT_EQ (plugin->getBusCount (true), 2);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Stereo In");
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Stereo Side-Chain");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Stereo Out");
    EXPECT_EQ (plugin->getBus (true, 1)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

TEST (Vst3Plugin, LoadingLeavesTheHostsLimitsOfOpenFilesAsTheyWere)
{
    // The limits are the host's: a plug-in that changed them would change them for the whole process, and
    // a hard limit once lowered cannot be raised again.
    rlimit before {};
    ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &before), 0);
    rlimit hosts = before;
    hosts.rlim_cur = std::min<rlim_t> (before.rlim_max, 1000);
    ASSERT_EQ (setrlimit (RLIMIT_NOFILE, &hosts), 0);

    juce::String error;
    auto plugin = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    rlimit after {};
    ASSERT_EQ (getrlimit (RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ (after.rlim_cur, hosts.rlim_cur);
    EXPECT_EQ (after.rlim_max, hosts.rlim_max);
    plugin = nullptr;
    setrlimit (RLIMIT_NOFILE, &before);
}

TEST (Vst3Plugin, ExportsOnlyItsEntryPointsAndUnloadsWhenLetGo)
{
    // Whatever else the shared object exported would bind to a like-named symbol of another module in the
    // host's process (another build of this code, another product on the same libraries), and a GNU_UNIQUE
    // one binds process-wide even when loaded locally and keeps the module from ever being unloaded.
    const auto outcome = orvix::test::runWithoutDisplay (ORVIX_NM, { "-D", "--defined-only", ORVIX_VST3_BINARY });
    ASSERT_TRUE (outcome.started);
    ASSERT_TRUE (outcome.finished);
    ASSERT_EQ (outcome.exitCode, 0) << outcome.output;

    // Each line: value, type letter, name.
    std::set<std::string> exported;
    std::string unique;
    std::istringstream lines (outcome.output);
    for (std::string line; std::getline (lines, line);)
    {
        std::istringstream fields (line);
        std::string value, type, name;
        if (! (fields >> value >> type >> name))
            continue;
        exported.insert (name);
        if (type == "u")
            unique += " " + name;
    }
    EXPECT_EQ (exported, (std::set<std::string> { "GetPluginFactory", "ModuleEntry", "ModuleExit" })) << exported.size() << " exported";
    EXPECT_TRUE (unique.empty()) << "GNU_UNIQUE:" << unique.substr (0, 2000);

    // Loaded and let go as a host does, it leaves the process. A copy is a module of its own (JUCE's hosting
    // keeps the original loaded once a test in this process has opened it).
    juce::TemporaryFile copy (".so");
    ASSERT_TRUE (juce::File (ORVIX_VST3_BINARY).copyFileTo (copy.getFile()));
    const auto path = copy.getFile().getFullPathName().toStdString();
    auto* module = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (module, nullptr) << dlerror();
    const auto moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (module, "ModuleEntry"));
    const auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (module, "ModuleExit"));
    ASSERT_TRUE (moduleEntry != nullptr && moduleExit != nullptr);
    EXPECT_TRUE (moduleEntry (module));
    EXPECT_TRUE (moduleExit());
    EXPECT_EQ (dlclose (module), 0);
    const auto maps = juce::File ("/proc/self/maps").loadFileAsString();
    EXPECT_FALSE (maps.contains (path)) << "still mapped after dlclose";
}

TEST (Vst3Plugin, ListsEveryParameter)
{
    juce::String error;
    auto plugin = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    // The three common parameters, the eighteen compressor parameters and seven for each side-chain band.
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), 3 + 18 + 21);

    struct Expected
    {
        int index;
        const char* name;
        const char* id;
    };
    for (const auto& e : { Expected { 0, "Input", "in_level" }, Expected { 1, "Bypass", "bypass" },
                           Expected { 3, "Easy Mode", "easy_power" }, Expected { 6, "Threshold", "threshold" },
                           Expected { 16, "Mix", "dry_wet" }, Expected { 17, "Ext SC", "ext-side-chain" },
                           Expected { 20, "Channel link", "sc_ch_link" } })
    {
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[e.index]);
        ASSERT_NE (parameter, nullptr) << e.name;
        EXPECT_EQ (parameter->getName (100), e.name);
        EXPECT_EQ (parameter->getParameterID(), vst3IdOf (e.id)) << e.name;
    }

    // The host's bypass button drives the product's own "bypass".
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");
}

TEST (Vst3Plugin, CompressesAQuietMainSignalUnderALoudSideChain)
{
    juce::String error;
    auto plugin = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->enableAllBuses());
    ASSERT_EQ (plugin->getTotalNumInputChannels(), 4);

    auto* extSideChain = findParameter (*plugin, "Ext SC");
    ASSERT_NE (extSideChain, nullptr);

    const int length = (int) (0.5 * rate);
    const auto quiet = orvix::test::makeSine (1000.0, rate, length, 0.001f); // -60 dB: never compressed itself
    const auto loud = orvix::test::makeNoise (length, 0.9f, 7);

    auto measure = [&] (bool external) {
        extSideChain->setValueNotifyingHost (external ? 1.0f : 0.0f);
        plugin->prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> block (4, blockSize);
        juce::MidiBuffer midi;
        double inputSquares = 0.0, outputSquares = 0.0;
        for (int start = 0; start + blockSize <= length; start += blockSize)
        {
            block.copyFrom (0, 0, quiet.data() + start, blockSize);
            block.copyFrom (1, 0, quiet.data() + start, blockSize);
            block.copyFrom (2, 0, loud.data() + start, blockSize);
            block.copyFrom (3, 0, loud.data() + start, blockSize);
            plugin->processBlock (block, midi);
            if (start >= length / 2) // past the fade-in and the attack
                for (int i = 0; i < blockSize; ++i)
                {
                    inputSquares += (double) quiet[(size_t) (start + i)] * quiet[(size_t) (start + i)];
                    outputSquares += (double) block.getSample (0, i) * block.getSample (0, i);
                }
        }
        plugin->releaseResources();
        return 10.0 * std::log10 (outputSquares / inputSquares);
    };

    EXPECT_LT (measure (true), -6.0) << "the loud side chain compresses the quiet main signal";
    EXPECT_NEAR (measure (false), 0.0, 0.2) << "on its own signal the quiet main signal passes";
}

TEST (Vst3Plugin, StateRoundTrips)
{
    juce::String error;
    auto source = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (source, nullptr) << error;

    auto* threshold = findParameter (*source, "Threshold");
    auto* mix = findParameter (*source, "Mix");
    ASSERT_NE (threshold, nullptr);
    ASSERT_NE (mix, nullptr);
    threshold->setValueNotifyingHost (0.25f);
    mix->setValueNotifyingHost (0.6f);
    pumpMessages();

    juce::MemoryBlock state;
    source->getStateInformation (state);
    ASSERT_GT (state.getSize(), 8u);

    auto restored = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (restored, nullptr) << error;
    restored->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages();

    const auto& expected = source->getParameters();
    const auto& actual = restored->getParameters();
    ASSERT_EQ (expected.size(), actual.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ (actual[i]->getText (actual[i]->getValue(), 100), expected[i]->getText (expected[i]->getValue(), 100))
            << expected[i]->getName (100);
    EXPECT_EQ (findParameter (*restored, "Threshold")->getCurrentValueAsText(), "-42");
    EXPECT_EQ (findParameter (*restored, "Mix")->getCurrentValueAsText(), "60");
}

TEST (Vst3Plugin, ProcessingThroughTheWrapperAllocatesNothing)
{
    juce::String error;
    auto plugin = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->enableAllBuses());
    plugin->prepareToPlay (rate, blockSize);

    const auto noise = orvix::test::makeNoise (blockSize, 0.5f);
    juce::AudioBuffer<float> block (4, blockSize);
    juce::MidiBuffer midi;
    auto fill = [&] {
        for (int channel = 0; channel < 4; ++channel)
            block.copyFrom (channel, 0, noise.data(), blockSize);
    };
    for (int i = 0; i < 8; ++i) // warm-up: first blocks may size what the host side keeps
    {
        fill();
        plugin->processBlock (block, midi);
    }

    // Both input buses active, as a host with a side chain runs it; and again with automation every block.
    auto* threshold = findParameter (*plugin, "Threshold");
    ASSERT_NE (threshold, nullptr);
    for (const bool automated : { false, true })
    {
        SCOPED_TRACE (automated ? "automated" : "steady");
        orvix::test::ScopedAllocationCounter counter;
        for (int i = 0; i < 32; ++i)
        {
            if (automated)
                threshold->setValue ((float) (i % 8) / 8.0f);
            fill();
            plugin->processBlock (block, midi);
        }
        EXPECT_EQ (counter.count(), 0u);
    }
    plugin->releaseResources();
}

TEST (Vst3Plugin, AutomationOnTheAudioThreadPostsNothingWhileTheEditorShows)
{
    juce::String error;
    auto plugin = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->enableAllBuses());
    plugin->prepareToPlay (rate, blockSize);
    const auto parameters = plugin->getParameters();
    ASSERT_FALSE (parameters.isEmpty());

    {
        // The editor shows knobs, sliders, switches and lists bound to the parameters.
        orvix::test::EditorWindow window (*plugin);
        ASSERT_NE (window.getEditor(), nullptr);
        ASSERT_TRUE (orvix::test::pumpUntil ([&] { return window.getWindow().isShowing(); }));
        orvix::test::pumpFor (200);

        // The host's audio thread hands the changes to the plug-in with each block; the plug-in tells its
        // listeners there. Posting to the message queue would write to its pipe from this thread.
        const auto noise = orvix::test::makeNoise (blockSize, 0.5f);
        long long writes = 0;
        std::size_t allocations = 0;
        std::thread audio ([&] {
            juce::AudioBuffer<float> block (4, blockSize);
            juce::MidiBuffer midi;
            const auto before = orvix::test::writeCallsOfThisThread();
            std::optional<orvix::test::ScopedAllocationCounter> counter;
            for (int i = 0; i < 64; ++i)
            {
                if (i == 8) // past the first blocks, which may size what the host side keeps
                    counter.emplace();
                // Every parameter, each block: whatever control shows it, none may post.
                int k = 0;
                for (auto* parameter : parameters)
                    parameter->setValue ((float) ((i + k++) % 8) / 8.0f);
                for (int channel = 0; channel < 4; ++channel)
                    block.copyFrom (channel, 0, noise.data(), blockSize);
                plugin->processBlock (block, midi);
            }
            allocations = counter->count();
            writes = orvix::test::writeCallsOfThisThread() - before;
        });
        audio.join();
        EXPECT_EQ (allocations, 0u);
        if (orvix::test::writeCallsOfThisThread() >= 0)
        {
            EXPECT_EQ (writes, 0);
        }
        EXPECT_TRUE (closeHostWindow (window));
    }
    plugin->releaseResources();
}

TEST (Vst3Plugin, ShowsItsEditorInAWindowAndClosesItWhileAudioRuns)
{
    juce::String error;
    auto plugin = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    ASSERT_TRUE (plugin->hasEditor());

    // The plug-in's own JUCE prints its assertions (a debug build's) to the process's standard error.
    orvix::test::ScopedAssertionCounter assertions;
    {
        orvix::test::AudioFeeder audio (*plugin, rate, blockSize);
        for (int cycle = 0; cycle < 3; ++cycle)
        {
            orvix::test::EditorWindow window (*plugin);
            ASSERT_NE (window.getEditor(), nullptr);
            EXPECT_TRUE (orvix::test::pumpUntil ([&] { return window.getWindow().isShowing(); }));
            EXPECT_TRUE (audio.waitForBlocks (2));
            EXPECT_TRUE (closeHostWindow (window));
        }
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }
    EXPECT_TRUE (orvix::test::pumpPostedCalls());
    // A host may unload the plug-in right after closing its editor (a session closing): the plug-in's JUCE
    // then shuts down on the host's thread, where nothing the editor left behind may still run a timer.
    plugin = nullptr;
    EXPECT_EQ (assertions.count(), 0) << assertions.messages();
}

namespace
{
/** Whether the display server still holds a colour map, asked through a connection of the test's own. */
bool colourMapExists (Display* display, Colormap map)
{
    static int lastError = 0;
    lastError = Success;
    XSync (display, False);
    auto* previous = XSetErrorHandler ([] (Display*, XErrorEvent* event) {
        lastError = event->error_code;
        return 0;
    });
    XColor colour {};
    XQueryColor (display, map, &colour);
    XSync (display, False);
    XSetErrorHandler (previous);
    return lastError != BadColor;
}

/** The colour maps of a window's descendants other than the screen's own. */
void collectColourMaps (Display* display, Window window, std::vector<Colormap>& maps)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.colormap != None
            && attributes.colormap != DefaultColormap (display, DefaultScreen (display)))
            maps.push_back (attributes.colormap);
        collectColourMaps (display, children[i], maps);
    }
    if (children != nullptr)
        XFree (children);
}
} // namespace

TEST (Vst3Plugin, AClosedEditorLeavesNoColourMapBehind)
{
    // The windows the plug-in makes come with X colour maps of their own. One left behind at every closing
    // would pile up in the display server for as long as the host keeps the plug-in loaded.
    juce::String error;
    auto plugin = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);

    std::vector<Colormap> maps;
    {
        orvix::test::EditorWindow window (*plugin);
        ASSERT_NE (window.getEditor(), nullptr);
        ASSERT_TRUE (orvix::test::pumpUntil ([&] { return window.getWindow().isShowing(); }));
        auto* hostWindow = window.getWindow().getPeer();
        ASSERT_NE (hostWindow, nullptr);
        collectColourMaps (display, (Window) (juce::pointer_sized_uint) hostWindow->getNativeHandle(), maps);
        EXPECT_FALSE (maps.empty());
        EXPECT_TRUE (closeHostWindow (window));
    }
    for (auto map : maps)
        EXPECT_FALSE (colourMapExists (display, map));
    XCloseDisplay (display);
}

TEST (Vst3Plugin, EditorResizesWithTheHostAndAsksTheHostWhenItsCornerIsDragged)
{
    juce::String error;
    auto plugin = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    orvix::test::EditorWindow window (*plugin);
    auto* hostView = window.getEditor(); // the host's side of the plug-in's view
    ASSERT_NE (hostView, nullptr);
    const auto viewSize = [hostView] { return juce::Point<int> (hostView->getWidth(), hostView->getHeight()); };
    EXPECT_EQ (viewSize(), juce::Point<int> (1500, 870)); // the first editor on the 1920 x 1080 virtual display

    // The host resizes its window: the editor takes the size and keeps it in the plug-in state.
    window.getWindow().setSize (1700, 950);
    hostView->setSize (1700, 950);
    EXPECT_EQ (viewSize(), juce::Point<int> (1700, 950));
    EXPECT_TRUE (orvix::test::pumpUntil ([&] { return savedEditorSize (*plugin) == juce::Point<int> (1700, 950); }))
        << savedEditorSize (*plugin).toString();

    // Smaller than the editor's limits (954 x 600): the host is told the smallest size it accepts.
    hostView->setSize (800, 500);
    EXPECT_EQ (viewSize(), juce::Point<int> (954, 600));
    EXPECT_TRUE (orvix::test::pumpUntil ([&] { return savedEditorSize (*plugin) == juce::Point<int> (954, 600); }))
        << savedEditorSize (*plugin).toString();

    // The user drags the editor's corner grip 100 px right and 60 px down: the editor asks the host, whose
    // view follows.
    window.getWindow().toFront (false);
    const auto corner = hostView->localPointToGlobal (juce::Point<int> (hostView->getWidth() - 5, hostView->getHeight() - 5));
    ASSERT_TRUE (dragOnScreen (corner, corner + juce::Point<int> (100, 60), [&] { return viewSize() == juce::Point<int> (1054, 660); }));
    EXPECT_TRUE (orvix::test::pumpUntil ([&] { return viewSize() == juce::Point<int> (1054, 660); }))
        << hostView->getBounds().toString();
    EXPECT_TRUE (orvix::test::pumpUntil ([&] { return savedEditorSize (*plugin) == juce::Point<int> (1054, 660); }))
        << savedEditorSize (*plugin).toString();
    EXPECT_TRUE (closeHostWindow (window));
}

TEST (Vst3Plugin, WithoutADisplayOffersNoEditorAndKeepsRunning)
{
    const auto bundle = juce::File (ORVIX_VST3_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
    const auto outcome = orvix::test::runWithoutDisplay (ORVIX_VST3_PROBE, { bundle.getFullPathName().toStdString() });
    ASSERT_TRUE (outcome.started);
    ASSERT_TRUE (outcome.finished) << outcome.output;
    EXPECT_EQ (outcome.signal, 0) << outcome.output;
    EXPECT_EQ (outcome.exitCode, 0) << outcome.output;
    EXPECT_NE (outcome.output.find ("has editor: no"), std::string::npos) << outcome.output;
    EXPECT_NE (outcome.output.find ("editor: none"), std::string::npos) << outcome.output;
}

TEST (Vst3Plugin, AutomatedRendersAreOnTimeAndIdenticalWithoutTheMessageLoop)
{
    constexpr int numBlocks = 24;
    const auto noise = orvix::test::makeNoise (blockSize * numBlocks, 0.7f, 5);

    // As an offline export: the host sets the threshold before each block and never returns to its loop.
    auto render = [&] (bool pumpBetweenBlocks) {
        juce::String error;
        auto plugin = orvix::test::loadBuiltPlugin (rate, blockSize, error);
        EXPECT_NE (plugin, nullptr) << error;
        if (plugin == nullptr)
            return std::vector<float> {};
        plugin->enableAllBuses();
        plugin->prepareToPlay (rate, blockSize);
        auto* threshold = findParameter (*plugin, "Threshold");
        juce::AudioBuffer<float> block (4, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> output;
        for (int i = 0; i < numBlocks; ++i)
        {
            threshold->setValue ((float) (i % 6) / 10.0f);
            if (pumpBetweenBlocks)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            for (int channel = 0; channel < 4; ++channel)
                block.copyFrom (channel, 0, noise.data() + i * blockSize, blockSize);
            plugin->processBlock (block, midi);
            output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        }
        plugin->releaseResources();
        return output;
    };

    const auto first = render (false);
    EXPECT_EQ (render (false), first);
    EXPECT_EQ (render (true), first) << "changes are heard in their block whether or not messages are delivered";
}

TEST (Vst3Plugin, ShowsTheCompressorEditorWithItsPlotTraces)
{
    juce::String error;
    auto plugin = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;

    orvix::test::AudioFeeder audio (*plugin, rate, blockSize, -12.0f);
    orvix::test::EditorWindow window (*plugin);
    auto* editor = window.getEditor();
    ASSERT_NE (editor, nullptr);
    // The first editor on the 1920 x 1080 virtual display.
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_EQ (editor->getHeight(), 870);

    // Left of the control panel the plot shows the output level history (yellow) and the gain reduction (red)
    // over its dark background.
    auto count = [] (const juce::Image& image, bool red) {
        int found = 0;
        for (int y = 40; y < image.getHeight() / 2; y += 2)
            for (int x = 30; x < 300; x += 2)
            {
                const auto c = image.getPixelAt (x, y);
                const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
                found += (red ? r > 0x30 && r > g + 25 && r > b + 25 : r > b + 40 && g > b + 30) ? 1 : 0;
            }
        return found;
    };
    juce::Image image;
    const bool traces = orvix::test::pumpUntil ([&] {
        image = window.readBack();
        return image.isValid() && count (image, false) > 20 && count (image, true) > 20;
    },
                                                30000); // a watchdog: the traces come within a few frames
    EXPECT_TRUE (traces) << (image.isValid() ? juce::String (count (image, false)) + " yellow, " + juce::String (count (image, true)) + " red" : juce::String());
    EXPECT_TRUE (closeHostWindow (window));
}

//==============================================================================
namespace
{
/** RMS of the main output over a few blocks of a -12 dBFS sine, with the processor's settings as they are. */
float outputRms (juce::AudioPluginInstance& plugin)
{
    plugin.prepareToPlay (rate, blockSize);
    const auto sine = orvix::test::makeSine (1000.0, rate, 8 * blockSize, 0.25f);
    juce::AudioBuffer<float> block (plugin.getTotalNumInputChannels(), blockSize);
    juce::MidiBuffer midi;
    double squares = 0.0;
    for (int b = 0; b < 8; ++b)
    {
        for (int channel = 0; channel < block.getNumChannels(); ++channel)
            block.copyFrom (channel, 0, sine.data() + b * blockSize, blockSize);
        plugin.processBlock (block, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                squares += (double) block.getSample (channel, i) * block.getSample (channel, i);
    }
    plugin.releaseResources();
    return (float) std::sqrt (squares / (16.0 * blockSize));
}

/** The plug-in's own state inside a host's blob, as XML text. */
juce::String pluginXml (const juce::MemoryBlock& hostState)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};
    juce::MemoryBlock componentState;
    componentState.fromBase64Encoding (component->getAllSubText());
    auto state = juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
    return state != nullptr && state->getChildElement (0) != nullptr ? state->getChildElement (0)->toString() : juce::String();
}

/** The plug-in's state with the given parameters' values replaced by texts. The host's blob keeps the
    plug-in's own state, base64 coded, in its "IComponent" element. */
juce::MemoryBlock withValueTexts (const juce::MemoryBlock& hostState, const std::map<juce::String, juce::String>& texts)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = host != nullptr ? host->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};

    juce::MemoryBlock componentState;
    componentState.fromBase64Encoding (component->getAllSubText());
    auto state = juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
    if (state == nullptr)
        return {};
    // What follows the plug-in's own XML (the wrapper's private data) goes along unchanged.
    const auto ownSize = 8 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (componentState.getData()) + 4) + 1;

    if (auto* params = state->getChildElement (0))
        for (auto* parameter : params->getChildIterator())
        {
            const auto text = texts.find (parameter->getStringAttribute ("id"));
            if (text != texts.end())
                parameter->setAttribute ("value", text->second);
        }

    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*state, changed);
    if (ownSize < componentState.getSize())
        changed.append (static_cast<const char*> (componentState.getData()) + ownSize, componentState.getSize() - ownSize);
    component->deleteAllTextElements();
    component->addTextElement (changed.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*host, result);
    return result;
}
} // namespace

TEST (Vst3Plugin, TextsAndStateAreTheSameWhateverLocaleTheHostSets)
{
    // Every parameter at a value with a fraction; its texts and the state are taken in the "C" locale, then
    // again after the host's process has set a global locale that writes a decimal comma.
    juce::String error;
    auto source = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (source, nullptr) << error;
    juce::Random random (7);
    for (auto* parameter : source->getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());
    pumpMessages();

    const auto textsOf = [] (juce::AudioPluginInstance& plugin) {
        juce::StringArray texts;
        for (auto* parameter : plugin.getParameters())
            texts.add (parameter->getName (100) + ": " + parameter->getCurrentValueAsText());
        return texts;
    };
    const auto expectedTexts = textsOf (*source);
    juce::MemoryBlock expectedState;
    source->getStateInformation (expectedState);

    const orvix::test::ScopedDecimalCommaLocale decimalComma;
    EXPECT_EQ (textsOf (*source), expectedTexts);
    juce::MemoryBlock state;
    source->getStateInformation (state);
    EXPECT_EQ (pluginXml (state), pluginXml (expectedState));

    auto restored = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (restored, nullptr) << error;
    restored->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages();
    EXPECT_EQ (textsOf (*restored), expectedTexts);
}

TEST (Vst3Plugin, NoParameterTakesAValueThatIsNotFinite)
{
    juce::String error;
    auto plugin = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    const auto cleanRms = outputRms (*plugin);
    ASSERT_GT (cleanRms, 0.05f);

    // A host's NaN normalised value, as a host sends it for the text "nan": the parameter stays as it was
    // (the host's own copy of the value is the host's affair; the plug-in's state tells the plug-in's).
    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto* name : { "MakeUp", "Ratio", "Threshold", "Knee", "Attack", "Release", "Mix", "Easy Mode", "Processing", "SC Hi Freq" })
    {
        SCOPED_TRACE (name);
        auto* parameter = findParameter (*plugin, name);
        ASSERT_NE (parameter, nullptr);
        parameter->setValueNotifyingHost (nan);
        EXPECT_NEAR (outputRms (*plugin), cleanRms, 0.01f);
        EXPECT_TRUE (std::isfinite (parameter->getValueForText ("nan")));
    }
    pumpMessages();
    juce::MemoryBlock afterNan;
    plugin->getStateInformation (afterNan);
    EXPECT_EQ (pluginXml (afterNan), pluginXml (state));

    // A state whose values are not finite numbers: those parameters take their defaults.
    const std::map<juce::String, juce::String> texts { { "make_up", "nan" }, { "ratio", "inf" }, { "threshold", "-inf" }, { "dry_wet", "1e999" }, { "attack", "nan" }, { "SC_Hi_freq", "inf" } };
    for (auto* parameter : plugin->getParameters())
        if (parameter->getName (100) != "Bypass" && parameter->getName (100) != "Input" && parameter->getName (100) != "Output")
            parameter->setValueNotifyingHost (0.3f); // away from the defaults
    pumpMessages();
    const auto broken = withValueTexts (state, texts);
    ASSERT_GT (broken.getSize(), 0u);
    plugin->setStateInformation (broken.getData(), (int) broken.getSize());
    pumpMessages();

    for (const auto* name : { "MakeUp", "Ratio", "Threshold", "Mix", "Attack", "SC Hi Freq" })
    {
        auto* parameter = findParameter (*plugin, name);
        ASSERT_NE (parameter, nullptr) << name;
        EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1.0e-6f) << name;
    }
    EXPECT_GT (outputRms (*plugin), 0.01f);

    // What it saves now holds numbers only.
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto text = pluginXml (saved);
    ASSERT_TRUE (text.contains ("make_up"));
    for (const auto* bad : { "\"nan\"", "\"inf\"", "\"-inf\"", "1e999" })
        EXPECT_FALSE (text.containsIgnoreCase (bad)) << bad;
}

namespace
{
/** How many of the window's pixels, sampled every few pixels of the unscaled picture, have no pixel of a
    like colour at the same place in the scaled picture (scaled by the same factor, a pixel either side
    allowed for where an edge's anti-aliasing falls on another pixel). */
double shareUnlike (const juce::Image& unscaled, const juce::Image& scaled, float scale)
{
    int sampled = 0, unlike = 0;
    for (int y = 2; y < unscaled.getHeight() - 2; y += 5)
        for (int x = 2; x < unscaled.getWidth() - 2; x += 5)
        {
            const auto c = unscaled.getPixelAt (x, y);
            const auto sx = juce::roundToInt ((float) x * scale), sy = juce::roundToInt ((float) y * scale);
            auto closest = 1000;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const auto s = scaled.getPixelAt (juce::jlimit (0, scaled.getWidth() - 1, sx + dx), juce::jlimit (0, scaled.getHeight() - 1, sy + dy));
                    closest = juce::jmin (closest, std::abs (c.getRed() - s.getRed()) + std::abs (c.getGreen() - s.getGreen()) + std::abs (c.getBlue() - s.getBlue()));
                }
            ++sampled;
            unlike += closest > 60 ? 1 : 0;
        }
    return sampled > 0 ? (double) unlike / sampled : 1.0;
}

/** The window's pixels once every view has drawn and two read-backs agree (an editor with no audio coming
    in settles); invalid if that never comes. Until the views have drawn, their places show the black of a
    window without a frame yet or the grey a frame starts from, which a drawn editor shows only in thin
    outlines (well under a percent of its pixels). */
juce::Image settledPicture (orvix::test::EditorWindow& window)
{
    juce::Image last, now;
    const auto settled = orvix::test::pumpUntil ([&] {
        last = std::exchange (now, window.readBack());
        if (! now.isValid() || ! last.isValid() || now.getBounds() != last.getBounds())
            return false;
        int sampled = 0, undrawn = 0;
        for (int y = 0; y < now.getHeight(); y += 4)
            for (int x = 0; x < now.getWidth(); x += 4, ++sampled)
                if (const auto argb = now.getPixelAt (x, y).getARGB(); argb == 0xff555555 || argb == 0xff000000)
                    ++undrawn;
        if (undrawn * 100 >= sampled)
            return false;
        const juce::Image::BitmapData a (last, juce::Image::BitmapData::readOnly), b (now, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < a.height; ++y)
            if (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) (a.width * a.pixelStride)) != 0)
                return false;
        return true;
    },
                                                 30000); // a watchdog: a few frames do it
    return settled ? now : juce::Image();
}
} // namespace

TEST (Vst3Plugin, DrawsItsWholeEditorAtTheScaleTheHostGivesIt)
{
    // A host on a dense display scales the plug-in's view (through the view's content scale): every part of
    // the editor, the views drawn with OpenGL as well as the painted components, must fill the larger view
    // as the same picture, only larger.
    juce::String error;
    auto plugin = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    orvix::test::EditorWindow window (*plugin, { 0, 0 });
    auto* hostView = window.getEditor();
    ASSERT_NE (hostView, nullptr);
    // Small enough that the largest scale below still fits the 1920 x 1080 virtual display.
    window.getWindow().setSize (1200, 700);
    hostView->setSize (1200, 700);
    const auto unscaled = settledPicture (window);
    ASSERT_TRUE (unscaled.isValid());

    for (const auto scale : { 1.25f, 1.5f, 1.0f }) // and back, as onto the first display again
    {
        hostView->setScaleFactor (scale);
        window.getWindow().setSize (hostView->getWidth(), hostView->getHeight());
        EXPECT_EQ (hostView->getWidth(), juce::roundToInt (1200 * scale));
        // Drawn at the display's scale alone, the OpenGL views filled only the top-left part of their places
        // (a third to nearly a half of the samples unlike); as the same picture, edges and text differ in a
        // fraction of a percent.
        auto unlike = 1.0;
        orvix::test::pumpUntil ([&] {
            const auto scaled = window.readBack();
            unlike = scaled.isValid() ? shareUnlike (unscaled, scaled, scale) : 1.0;
            return unlike < 0.02;
        },
                                30000); // a watchdog: the next frames bring it
        EXPECT_LT (unlike, 0.02) << scale;
        // The editor keeps its own size, not the host's scaled one: it opens at that size next time.
        EXPECT_EQ (savedEditorSize (*plugin), juce::Point<int> (1200, 700)) << scale;
    }
    EXPECT_TRUE (closeHostWindow (window));
}

TEST (Vst3Plugin, AnEditorKeepsDrawingWhenAnotherInstancesEditorCloses)
{
    // A host serves every plug-in view from one run loop. When one view closed, the wrapper dropped the run
    // loop for all of them: the plug-in's messages then came no more, and the editor still open stood still.
    juce::String error;
    auto first = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (first, nullptr) << error;
    auto second = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (second, nullptr) << error;

    auto closing = std::make_unique<orvix::test::EditorWindow> (*first, juce::Point<int> { 0, 0 });
    orvix::test::EditorWindow staying (*second, { 200, 120 });
    ASSERT_NE (closing->getEditor(), nullptr);
    ASSERT_NE (staying.getEditor(), nullptr);
    ASSERT_TRUE (settledPicture (*closing).isValid());
    EXPECT_TRUE (closeHostWindow (*closing));
    closing.reset();

    const auto before = settledPicture (staying);
    ASSERT_TRUE (before.isValid());
    auto* threshold = findParameter (*second, "Threshold");
    ASSERT_NE (threshold, nullptr);
    threshold->setValueNotifyingHost (threshold->getValue() > 0.5f ? 0.0f : 1.0f);

    // The threshold's knob, its value and the plot's threshold line change.
    int changed = 0;
    orvix::test::pumpUntil ([&] {
        const auto now = staying.readBack();
        if (! now.isValid() || now.getBounds() != before.getBounds())
            return false;
        changed = 0;
        for (int y = 0; y < now.getHeight(); y += 2)
            for (int x = 0; x < now.getWidth(); x += 2)
                changed += now.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
        return changed > 1000;
    },
                            30000); // a watchdog: the next frames show it
    EXPECT_GT (changed, 1000);
    EXPECT_TRUE (closeHostWindow (staying));
}

TEST (Vst3Plugin, AHostsScaleLeavesTheEditorsOwnSizeAsItWas)
{
    // 870 x 1.25 = 1087.5: the host's view is 1088 high, which the wrapper gave back to the editor at the next
    // scale as 870.4, rounded up to 871. Every change of scale made the editor a pixel larger, and it opened
    // so next time.
    juce::String error;
    auto plugin = orvix::test::loadBuiltPlugin (rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    orvix::test::EditorWindow window (*plugin, { 0, 0 });
    auto* hostView = window.getEditor();
    ASSERT_NE (hostView, nullptr);

    for (const auto scale : { 1.25f, 1.0f, 1.5f, 1.0f, 1.75f, 1.25f, 1.0f })
    {
        hostView->setScaleFactor (scale);
        window.getWindow().setSize (hostView->getWidth(), hostView->getHeight());
        pumpMessages();
        EXPECT_EQ (hostView->getWidth(), juce::roundToInt (1500 * scale)) << scale;
        EXPECT_NEAR (hostView->getHeight(), 870 * scale, 1.0) << scale;
    }
    EXPECT_EQ (savedEditorSize (*plugin), juce::Point<int> (1500, 870));
    EXPECT_TRUE (closeHostWindow (window));
}
