#include "framework/editor/GLAreaFill.h"
#include "framework/editor/NanoVGDrawing.h"
#include "framework/editor/OpenGLDriverAhead.h"
#include "framework/editor/Render3DManager.h"
#include "support/EditorFixture.h"
#include "support/GLTestHarness.h"

#include "nanovg.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <mutex>
#include <thread>

using juce::Render3DManager;
using orvix::test::GLTestHarness;

namespace
{
/** What a view saw on the OpenGL thread; shared so that it outlives the view. */
struct ViewLog
{
    std::atomic<int> created { 0 }, closing { 0 }, rendered { 0 };
    std::atomic<int> showingCalls { 0 };
    std::atomic<bool> showing { false };
    std::atomic<bool> clearColourSeen { false };
    std::mutex mutex;
    juce::Rectangle<int> clip;
    juce::Rectangle<float> glBounds;
    juce::Point<float> origin;
};

class CountingView : public juce::Component,
                     public juce::Renderer3D
{
public:
    explicit CountingView (Render3DManager* manager, bool registerNow = true)
    {
        renderManager = manager;
        if (registerNow)
            manager->addComponent (this);
    }

    ~CountingView() override
    {
        if (unregisterOnDelete && renderManager != nullptr)
            renderManager->removeComponent (this);
    }

    void paint (juce::Graphics&) override {} // a GPU view leaves its place to the frame under it

    void glContextCreated() override { ++log->created; }
    void glContextClosing() override { ++log->closing; }

    /** Unless told otherwise, the view has news at every tick, as a live meter has. */
    void checkForNews() override
    {
        if (hasNewsEveryTick)
            markNeedsFrame();
    }

    void showingChanged (bool isShowing) override
    {
        log->showing = isShowing;
        ++log->showingCalls;
    }

    void glRender() override
    {
        auto* g = renderManager->getGraphicsContext();
        if (g == nullptr)
            return;
        {
            const std::scoped_lock lock (log->mutex);
            log->clip = g->getClipBounds();
            log->glBounds = getGLBounds();
            float t[6];
            nvgCurrentTransform (g->getNVGContext(), t);
            log->origin = { t[4], t[5] };
        }
        // The frame was cleared before any view drew; the bottom-left pixel belongs to no view here.
        juce::uint8 pixel[4] = {};
        juce::gl::glReadPixels (0, 0, 1, 1, juce::gl::GL_RGBA, juce::gl::GL_UNSIGNED_BYTE, pixel);
        log->clearColourSeen = pixel[0] == 0x55 && pixel[1] == 0x55 && pixel[2] == 0x55;
        // Wider than the view: the manager clips it to the view.
        juce::fillRectGL (g->getNVGContext(), getGLBounds().expanded (20.0f), juce::Colours::orange);
        ++log->rendered;
    }

    std::shared_ptr<ViewLog> log = std::make_shared<ViewLog>();
    bool unregisterOnDelete = true;
    bool hasNewsEveryTick = true;
};

/** Where a test editor sits: nowhere on screen, in a window of its own, or inside a host's window as a
    plug-in's editor does. With a software rasteriser, the frames of an editor inside a host's window reach
    the screen through that window; those of an editor with a window of its own through the context's. */
enum class Placement
{
    offScreen,
    ownWindow,
    hostWindow
};

const char* getName (Placement placement)
{
    return placement == Placement::ownWindow ? "own window" : (placement == Placement::hostWindow ? "host's window" : "off screen");
}

/** A window with a render manager, as the plug-in editor has. */
class TestEditor : public juce::Component
{
public:
    explicit TestEditor (Placement placement = Placement::ownWindow)
    {
        setSize (200, 150);
        if (placement == Placement::ownWindow)
        {
            addToDesktop (0);
            setVisible (true);
        }
        else if (placement == Placement::hostWindow)
        {
            host = std::make_unique<juce::Component>();
            host->setSize (getWidth(), getHeight());
            host->addAndMakeVisible (*this);
            host->addToDesktop (0);
            host->setVisible (true);
        }
        manager = std::make_unique<Render3DManager> (*this);
    }

    ~TestEditor() override
    {
        views.clear(); // they unregister while the manager exists
        manager = nullptr;
        if (host != nullptr)
            host->removeChildComponent (this);
    }

    CountingView& addView (juce::Rectangle<int> bounds, juce::Component* parent = nullptr, bool visible = true)
    {
        auto* view = views.add (new CountingView (manager.get()));
        view->setBounds (bounds);
        view->setVisible (visible);
        (parent != nullptr ? parent : this)->addChildComponent (view);
        return *view;
    }

    juce::Component* getHost() const { return host.get(); }

    std::unique_ptr<Render3DManager> manager;
    juce::OwnedArray<CountingView> views;

private:
    std::unique_ptr<juce::Component> host; // outlives nothing of ours: the editor leaves it first
};

/** Pumps until a view has drawn this many more frames. */
bool waitForFrames (CountingView& view, int frames)
{
    const auto target = view.log->rendered.load() + frames;
    return GLTestHarness::waitUntil ([&] { return view.log->rendered.load() >= target; });
}

void pumpGLFor (int ms)
{
    GLTestHarness::waitUntil ([] { return false; }, ms);
}

/** Drawing passes and pixels read back for the window over a stretch of the message loop. */
struct FramesAndCopies
{
    juce::int64 frames, copied;
};

FramesAndCopies countFramesAndCopies (Render3DManager& manager, int ms)
{
    const auto framesBefore = manager.getNumFramesDrawn();
    const auto copiedBefore = manager.getNumPixelsCopiedToWindow();
    pumpGLFor (ms);
    return { (juce::int64) (manager.getNumFramesDrawn() - framesBefore), manager.getNumPixelsCopiedToWindow() - copiedBefore };
}

/** Pumps until the editor has drawn no frame for half a second (a loaded or instrumented build may still be
    drawing the first ones, each of which can take a good part of that). */
void waitUntilSettled (TestEditor& editor)
{
    // The first pass counts as drawn only once all of it is on its way (slow with a busy driver compiling its
    // first shaders): no settling before it.
    GLTestHarness::waitUntil ([&] { return editor.manager->getNumFramesDrawn() > 0; });
    for (int settled = -1, turns = 0; settled != editor.manager->getNumFramesDrawn() && turns < 40; ++turns)
    {
        settled = editor.manager->getNumFramesDrawn();
        pumpGLFor (500);
    }
}

/** Pixels that differ between a window read back and a picture, -1 when their sizes differ. */
int countWindowDifferences (const juce::Image& window, const juce::Image& picture)
{
    return window.isValid() && window.getBounds() == picture.getBounds()
               ? GLTestHarness::countDifferences (window.convertedToFormat (juce::Image::ARGB), picture.convertedToFormat (juce::Image::ARGB))
               : -1;
}

/** Reads the window back until it shows the picture (a watchdog: the display server may still hold an
    earlier frame); returns the last read, invalid when there was none. */
juce::Image readBackUntilItShows (juce::Component& topLevel, const juce::Image& picture)
{
    juce::Image window;
    GLTestHarness::waitUntil ([&] {
        window = orvix::test::readBackWindow (topLevel);
        return countWindowDifferences (window, picture) == 0;
    });
    return window;
}

/** A software-painted component: filled with its colour, or (outlined) a translucent rounded box in it
    with a thin ring and a slanted line over it, edges that are smoothed on either side. */
class Swatch : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        if (! outlined)
        {
            g.fillAll (colour);
            return;
        }
        const auto area = getLocalBounds().toFloat();
        g.setColour (colour);
        g.fillRoundedRectangle (area.reduced (2.0f), 6.0f);
        g.setColour (juce::Colours::white);
        g.drawEllipse (area.reduced (12.0f, 8.0f), 1.5f);
        g.drawLine (5.0f, area.getBottom() - 5.0f, area.getRight() - 5.0f, 5.0f, 1.2f);
    }

    juce::Colour colour = juce::Colours::green;
    bool outlined = false;
};

/** A connection of the test's own to the display through Xlib, loaded at run time (its headers clash with
    JUCE's); flushed and closed when it goes. Invalid when Xlib or the display cannot be reached. */
class XlibConnection
{
public:
    XlibConnection()
        : lib (dlopen ("libX11.so.6", RTLD_LAZY))
    {
        auto openDisplay = get<void* (*) (const char*)> ("XOpenDisplay");
        sync = get<int (*) (void*, int)> ("XSync");
        closeDisplay = get<int (*) (void*)> ("XCloseDisplay");
        if (openDisplay != nullptr && sync != nullptr && closeDisplay != nullptr)
            display = openDisplay (nullptr);
    }

    ~XlibConnection()
    {
        if (display != nullptr)
        {
            sync (display, 0);
            closeDisplay (display);
        }
    }

    /** An Xlib function by name, null when missing. */
    template <typename Fn>
    Fn get (const char* name) const
    {
        return lib != nullptr ? reinterpret_cast<Fn> (dlsym (lib, name)) : nullptr;
    }

    void* display = nullptr;

private:
    void* lib;
    int (*sync) (void*, int) = nullptr;
    int (*closeDisplay) (void*) = nullptr;
};

unsigned long windowOf (juce::ComponentPeer& peer)
{
    return (unsigned long) (juce::pointer_sized_uint) peer.getNativeHandle();
}

/** Sets a window's WM_STATE as a window manager does when it minimises (iconifies) or restores it:
    the virtual display has no window manager of its own. False when Xlib cannot be reached. */
bool setWindowMinimised (juce::ComponentPeer& peer, bool minimised)
{
    XlibConnection x;
    auto internAtom = x.get<unsigned long (*) (void*, const char*, int)> ("XInternAtom");
    auto changeProperty = x.get<int (*) (void*, unsigned long, unsigned long, unsigned long, int, int, const unsigned char*, int)> ("XChangeProperty");
    if (x.display == nullptr || internAtom == nullptr || changeProperty == nullptr)
        return false;
    const auto wmState = internAtom (x.display, "WM_STATE", 0);
    const long state[2] = { minimised ? 3 : 1, 0 }; // IconicState, NormalState; no icon window
    changeProperty (x.display, windowOf (peer), wmState, wmState, 32, 0 /* PropModeReplace */, reinterpret_cast<const unsigned char*> (state), 2);
    return true;
}

/** Fills a window with magenta behind JUCE's back and has the window system ask for its contents again,
    as when a window that covered it goes away. False when Xlib cannot be reached. */
bool scribbleAndExpose (juce::ComponentPeer& peer)
{
    XlibConnection x;
    auto createGC = x.get<void* (*) (void*, unsigned long, unsigned long, void*)> ("XCreateGC");
    auto setForeground = x.get<int (*) (void*, void*, unsigned long)> ("XSetForeground");
    auto fillRectangle = x.get<int (*) (void*, unsigned long, void*, int, int, unsigned int, unsigned int)> ("XFillRectangle");
    auto clearArea = x.get<int (*) (void*, unsigned long, int, int, unsigned int, unsigned int, int)> ("XClearArea");
    auto freeGC = x.get<int (*) (void*, void*)> ("XFreeGC");
    if (x.display == nullptr || createGC == nullptr || setForeground == nullptr || fillRectangle == nullptr || clearArea == nullptr || freeGC == nullptr)
        return false;
    const auto window = windowOf (peer);
    auto* gc = createGC (x.display, window, 0, nullptr);
    setForeground (x.display, gc, 0xffff00ffu);
    fillRectangle (x.display, window, gc, 0, 0, 10000, 10000);
    clearArea (x.display, window, 0, 0, 0, 0, 1); // the whole window, exposures on; no background of its own to paint
    freeGC (x.display, gc);
    return true;
}

//==============================================================================
TEST (Render3DManager, PhysicalClipHoldsTheScaledArea)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        juce::Rectangle<float> area;
        float scale;
        R expected;
    };
    const Case cases[] = {
        { { 3, 5, 10, 7 }, 1.5f, R (4, 7, 16, 11) },
        { { 3, 5, 10, 7 }, 1.0f, R (3, 5, 10, 7) },
        { { 2.5f, 3.25f, 4, 4 }, 1.0f, R (2, 3, 5, 5) },
        { { 10, 10, 5, 5 }, 2.0f, R (20, 20, 10, 10) },
    };
    for (auto& c : cases)
        EXPECT_EQ (Render3DManager::getPhysicalClip (c.area, c.scale), c.expected) << c.area.toString() << " x" << c.scale;
}

TEST (Render3DManager, ViewsAreMadeWhenInsideAndVisible)
{
    TestEditor editor;
    auto& control = editor.addView ({ 0, 0, 10, 10 });
    ASSERT_TRUE (waitForFrames (control, 2));

    juce::Component panel, outside;
    panel.setBounds (100, 0, 100, 100);
    editor.addAndMakeVisible (panel);

    struct Case
    {
        const char* name;
        std::function<void (CountingView&)> arrange;
        int created, closing;
        bool drawing;
    };
    const std::vector<Case> cases {
        { "registered before being added", [&] (auto& v) { editor.addAndMakeVisible (v); }, 1, 0, true },
        { "registered after being added", [&] (auto& v) {
             editor.manager->removeComponent (&v);
             editor.addAndMakeVisible (v);
             editor.manager->addComponent (&v); }, 1, 0, true },
        { "registered inside but hidden", [&] (auto& v) {
             editor.manager->removeComponent (&v);
             editor.addChildComponent (v);
             editor.manager->addComponent (&v); }, 0, 0, false },
        { "hidden after being made", [&] (auto& v) {
             editor.addAndMakeVisible (v);
             waitForFrames (v, 2);
             v.setVisible (false); }, 1, 1, false },
        { "reparented out of the editor", [&] (auto& v) {
             editor.addAndMakeVisible (v);
             waitForFrames (v, 2);
             outside.addAndMakeVisible (v); }, 1, 1, false },
        { "parent panel hidden", [&] (auto& v) {
             panel.addAndMakeVisible (v);
             waitForFrames (v, 2);
             panel.setVisible (false); }, 1, 0, true },
        { "shown again", [&] (auto& v) {
             editor.addChildComponent (v);
             v.setVisible (true);
             waitForFrames (v, 2);
             v.setVisible (false);
             waitForFrames (editor.views[0][0], 3);
             v.setVisible (true); }, 2, 1, true },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        panel.setVisible (true);
        auto view = std::make_unique<CountingView> (editor.manager.get());
        view->setBounds (0, 20, 30, 30);
        c.arrange (*view);
        ASSERT_TRUE (waitForFrames (control, 4));
        const auto renderedBefore = view->log->rendered.load();
        ASSERT_TRUE (waitForFrames (control, 3));
        EXPECT_EQ (view->log->created.load(), c.created);
        EXPECT_EQ (view->log->closing.load(), c.closing);
        EXPECT_EQ (view->log->rendered.load() > renderedBefore, c.drawing);
        const auto log = view->log;
        view = nullptr;
        EXPECT_EQ (log->closing.load(), log->created.load()); // every made view is freed
    }
}

TEST (Render3DManager, UnregisteringRunsClosingBeforeItReturns)
{
    TestEditor editor;
    auto& view = editor.addView ({ 10, 10, 40, 40 });
    ASSERT_TRUE (waitForFrames (view, 2));
    ASSERT_EQ (view.log->created.load(), 1);

    editor.manager->removeComponent (&view);
    EXPECT_EQ (view.log->closing.load(), 1);
    EXPECT_EQ (editor.manager->indexOfComponent (&view), -1);
    editor.manager->removeComponent (&view); // twice: ignored
    EXPECT_EQ (view.log->closing.load(), 1);
}

TEST (Render3DManager, ANewContextRemakesEveryViewOnce)
{
    TestEditor editor;
    auto& a = editor.addView ({ 10, 10, 40, 40 });
    auto& b = editor.addView ({ 60, 10, 40, 40 });
    ASSERT_TRUE (waitForFrames (a, 2));
    ASSERT_TRUE (waitForFrames (b, 2));

    editor.setVisible (false); // JUCE closes the context of a hidden window
    for (auto* v : { &a, &b })
    {
        EXPECT_EQ (v->log->created.load(), 1);
        EXPECT_EQ (v->log->closing.load(), 1);
    }
    editor.setVisible (true);
    ASSERT_TRUE (waitForFrames (a, 2));
    ASSERT_TRUE (waitForFrames (b, 2));
    for (auto* v : { &a, &b })
    {
        EXPECT_EQ (v->log->created.load(), 2);
        EXPECT_EQ (v->log->closing.load(), 1);
    }
}

TEST (Render3DManager, ViewsDrawClippedInTheirOwnCoordinatesOverTheClearColour)
{
    TestEditor editor;
    juce::Component panel;
    panel.setBounds (20, 30, 150, 100);
    editor.addAndMakeVisible (panel);
    auto& view = editor.addView ({ 10, 5, 50, 40 }, &panel);
    ASSERT_TRUE (waitForFrames (view, 3));

    {
        const std::scoped_lock lock (view.log->mutex);
        EXPECT_EQ (view.log->clip, juce::Rectangle<int> (0, 0, 50, 40));
        EXPECT_EQ (view.log->glBounds, juce::Rectangle<float> (0, 0, 50, 40));
        EXPECT_EQ (view.log->origin, juce::Point<float> (30, 35));
    }
    EXPECT_TRUE (view.log->clearColourSeen.load());

    view.setBounds (0, 0, 20, 10); // a new size reaches the OpenGL thread with the next frames
    ASSERT_TRUE (waitForFrames (view, 3));
    const std::scoped_lock lock (view.log->mutex);
    EXPECT_EQ (view.log->clip, juce::Rectangle<int> (0, 0, 20, 10));
    EXPECT_EQ (view.log->origin, juce::Point<float> (20, 30));
}

TEST (Render3DManager, FrameShowsEachViewInItsPlaceOverTheClearColour)
{
    TestEditor editor;
    juce::Component panel;
    panel.setBounds (20, 30, 150, 100);
    editor.addAndMakeVisible (panel);
    auto& view = editor.addView ({ 10, 5, 50, 40 }, &panel);
    ASSERT_TRUE (waitForFrames (view, 2));

    const auto frame = GLTestHarness::captureFrame (*editor.manager);
    ASSERT_TRUE (frame.isValid());
    ASSERT_EQ (frame.getBounds(), editor.getLocalBounds()); // scale 1 on the virtual display
    const auto orange = juce::Colours::orange, clear = juce::Colour (Render3DManager::clearColourArgb);
    EXPECT_TRUE (GLTestHarness::isNear (frame.getPixelAt (31, 36), orange));
    EXPECT_TRUE (GLTestHarness::isNear (frame.getPixelAt (79, 74), orange));
    EXPECT_TRUE (GLTestHarness::isNear (frame.getPixelAt (29, 36), clear));
    EXPECT_TRUE (GLTestHarness::isNear (frame.getPixelAt (81, 74), clear));
    EXPECT_TRUE (GLTestHarness::isNear (frame.getPixelAt (79, 76), clear));
    EXPECT_TRUE (GLTestHarness::isNear (frame.getPixelAt (5, 140), clear));
    GLTestHarness::saveIfFailed (frame, "editor-frame");
}

int noteDriDriver (dl_phdr_info* info, size_t, void* found)
{
    if (info->dlpi_name != nullptr && std::strstr (info->dlpi_name, "/dri/") != nullptr)
        *static_cast<bool*> (found) = true;
    return 0;
}

/** Whether the process has a DRI driver loaded (Mesa's, which draws the tests, is one). */
bool isDriDriverLoaded()
{
    bool found = false;
    dl_iterate_phdr (noteDriDriver, &found);
    return found;
}

TEST (Render3DManager, AContextComesUpAfterTheDriverWasLoadedAhead)
{
    cmn::waitForOpenGLDriverAhead(); // nothing under way yet: returns at once
    ASSERT_TRUE (cmn::loadOpenGLDriverAhead());
    EXPECT_FALSE (cmn::loadOpenGLDriverAhead()); // once per process
    cmn::waitForOpenGLDriverAhead();
    // Still loaded after the loading's own connection closed (Mesa unloads it with the connection that loaded
    // it): the editor's connection finds it there instead of loading it all again.
    EXPECT_TRUE (isDriDriverLoaded());

    // Mesa names its renderer without a context: llvmpipe draws the tests.
    EXPECT_EQ (cmn::getKnownRasteriser(), cmn::KnownRasteriser::software);

    TestEditor editor;
    auto& view = editor.addView ({ 10, 5, 50, 40 });
    ASSERT_TRUE (waitForFrames (view, 2));
    const auto frame = GLTestHarness::captureFrame (*editor.manager);
    ASSERT_TRUE (frame.isValid());
    EXPECT_TRUE (GLTestHarness::isNear (frame.getPixelAt (30, 20), juce::Colours::orange));
}

TEST (Render3DManager, InAProcessThatDrawsInSoftwareAHostWindowsEditorStartsItsContextOutOfSight)
{
    // As an earlier editor's context (or the driver, asked ahead) told the process. Otherwise the context
    // would start on a full-size window, and its first frame would swap a full-size picture before the
    // surface is moved away.
    cmn::noteRasteriser (true);
    struct Resizes : juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component& c, bool, bool) override { largestWidth = std::max (largestWidth, c.getWidth()); }
        int largestWidth = 0;
    } resizes;

    for (const bool placedBeforeTheManager : { true, false })
    {
        SCOPED_TRACE (placedBeforeTheManager ? "manager made in the host's window" : "editor put in the host's window later");
        std::unique_ptr<TestEditor> editor;
        juce::Component host;
        if (placedBeforeTheManager)
            editor = std::make_unique<TestEditor> (Placement::hostWindow);
        else
        {
            editor = std::make_unique<TestEditor> (Placement::offScreen);
            host.setSize (editor->getWidth(), editor->getHeight());
            host.addAndMakeVisible (*editor);
        }
        ASSERT_EQ (editor->getNumChildComponents(), 1);
        auto* surface = editor->getChildComponent (0); // the context's target, the editor's only child yet
        EXPECT_EQ (surface->getBounds(), juce::Rectangle<int> (-1, -1, 1, 1));
        resizes.largestWidth = 0;
        surface->addComponentListener (&resizes);
        if (! placedBeforeTheManager)
        {
            host.addToDesktop (0);
            host.setVisible (true);
        }

        auto& view = editor->addView ({ 10, 5, 50, 40 });
        ASSERT_TRUE (waitForFrames (view, 2));
        EXPECT_TRUE (editor->manager->isPresentingInSoftware());
        EXPECT_LE (resizes.largestWidth, 1) << "the context's window never had the editor's size";
        auto& window = *editor->getTopLevelComponent();
        juce::Image pixels;
        EXPECT_TRUE (GLTestHarness::waitUntil ([&] {
            pixels = orvix::test::readBackWindow (window);
            return pixels.isValid() && GLTestHarness::isNear (pixels.getPixelAt (30, 20), juce::Colours::orange, 8);
        })) << "the frames reach the host's window";
        surface->removeComponentListener (&resizes);
        editor = nullptr;
    }
}

TEST (Render3DManager, NewsAtEveryTickDrawsAtMostSixtyFramesASecond)
{
    TestEditor editor;
    auto& view = editor.addView ({ 10, 10, 40, 40 });
    ASSERT_TRUE (waitForFrames (view, 2));
    // Counted over at least half a second and at least ten frames: a loaded or instrumented build may draw
    // far fewer than 60 a second, but never more.
    const auto before = view.log->rendered.load();
    const auto start = juce::Time::getMillisecondCounterHiRes();
    pumpGLFor (500);
    ASSERT_TRUE (waitForFrames (view, before + 10 - view.log->rendered.load()));
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    const auto frames = view.log->rendered.load() - before;
    EXPECT_LE (frames, 60.0 * seconds * 1.2 + 2) << "over " << seconds << " s";
}

TEST (Render3DManager, OnlyViewsWithNewsAndThoseOverlappingThemAreDrawn)
{
    TestEditor editor;
    auto& quiet = editor.addView ({ 10, 10, 40, 40 });
    auto& marked = editor.addView ({ 100, 10, 40, 40 });
    auto& overlapping = editor.addView ({ 130, 40, 40, 40 });
    for (auto* v : { &quiet, &marked, &overlapping })
        v->hasNewsEveryTick = false;
    // Every view is drawn once after it is made.
    ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return quiet.log->rendered >= 1 && marked.log->rendered >= 1 && overlapping.log->rendered >= 1; }));
    waitUntilSettled (editor);

    const auto frames = editor.manager->getNumFramesDrawn();
    const auto quietFrames = quiet.log->rendered.load(), markedFrames = marked.log->rendered.load(), overlappingFrames = overlapping.log->rendered.load();
    pumpGLFor (300);
    EXPECT_EQ (editor.manager->getNumFramesDrawn(), frames) << "no news, no frame";

    marked.markNeedsFrame();
    ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return marked.log->rendered.load() > markedFrames; }));
    pumpGLFor (200);
    EXPECT_EQ (editor.manager->getNumFramesDrawn(), frames + 1) << "one piece of news, one frame";
    EXPECT_EQ (marked.log->rendered.load(), markedFrames + 1);
    EXPECT_EQ (overlapping.log->rendered.load(), overlappingFrames + 1) << "its place was cleared for the marked view";
    EXPECT_EQ (quiet.log->rendered.load(), quietFrames);

    // The view that was not drawn keeps its pixels; a hidden view leaves none.
    overlapping.setVisible (false);
    ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return overlapping.log->closing.load() == 1 && editor.manager->getNumFramesDrawn() > frames + 1; }));
    const auto frame = GLTestHarness::captureFrame (*editor.manager);
    ASSERT_TRUE (frame.isValid());
    const auto orange = juce::Colours::orange, clear = juce::Colour (Render3DManager::clearColourArgb);
    EXPECT_TRUE (GLTestHarness::isNear (frame.getPixelAt (20, 20), orange));
    EXPECT_TRUE (GLTestHarness::isNear (frame.getPixelAt (110, 20), orange));
    EXPECT_TRUE (GLTestHarness::isNear (frame.getPixelAt (160, 70), clear));
    GLTestHarness::saveIfFailed (frame, "partial-redraw");
}

TEST (Render3DManager, AnEditorWithNothingNewTicksSlowerUntilNewsOrARepaint)
{
    // Audio stopped and nobody at the editor: after a while without news its tick slows, and the views'
    // parameter tick with it. News from another thread is still drawn and brings the full rate back; so
    // does a repaint, at once.
    using Watch = cmn::ParameterWatch;
    constexpr auto full = 1000 / Render3DManager::framesPerSecond, slow = 1000 / Render3DManager::idleTicksPerSecond;
    TestEditor editor;
    auto& view = editor.addView ({ 10, 10, 40, 40 });
    view.hasNewsEveryTick = false;
    ASSERT_TRUE (waitForFrames (view, 1));
    EXPECT_EQ (editor.manager->getTickIntervalMs(), full);
    const auto becomesIdle = [&] { return GLTestHarness::waitUntil ([&] { return editor.manager->getTickIntervalMs() == slow; }); };
    ASSERT_TRUE (becomesIdle());
    EXPECT_EQ (Watch::getTickIntervalMs(), 1000 / Watch::idleTicksPerSecond);

    const auto frames = view.log->rendered.load();
    std::thread ([&view] { view.markNeedsFrame(); }).join();
    ASSERT_TRUE (waitForFrames (view, 1));
    EXPECT_EQ (view.log->rendered.load(), frames + 1);
    EXPECT_EQ (editor.manager->getTickIntervalMs(), full);
    EXPECT_EQ (Watch::getTickIntervalMs(), 1000 / Watch::ticksPerSecond);

    ASSERT_TRUE (becomesIdle());
    editor.repaint (0, 0, 5, 5);
    EXPECT_EQ (editor.manager->getTickIntervalMs(), full);
    EXPECT_EQ (Watch::getTickIntervalMs(), 1000 / Watch::ticksPerSecond);
}

TEST (Render3DManager, AViewCoveringItsPlaceIsNotClearedFirstAndLeavesNothingStale)
{
    // Covers its place with a clear of a colour that changes every frame, then a concave NanoVG fill (drawn
    // through the stencil, which the layer no longer clears between passes).
    class CoveringView : public CountingView
    {
    public:
        using CountingView::CountingView;

        juce::Rectangle<float> getOpaqueGLArea() const override { return getGLBounds().withZeroOrigin(); }

        void glRender() override
        {
            auto* g = renderManager->getGraphicsContext();
            if (g == nullptr)
                return;
            auto* nvg = g->getNVGContext();
            // What the layer holds under the view's centre before the view draws.
            float t[6];
            nvgCurrentTransform (nvg, t);
            const auto bounds = getGLBounds();
            GLint viewport[4] = {};
            juce::gl::glGetIntegerv (juce::gl::GL_VIEWPORT, viewport);
            juce::uint8 pixel[4] = {};
            juce::gl::glReadPixels ((GLint) (t[4] + bounds.getWidth() / 2), viewport[3] - 1 - (GLint) (t[5] + bounds.getHeight() / 2), 1, 1,
                                    juce::gl::GL_RGBA, juce::gl::GL_UNSIGNED_BYTE, pixel);
            if (pixel[0] == 0x55 && pixel[1] == 0x55 && pixel[2] == 0x55)
                ++clearedUnder;

            const auto n = log->rendered.load();
            cmn::GLAreaFill::clearRect (nvg, bounds.withZeroOrigin(), n % 2 == 0 ? juce::Colours::darkblue : juce::Colours::darkgreen);
            nvgBeginPath (nvg); // a chevron: concave, so NanoVG fills it through the stencil
            nvgMoveTo (nvg, 5.0f, 5.0f);
            nvgLineTo (nvg, bounds.getWidth() - 5.0f, bounds.getHeight() / 2);
            nvgLineTo (nvg, 5.0f, bounds.getHeight() - 5.0f);
            nvgLineTo (nvg, bounds.getWidth() / 3, bounds.getHeight() / 2);
            nvgClosePath (nvg);
            nvgFillColor (nvg, nvgRGBA (250, 250, 250, 255));
            nvgFill (nvg);
            ++log->rendered;
        }

        std::atomic<int> clearedUnder { 0 };
    };

    TestEditor editor;
    auto* covering = new CoveringView (editor.manager.get());
    editor.views.add (covering);
    covering->setBounds (20, 20, 90, 70);
    editor.addAndMakeVisible (covering);
    auto& mover = editor.addView ({ 80, 60, 40, 40 });
    ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return covering->log->rendered.load() >= 1; }));

    // The orange view moves over the covering one for a dozen frames; each move redraws both.
    for (int i = 0; i < 12; ++i)
    {
        const auto rendered = covering->log->rendered.load();
        mover.setTopLeftPosition (80 + 5 * (i % 4), 60 - 4 * (i % 3));
        ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return covering->log->rendered.load() > rendered; }));
    }
    mover.hasNewsEveryTick = false;
    covering->hasNewsEveryTick = false;
    waitUntilSettled (editor);
    EXPECT_LE (covering->clearedUnder.load(), 1) << "cleared only before its first frame";

    // What the window shows after all those partial passes is the picture drawn whole: read before the
    // capture, whose pass draws everything afresh (places the mover left outside the covering view are
    // stale unless a pass cleared them).
    const auto afterPartialPasses = orvix::test::readBackWindow (editor);
    const auto whole = GLTestHarness::captureFrame (*editor.manager);
    ASSERT_TRUE (whole.isValid());
    ASSERT_EQ (afterPartialPasses.getBounds(), whole.getBounds());
    int staleOutside = 0; // the covering view changes colour with every pass, the capture's too
    for (int y = 0; y < whole.getHeight(); ++y)
        for (int x = 0; x < whole.getWidth(); ++x)
            if (! covering->getBounds().contains (x, y) && ! GLTestHarness::isNear (afterPartialPasses.getPixelAt (x, y), whole.getPixelAt (x, y), 8))
                ++staleOutside;
    EXPECT_EQ (staleOutside, 0);
    GLTestHarness::saveIfFailed (afterPartialPasses, "covering-view-partial");
    const auto window = readBackUntilItShows (editor, whole);
    ASSERT_TRUE (window.isValid());
    EXPECT_EQ (countWindowDifferences (window, whole), 0);
    EXPECT_TRUE (GLTestHarness::isNear (window.getPixelAt (30, 50), juce::Colours::darkblue) || GLTestHarness::isNear (window.getPixelAt (30, 50), juce::Colours::darkgreen));
    EXPECT_TRUE (GLTestHarness::isNear (window.getPixelAt (70, 55), juce::Colour (0xfffafafa))) << "the concave fill";
    GLTestHarness::saveIfFailed (window, "covering-view");
}

TEST (Render3DManager, ASoftwareRepaintReachesTheWindowInOneFrame)
{
    for (const auto placement : { Placement::ownWindow, Placement::hostWindow })
    {
        SCOPED_TRACE (getName (placement));
        TestEditor editor (placement);
        auto& window = *editor.getTopLevelComponent();
        auto& view = editor.addView ({ 10, 10, 40, 40 });
        view.hasNewsEveryTick = false;
        Swatch swatch;
        swatch.setBounds (100, 20, 60, 50);
        editor.addAndMakeVisible (swatch);
        ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return view.log->rendered.load() >= 1; }));

        juce::Image pixels;
        const auto shows = [&] (juce::Colour colour) {
            pixels = orvix::test::readBackWindow (window);
            return pixels.isValid() && GLTestHarness::isNear (pixels.getPixelAt (130, 45), colour, 8);
        };
        ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return shows (juce::Colours::green); }));
        EXPECT_TRUE (GLTestHarness::isNear (pixels.getPixelAt (30, 30), juce::Colours::orange, 8)) << "the view under the components";
        waitUntilSettled (editor);
        const auto frames = editor.manager->getNumFramesDrawn();
        const auto viewFrames = view.log->rendered.load();
        pumpGLFor (300);
        EXPECT_EQ (editor.manager->getNumFramesDrawn(), frames) << "untouched: no frame";

        const auto copiedBefore = editor.manager->getNumPixelsCopiedToWindow();
        swatch.colour = juce::Colours::red;
        swatch.repaint();
        const auto repaintedAt = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return shows (juce::Colours::red); }));
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - repaintedAt, 1000.0) << "a generous watchdog, not a speed test";
        pumpGLFor (200);
        EXPECT_EQ (editor.manager->getNumFramesDrawn(), frames + 1) << "one repaint, one frame";
        EXPECT_EQ (view.log->rendered.load(), viewFrames) << "a view away from the repaint is not drawn again";
        // Mesa's software rasteriser here. In a host's window only the repainted component is read back and
        // shown; a window of the editor's own takes the whole layer through the context at every frame.
        EXPECT_EQ (editor.manager->isPresentingInSoftware(), placement == Placement::hostWindow);
        const auto copied = editor.manager->getNumPixelsCopiedToWindow() - copiedBefore;
        if (placement == Placement::hostWindow)
            EXPECT_EQ (copied, (juce::int64) swatch.getWidth() * swatch.getHeight());
        else
            EXPECT_EQ (copied % ((juce::int64) editor.getWidth() * editor.getHeight()), 0);
        pixels = orvix::test::readBackWindow (window);
        ASSERT_TRUE (pixels.isValid());
        EXPECT_TRUE (GLTestHarness::isNear (pixels.getPixelAt (30, 30), juce::Colours::orange, 8));
        GLTestHarness::saveIfFailed (pixels, "software-repaint");
    }
}

TEST (Render3DManager, TheFirstFrameLooksTheSameWithPicturesMadeAheadOfItsSizeOrOfAnother)
{
    for (const bool resizedAfterwards : { false, true })
    {
        SCOPED_TRACE (resizedAfterwards ? "resized after the pictures were made" : "at the pictures' size");
        TestEditor editor (Placement::hostWindow);
        editor.manager->preparePicturesAhead(); // as an editor does once it has its size
        if (resizedAfterwards)
        {
            editor.getParentComponent()->setSize (230, 170);
            editor.setSize (230, 170);
        }
        auto& view = editor.addView ({ 10, 10, 40, 40 });
        Swatch swatch;
        swatch.setBounds (100, 20, 60, 50);
        editor.addAndMakeVisible (swatch);

        // The view's first drawing reaches the window a turn after it is drawn: wait for the picture itself.
        juce::Image pixels;
        EXPECT_TRUE (GLTestHarness::waitUntil ([&] {
            pixels = orvix::test::readBackWindow (*editor.getTopLevelComponent());
            return view.log->rendered.load() >= 1 && pixels.isValid()
                   && GLTestHarness::isNear (pixels.getPixelAt (130, 45), juce::Colours::green, 8)
                   && GLTestHarness::isNear (pixels.getPixelAt (30, 30), juce::Colours::orange, 8);
        })) << "the component and the view";
        ASSERT_TRUE (pixels.isValid());
        EXPECT_TRUE (GLTestHarness::isNear (pixels.getPixelAt (190, 140), juce::Colour (Render3DManager::clearColourArgb), 8))
            << "nothing painted there: the layer's clear colour through a clear picture";
        GLTestHarness::saveIfFailed (pixels, "pictures-ahead");
    }
}

TEST (Render3DManager, AnOpaqueComponentOverAChangingViewIsReadBackOnlyWhenRepainted)
{
    // A view with news at every frame under an opaque component (a panel over a scrolling plot): the frames
    // read back the view's place but the component's, which the window already shows.
    TestEditor editor (Placement::hostWindow);
    auto& window = *editor.getTopLevelComponent();
    auto& view = editor.addView ({ 10, 10, 150, 100 });
    Swatch panel;
    panel.setBounds (40, 32, 80, 64);
    editor.addAndMakeVisible (panel);
    ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return view.log->rendered.load() >= 2; }));
    ASSERT_TRUE (editor.manager->isPresentingInSoftware());

    juce::Image pixels;
    const auto shows = [&] (juce::Colour colour) {
        pixels = orvix::test::readBackWindow (window);
        return pixels.isValid() && GLTestHarness::isNear (pixels.getPixelAt (80, 60), colour, 8)
               && GLTestHarness::isNear (pixels.getPixelAt (20, 20), juce::Colours::orange, 8)
               && GLTestHarness::isNear (pixels.getPixelAt (150, 100), juce::Colours::orange, 8);
    };
    ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return shows (juce::Colours::green); }));

    constexpr juce::int64 perFrame = 150 * 100 - 80 * 64;
    const auto [frames, copied] = countFramesAndCopies (*editor.manager, 300);
    ASSERT_GE (frames, 3);
    EXPECT_GT (copied, 0);
    EXPECT_EQ (copied % perFrame, 0) << "each frame reads the view's place less the component's";
    EXPECT_LE (copied, (frames + 1) * perFrame);
    ASSERT_TRUE (shows (juce::Colours::green)) << "the component stays in the window";

    // Repainted, it is put over the frame once more.
    panel.colour = juce::Colours::red;
    panel.repaint();
    EXPECT_TRUE (GLTestHarness::waitUntil ([&] { return shows (juce::Colours::red); }));
    pumpGLFor (100);
    EXPECT_TRUE (shows (juce::Colours::red));
    GLTestHarness::saveIfFailed (pixels, "opaque-over-changing-view");
}

TEST (Render3DManager, AViewsOwnNewsIsDrawnAndReadBackOnlyWhereItSaysItChanges)
{
    // A chart whose news moves a band within its lower half, as an analyser's spectra move below a quiet top.
    class BandView : public CountingView
    {
    public:
        using CountingView::CountingView;

        void checkForNews() override
        {
            if (hasNewsEveryTick)
            {
                ++step;
                markNeedsFrame();
            }
        }

        juce::Rectangle<float> getOpaqueGLArea() const override { return getGLBounds().withZeroOrigin(); }
        juce::Rectangle<float> getGLChangedArea() override { return getGLBounds().withZeroOrigin().withTop (50.0f); }

        void glRender() override
        {
            auto* g = renderManager->getGraphicsContext();
            if (g == nullptr)
                return;
            ++(g->getClipBounds() == juce::Rectangle<int> (0, 50, 150, 50) ? partial : whole); // in its own coordinates
            auto* nvg = g->getNVGContext();
            const auto bounds = getGLBounds().withZeroOrigin();
            cmn::GLAreaFill::clearRect (nvg, bounds, juce::Colours::darkblue);
            juce::fillRectGL (nvg, bounds.withHeight (40.0f), juce::Colours::white);
            juce::fillRectGL (nvg, { 0.0f, 60.0f + (float) (step.load() % 3) * 10.0f, bounds.getWidth(), 10.0f }, juce::Colours::orange);
            ++log->rendered;
        }

        std::atomic<int> step { 0 }, partial { 0 }, whole { 0 };
    };

    TestEditor editor (Placement::hostWindow);
    auto& window = *editor.getTopLevelComponent();
    auto* band = new BandView (editor.manager.get());
    editor.views.add (band);
    band->setBounds (10, 10, 150, 100);
    editor.addAndMakeVisible (band);
    ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return band->partial.load() >= 2; }));
    ASSERT_TRUE (editor.manager->isPresentingInSoftware());
    EXPECT_GE (band->whole.load(), 1) << "drawn whole when it came";

    constexpr juce::int64 perFrame = 150 * 50;
    const auto [frames, copied] = countFramesAndCopies (*editor.manager, 300);
    ASSERT_GE (frames, 3);
    EXPECT_GT (copied, 0);
    EXPECT_EQ (copied % perFrame, 0) << "each frame reads back the rows the view named";
    EXPECT_LE (copied, (frames + 5) * perFrame) << "not the whole view: twice as much a frame"; // passes in flight at either end

    // A view that comes, moves and goes over the part the view did not name has it drawn whole.
    const auto wholeBefore = band->whole.load();
    auto& mover = editor.addView ({ 60, 5, 30, 30 });
    mover.hasNewsEveryTick = false;
    ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return mover.log->rendered.load() >= 1 && band->whole.load() > wholeBefore; }));
    const auto wholeAfterComing = band->whole.load();
    mover.setTopLeftPosition (110, 8);
    ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return band->whole.load() > wholeAfterComing; }));
    mover.setVisible (false);
    band->hasNewsEveryTick = false;
    waitUntilSettled (editor);

    // After all those passes the window shows the picture drawn whole.
    const auto afterPasses = orvix::test::readBackWindow (window);
    const auto whole = GLTestHarness::captureFrame (*editor.manager);
    ASSERT_TRUE (whole.isValid());
    EXPECT_EQ (countWindowDifferences (afterPasses, whole), 0);
    EXPECT_TRUE (GLTestHarness::isNear (whole.getPixelAt (80, 20), juce::Colours::white));
    EXPECT_TRUE (GLTestHarness::isNear (whole.getPixelAt (80, 75 + (band->step.load() % 3) * 10), juce::Colours::orange));
    GLTestHarness::saveIfFailed (afterPasses, "named-part-passes");
}

TEST (Render3DManager, AnExposedHostWindowShowsTheLastFrameAgainWithoutDrawing)
{
    TestEditor editor (Placement::hostWindow);
    auto& window = *editor.getTopLevelComponent();
    auto& view = editor.addView ({ 10, 10, 40, 40 });
    view.hasNewsEveryTick = false;
    Swatch swatch;
    swatch.setBounds (100, 20, 60, 50);
    editor.addAndMakeVisible (swatch);
    waitUntilSettled (editor);
    ASSERT_TRUE (editor.manager->isPresentingInSoftware());
    const auto whole = orvix::test::readBackWindow (window);
    ASSERT_TRUE (whole.isValid());
    ASSERT_TRUE (GLTestHarness::isNear (whole.getPixelAt (130, 45), juce::Colours::green, 8));
    ASSERT_TRUE (GLTestHarness::isNear (whole.getPixelAt (30, 30), juce::Colours::orange, 8));

    // Another window covered ours and went: the window system lost what it showed and asks for it again.
    const auto frames = editor.manager->getNumFramesDrawn();
    ASSERT_TRUE (scribbleAndExpose (*window.getPeer()));
    const auto shown = readBackUntilItShows (window, whole);
    ASSERT_TRUE (shown.isValid());
    EXPECT_EQ (countWindowDifferences (shown, whole), 0);
    EXPECT_EQ (editor.manager->getNumFramesDrawn(), frames) << "shown from the last frame's picture: nothing drawn";
    GLTestHarness::saveIfFailed (shown, "exposed-host-window");
}

TEST (Render3DManager, SoftwareComponentsOverAViewLookTheSameInTheWindow)
{
    // Software painting around and over a view: a background, an opaque box, and a translucent box with
    // smoothed lines over it that covers part of the view and part of the background. (No text: the
    // typeface would depend on the default look and feel that other tests set.)
    class PaintedEditor : public TestEditor
    {
    public:
        using TestEditor::TestEditor;
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff203040)); }
    };
    for (const auto placement : { Placement::ownWindow, Placement::hostWindow })
    {
    SCOPED_TRACE (getName (placement));
    PaintedEditor editor (placement);
    auto& view = editor.addView ({ 20, 30, 100, 70 });
    view.hasNewsEveryTick = false;
    view.setOpaque (true); // as every GPU view is: the editor's background leaves its place out
    Swatch box, label;
    box.setBounds (140, 10, 40, 30);
    label.colour = juce::Colours::blue.withAlpha (0.5f);
    label.outlined = true;
    label.setBounds (70, 60, 110, 60);
    editor.addAndMakeVisible (box);
    editor.addAndMakeVisible (label);
    ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return view.log->rendered.load() >= 1; }));
    waitUntilSettled (editor);

    // The display server may still hold an earlier frame: read back until the picture is there (a watchdog).
    juce::Image window;
    GLTestHarness::waitUntil ([&] {
        window = orvix::test::readBackWindow (*editor.getTopLevelComponent());
        return window.isValid() && GLTestHarness::matchesReference (window, "framework/editor/reference/software-over-view.png");
    });
    ASSERT_TRUE (window.isValid());
    EXPECT_TRUE (GLTestHarness::matchesReference (window, "framework/editor/reference/software-over-view.png"));

    // The translucent box repaints where it covers the view: blended over the view once again, not over
    // what the window showed. In a host's window the view under it is not drawn again for that.
    const auto viewFrames = view.log->rendered.load();
    const auto frames = editor.manager->getNumFramesDrawn();
    label.repaint();
    ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return editor.manager->getNumFramesDrawn() > frames; }));
    pumpGLFor (200);
    EXPECT_EQ (view.log->rendered.load() - viewFrames, placement == Placement::hostWindow ? 0 : 1);
    window = orvix::test::readBackWindow (*editor.getTopLevelComponent());
    ASSERT_TRUE (window.isValid());
    EXPECT_TRUE (GLTestHarness::matchesReference (window, "framework/editor/reference/software-over-view.png"));
    }
}

TEST (Render3DManager, AResizedEditorShowsItsWholePictureAtTheNewSize)
{
    for (const auto placement : { Placement::ownWindow, Placement::hostWindow })
    {
        SCOPED_TRACE (getName (placement));
        TestEditor editor (placement);
        auto& window = *editor.getTopLevelComponent();
        auto& view = editor.addView ({ 10, 10, 40, 40 });
        view.hasNewsEveryTick = false;
        waitUntilSettled (editor);

        // Larger, as a host resizes its window and the editor in it, with the view moved into the new part.
        window.setSize (260, 190);
        editor.setSize (260, 190);
        view.setBounds (200, 130, 50, 50);
        waitUntilSettled (editor);
        const auto whole = GLTestHarness::captureFrame (*editor.manager); // no software components: the window shows it as it is
        ASSERT_TRUE (whole.isValid());
        ASSERT_EQ (whole.getBounds(), editor.getLocalBounds());
        EXPECT_TRUE (GLTestHarness::isNear (whole.getPixelAt (225, 155), juce::Colours::orange));
        const auto shown = readBackUntilItShows (window, whole);
        ASSERT_TRUE (shown.isValid());
        EXPECT_EQ (countWindowDifferences (shown, whole), 0);
        GLTestHarness::saveIfFailed (shown, "resized");
    }
}

TEST (Render3DManager, AHiddenOrMinimisedWindowDrawsNothingAndDrawsAgainWhenShown)
{
    // A host hides its plug-in window around the editor, or the user minimises it: either way the
    // editor itself stays visible, and JUCE keeps its context.
    struct Case
    {
        const char* name;
        std::function<bool (juce::ComponentPeer&, bool)> setHidden;
    };
    const Case cases[] = {
        { "window hidden", [] (juce::ComponentPeer& peer, bool hidden) { peer.setVisible (! hidden); return true; } },
        { "window minimised", [] (juce::ComponentPeer& peer, bool hidden) { return setWindowMinimised (peer, hidden); } },
    };
    // What stops a meter's polling timer while nobody sees it.
    struct ShowingLog : Render3DManager::ShowingListener
    {
        void editorShowingChanged (bool isShowing) override { calls.push_back (isShowing); }
        std::vector<bool> calls;
    };

    for (const auto placement : { Placement::ownWindow, Placement::hostWindow })
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SCOPED_TRACE (getName (placement));
        TestEditor editor (placement);
        ShowingLog showingLog;
        editor.manager->addShowingListener (&showingLog);
        auto& view = editor.addView ({ 10, 10, 40, 40 });
        ASSERT_TRUE (waitForFrames (view, 2));
        EXPECT_TRUE (editor.manager->isEditorShowing());
        EXPECT_TRUE (view.log->showing.load());
        EXPECT_EQ (showingLog.calls, std::vector<bool> { true });

        ASSERT_TRUE (c.setHidden (*editor.getPeer(), true));
        ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return ! editor.manager->isEditorShowing(); }));
        EXPECT_FALSE (view.log->showing.load()) << "the view pauses its work";
        // A pass that began before the tick saw the window go may still be drawing (a loaded machine can take
        // well over a tick for it): counted from when frames stopped.
        waitUntilSettled (editor);
        const auto frames = editor.manager->getNumFramesDrawn();
        const auto calls = view.log->showingCalls.load();
        pumpGLFor (300);
        EXPECT_EQ (editor.manager->getNumFramesDrawn(), frames);
        EXPECT_EQ (view.log->showingCalls.load(), calls) << "told once";
        EXPECT_EQ (cmn::ParameterWatch::getTickIntervalMs(), 1000 / cmn::ParameterWatch::hiddenTicksPerSecond) << "the views' parameter tick slows";

        // Drawn again within two ticks of showing: the first notices the window, the second draws.
        ASSERT_TRUE (c.setHidden (*editor.getPeer(), false));
        const auto shownAt = juce::Time::getMillisecondCounterHiRes();
        ASSERT_TRUE (waitForFrames (view, 1));
        EXPECT_TRUE (view.log->showing.load());
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - shownAt, 1000.0) << "a generous watchdog, not a speed test";
        EXPECT_EQ (showingLog.calls, (std::vector<bool> { true, false, true }));
        EXPECT_EQ (cmn::ParameterWatch::getTickIntervalMs(), 1000 / cmn::ParameterWatch::ticksPerSecond);
        editor.manager->removeShowingListener (&showingLog);
    }
}

TEST (Render3DManager, AnEditorWhoseWindowLeavesTheDesktopStopsShowingAndDrawsAgainInANewOne)
{
    // A host may take its window off the desktop and later give the editor a new one. Without a window the
    // editor is not showing (its views pause) and the views' parameter tick goes on at its full rate for
    // whatever else watches parameters; in the new window the context comes up again and draws.
    TestEditor editor (Placement::hostWindow);
    auto& view = editor.addView ({ 10, 10, 40, 40 });
    ASSERT_TRUE (waitForFrames (view, 2));

    // The context draws into a window of its own inside the host's. Once the host's window has gone, none
    // may still be tied to its deleted window object: the window system's news of them (an expose still
    // queued, their destruction with the host's window) would be handed to that object.
    const auto childWindows = orvix::test::getChildWindows (*editor.getHost());
    ASSERT_FALSE (childWindows.empty());
    editor.getHost()->removeFromDesktop();
    for (const auto window : childWindows)
        EXPECT_FALSE (orvix::test::isTiedToAWindowObject (window));
    ASSERT_TRUE (GLTestHarness::waitUntil ([&] { return ! editor.manager->isEditorShowing(); }));
    EXPECT_FALSE (view.log->showing.load());
    EXPECT_EQ (cmn::ParameterWatch::getTickIntervalMs(), 1000 / cmn::ParameterWatch::ticksPerSecond);

    editor.getHost()->addToDesktop (0);
    ASSERT_TRUE (waitForFrames (view, 1));
    EXPECT_TRUE (view.log->showing.load());
}

//==============================================================================
TEST (Render3DManager, NothingWaitsForAContextThatNeverCameUp)
{
    TestEditor editor (Placement::offScreen); // no OpenGL context
    auto& view = editor.addView ({ 0, 0, 10, 10 });
    editor.manager->removeComponent (&view);

    // An editor closing takes its views out one by one on the host's message thread: with nothing to wait
    // for, that takes no time at all (a pause of 20 ms per view took 1 s here). The limit is a watchdog.
    for (int i = 0; i < 50; ++i)
        editor.addView ({ i, i, 10, 10 });
    const auto removalStart = juce::Time::getMillisecondCounterHiRes();
    for (auto* each : editor.views)
        editor.manager->removeComponent (each);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - removalStart, 250.0);

    auto* lost = new CountingView (editor.manager.get());
    editor.addAndMakeVisible (lost);
    lost->unregisterOnDelete = false;
    const auto log = lost->log;
    delete lost; // still registered: the manager hears of it only as a deleted component
    EXPECT_EQ (log->created.load(), 0);
    EXPECT_EQ (log->closing.load(), 0);
}

TEST (Render3DManager, AViewDeletedWhileRegisteredIsDroppedUncalled)
{
    TestEditor editor;
    auto& control = editor.addView ({ 0, 0, 10, 10 });
    auto* lost = new CountingView (editor.manager.get());
    lost->setBounds (20, 20, 30, 30);
    editor.addAndMakeVisible (lost);
    ASSERT_TRUE (waitForFrames (*lost, 2));
    // Frames draw while the message thread runs on, so only a view no frame is drawing can go
    // unannounced: without news it is not drawn again once its last frame is done.
    lost->hasNewsEveryTick = false;
    ASSERT_TRUE (waitForFrames (control, 2));
    lost->unregisterOnDelete = false;
    const auto log = lost->log;
    delete lost;
    EXPECT_EQ (log->closing.load(), 0); // its Renderer3D part was gone: not called
    const auto rendered = log->rendered.load();
    ASSERT_TRUE (waitForFrames (control, 3));
    EXPECT_EQ (log->rendered.load(), rendered);
}

TEST (Render3DManager, ClosingOneEditorLeavesTheOtherDrawing)
{
    // Both editors' frames share JUCE's one render thread, and each frame waits for the message
    // thread's lock: closing either editor must neither hang nor stop the other.
    for (const bool closeTheLaterOne : { false, true })
    {
        SCOPED_TRACE (closeTheLaterOne ? "later editor closes" : "earlier editor closes");
        auto earlier = std::make_unique<TestEditor>();
        auto later = std::make_unique<TestEditor>();
        auto& closing = closeTheLaterOne ? later : earlier;
        auto& staying = closeTheLaterOne ? earlier : later;
        auto& a = closing->addView ({ 10, 10, 40, 40 });
        auto& b = staying->addView ({ 10, 10, 40, 40 });
        ASSERT_TRUE (waitForFrames (a, 2));
        ASSERT_TRUE (waitForFrames (b, 2));

        for (int i = 0; i < 5; ++i)
        {
            auto& view = closing->addView ({ 20, 20, 10, 10 });
            ASSERT_TRUE (waitForFrames (view, 1));
            staying->repaint(); // a frame of the other editor is waiting for the lock
            const auto log = view.log;
            closing->views.removeObject (&view);
            EXPECT_EQ (log->closing.load(), 1);
        }
        const auto log = a.log;
        a.repaint();
        closing = nullptr;
        EXPECT_EQ (log->closing.load(), 1);
        EXPECT_TRUE (waitForFrames (b, 5));
    }
}

TEST (Render3DManager, ViewsMoveAndChangeParentsWhileFramesRender)
{
    TestEditor editor;
    juce::Component panel, outside;
    panel.setBounds (50, 20, 120, 100);
    editor.addAndMakeVisible (panel);
    auto& control = editor.addView ({ 0, 0, 10, 10 });
    std::vector<CountingView*> views;
    for (int i = 0; i < 4; ++i)
        views.push_back (&editor.addView ({ 10 * i, 20, 30, 30 }));
    ASSERT_TRUE (waitForFrames (control, 2));

    juce::Random random (42);
    for (int step = 0; step < 60; ++step)
    {
        auto& v = *views[(size_t) random.nextInt ((int) views.size())];
        switch (random.nextInt (4))
        {
            case 0:
                v.setBounds (random.nextInt (100), random.nextInt (80), 1 + random.nextInt (60), 1 + random.nextInt (60));
                break;
            case 1:
                (random.nextBool() ? static_cast<juce::Component&> (panel) : editor).addAndMakeVisible (v);
                break;
            case 2:
                v.setVisible (! v.isVisible());
                break;
            default:
                outside.addAndMakeVisible (v);
                break;
        }
        pumpGLFor (5);
    }
    for (auto* v : views)
        editor.addAndMakeVisible (v);
    ASSERT_TRUE (waitForFrames (control, 3));
    for (auto* v : views)
    {
        EXPECT_EQ (v->log->created.load() - v->log->closing.load(), 1);
        EXPECT_TRUE (waitForFrames (*v, 1));
    }
}
} // namespace
