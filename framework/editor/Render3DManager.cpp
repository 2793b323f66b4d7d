#include "Render3DManager.h"

#include "FreedMemoryReturn.h"
#include "GLAreaFill.h"
#include "GLContextStartups.h"
#include "OpenGLDriverAhead.h"
#include "PeerVisibility.h"
#include "PixelBlend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace juce::gl;

namespace juce
{
namespace
{
/** A texture of the size, unfiltered, allocated in BGRA byte order. The internal format is left unsized:
    Mesa then stores the texels as the BGRA pixels it is given and read back in, and copies rows as they are;
    for GL_RGBA8 it chooses RGBA storage and swaps red and blue of every pixel uploaded or read. [OpenGL thread] */
GLuint makeBgraTexture (int width, int height)
{
    GLuint texture = 0;
    glGenTextures (1, &texture);
    glBindTexture (GL_TEXTURE_2D, texture);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture (GL_TEXTURE_2D, 0);
    return texture;
}

/** Copies an area of the source into the destination (the same size) upside down: row y of the source
    lands on row height - 1 - y, as OpenGL counts rows from the bottom. */
void copyPixelsUpsideDown (const Image& source, Image& destination, Rectangle<int> area)
{
    const auto flipped = area.withY (source.getHeight() - area.getBottom());
    const Image::BitmapData from (source, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    Image::BitmapData to (destination, flipped.getX(), flipped.getY(), flipped.getWidth(), flipped.getHeight(), Image::BitmapData::writeOnly);
    for (int y = 0; y < area.getHeight(); ++y)
        memcpy (to.getLinePointer (area.getHeight() - 1 - y), from.getLinePointer (y), (size_t) (area.getWidth() * from.pixelStride));
}

// Blends the software components' texture (premultiplied, bottom row first, as the layer) over the layer, texel for pixel.
constexpr const char* compositeVertexShader = R"(#version 150
in vec2 position; // layer pixels, rows counted from the top
uniform vec2 size;
out vec2 uv;
void main()
{
    uv = vec2 (position.x / size.x, 1.0 - position.y / size.y); // the picture's first row is the bottom one
    gl_Position = vec4 (2.0 * position.x / size.x - 1.0, 1.0 - 2.0 * position.y / size.y, 0.0, 1.0);
}
)";

constexpr const char* compositeFragmentShader = R"(#version 150
uniform sampler2D components;
in vec2 uv;
out vec4 colour;
void main()
{
    colour = texture (components, uv);
}
)";

} // namespace

/** The editor's cached component image: a repaint of the editor, or of anything in it, only notes the area
    for the manager's next tick, and nothing is painted under the OpenGL surface. */
class Render3DManager::ComponentRepaints : public CachedComponentImage
{
public:
    explicit ComponentRepaints (Render3DManager& m)
        : manager (m) {}

    // The window system's paints reach this (a window exposed around the editor), and the frames' own when
    // they are shown through the editor's window; the components' repaints do not. While the editor is
    // hidden, the next tick comes at once and asks whether it shows again.
    void paint (Graphics& g) override
    {
        if (! manager.editorShowing.load())
            manager.startTimerHz (framesPerSecond);
        manager.paintPresented (g);
    }

    bool invalidateAll() override
    {
        manager.softwareAreaChanged (manager.editor->getLocalBounds());
        return false;
    }

    bool invalidate (const Rectangle<int>& area) override
    {
        manager.softwareAreaChanged (area);
        return false;
    }

    // JUCE calls this just before the editor or a component above it hides, and just before the window the
    // editor is in leaves the desktop. A hide reaches the context's attachment, which detaches while the
    // window is still there. A window leaving the desktop reaches nobody: the context's own child window
    // stays tied to the destroyed window's object, and the window system's next news of that child (its
    // destruction, or an expose still queued) is handed to a deleted object. So here, with the editor and
    // everything above it still visible, the window is about to go.
    void releaseResources() override
    {
        for (auto* c = manager.editor; c != nullptr; c = c->getParentComponent())
            if (! c->isVisible())
                return;
        manager.windowLeavingDesktop();
    }

private:
    Render3DManager& manager;
};

Render3DManager::Render3DManager (Component& editorComponent)
    : editor (&editorComponent),
      fontFaces (NanoVGFontFaces::getShared()) // loaded once per process, not per editor
{
    OpenGLPixelFormat format (8, 8, 16, 8);
    format.accumulationBufferRedBits = format.accumulationBufferGreenBits = 0;
    format.accumulationBufferBlueBits = format.accumulationBufferAlphaBits = 0;
    format.multisamplingLevel = 0;
    context.setPixelFormat (format);
    context.setOpenGLVersionRequired (OpenGLContext::openGL3_2); // what NanoVG's GL3 back end needs
    context.setRenderer (this);
    // Frames are requested by the tick when something changed, so an idle editor costs nothing. JUCE
    // paints no components: it would take the message-manager lock and draw its whole-window picture
    // for every frame; the tick paints only what was repainted and the pass blends only that.
    context.setContinuousRepainting (false);
    context.setComponentPaintingEnabled (false);

    surface.setInterceptsMouseClicks (false, false);
    surface.setAccessible (false);
    surface.setAlwaysOnTop (true);
    placeSurface(); // again whenever the editor's parent changes
    editorComponent.addAndMakeVisible (surface);
    editorComponent.addComponentListener (this); // the surface follows the editor's size
    editorComponent.setCachedComponentImage (new ComponentRepaints (*this));

    context.attachTo (surface);
    startTimerHz (framesPerSecond);
    // Attached, and not yet through its start-up on the shared OpenGL thread.
    GLContextStartups::add (this, [this] { return surface.getCachedComponentImage() != nullptr && ! contextAlive.load(); });
}

Render3DManager::~Render3DManager()
{
    closeContext();
    GLContextStartups::remove (this);
    cancelPendingUpdate();
    {
        const ScopedLock itemLock (items.getLock());
        for (auto& item : items)
            if (item.component != nullptr)
                item.component->removeComponentListener (this);
    }
    items.clear();

    editor->removeComponentListener (this);
    if (dynamic_cast<ComponentRepaints*> (editor->getCachedComponentImage()) != nullptr)
        editor->setCachedComponentImage (nullptr);
    editor->removeChildComponent (&surface);
}

void Render3DManager::closeContext()
{
    // An editor being deleted takes its children apart one by one, and each GPU view leaves the manager
    // from its destructor. While the context is attached, that wait serves the message loop (see
    // runPassAndWait), and JUCE's shared OpenGL thread then takes the message manager lock and paints this
    // editor's half-deleted component tree. Detaching first ends our frames before anything is taken apart:
    // the views' glContextClosing runs here (JUCE 7.0.5 closes a context on the message thread), and later
    // removals find the context gone and do not wait.
    stopTimer();
    parameterTickVisibility.set (cmn::ParameterWatch::EditorVisibility::State::offDesktop);
    attachWhenOnDesktop = false;
    detachContext();
}

void Render3DManager::windowLeavingDesktop()
{
    // Detached with the window still there, the context takes its child window with it. The tick goes on
    // (it serves the parameter watch) and attaches the context again in the editor's next window.
    if (surface.getCachedComponentImage() == nullptr)
        return; // not attached: no child window
    stopTimer(); // no new pass is queued while the queued ones are waited for
    detachContext();
    attachWhenOnDesktop = true;
    startTimerHz (hiddenTicksPerSecond);
}

void Render3DManager::detachContext()
{
    // JUCE's detach waits for queued jobs without serving the message loop; a frame of another editor
    // waiting for the message-manager lock on the shared OpenGL thread would then never let ours run.
    // A drawing pass (or the first layer) still queued is waited for here, serving the loop (nothing is
    // taken apart yet).
    // Waiting for it to leave the queue (run or dropped), not for a time: under load it may wait long.
    auto* messageManager = MessageManager::getInstance();
    while ((! queuedPass.expired() || ! queuedLayer.expired()) && contextAlive.load())
    {
        nudgeQueuedJob (queuedPass.expired() ? queuedLayerNudgedMs : queuedPassNudgedMs);
        messageManager->runDispatchLoopUntil (2);
    }

    // A context that came up (or is coming up) is torn down through the process-wide GL entry points: not
    // while another editor's context starts up on the shared OpenGL thread (see GLContextStartups).
    const bool wasAttached = surface.getCachedComponentImage() != nullptr;
    if (wasAttached)
        GLContextStartups::waitForOtherStartups (this);
    context.detach(); // runs openGLContextClosing, which closes every created view

    // What the context's thread freed as it closed stays resident in its allocator arena otherwise.
    if (wasAttached)
        cmn::returnFreedMemorySoon();
}

//==============================================================================
bool Render3DManager::isWantedNow (const Component& component) const
{
    return editor->isParentOf (&component) && component.isVisible();
}

bool Render3DManager::takeSnapshot (Render3DItem& item) const
{
    auto& c = *item.component;
    const auto localBounds = c.getLocalBounds().toFloat();
    // Through every transform between the view and the editor.
    const auto areaInEditor = editor->isParentOf (&c) ? editor->getLocalArea (&c, localBounds) : Rectangle<float>();
    const auto transform = c.getTransform();
    const bool changed = localBounds != item.localBounds || areaInEditor != item.areaInEditor || transform != item.transform;
    item.localBounds = localBounds;
    item.areaInEditor = areaInEditor;
    item.transform = transform;
    return changed;
}

bool Render3DManager::isEditorOnScreen()
{
    // The editor and every component above it visible, as isShowing asks, but without its question to the
    // window system: that and ours are each a round trip to the X server.
    auto* top = editor;
    for (auto* c = top; c != nullptr; c = c->getParentComponent())
    {
        if (! c->isVisible())
            return false;
        top = c;
    }
    auto* peer = top->getPeer();
    if (peer == nullptr)
        return false;

    // Whether the window is minimised, or hidden by a host around ours (which tells neither JUCE nor us),
    // only the window system knows, and each question is a round trip to it. While the editor draws it is
    // asked every few ticks, so a hidden window stops drawing within a tenth of a second; while it is
    // hidden, at every tick, which then comes ten times a second (see timerCallback), so it draws again
    // within two ticks of showing.
    if (editorShowing.load() && peer == windowAskedAbout && ++ticksSinceWindowAsked < ticksBetweenWindowQuestions)
        return true;
    ticksSinceWindowAsked = 0;
    windowAskedAbout = peer;
    return ! peer->isMinimised() && cmn::isPeerWindowViewable (*peer);
}

bool Render3DManager::isShowingInEditor (const Component& component) const
{
    // Every component from the view up to the editor visible; the editor's own state is the caller's.
    for (auto* c = &component; c != nullptr && c != editor; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return editor->isParentOf (&component);
}

void Render3DManager::addComponent (Component* component)
{
    auto* renderer = dynamic_cast<Renderer3D*> (component);
    if (renderer == nullptr || indexOfComponent (component) >= 0)
        return;

    Render3DItem item;
    item.renderer = renderer;
    item.component = component;
    // Hidden views are not drawn, even when they already sit inside the editor.
    item.wanted = isWantedNow (*component) ? 1 : 0;
    takeSnapshot (item);
    {
        const ScopedLock itemLock (items.getLock());
        const ScopedLock lock (stateLock);
        items.add (item);
    }
    component->addComponentListener (this);
}

int Render3DManager::indexOfComponent (const Component* component) const
{
    if (component == nullptr)
        return -1;
    const ScopedLock itemLock (items.getLock());
    for (int i = 0; i < items.size(); ++i)
        if (items.getReference (i).component == component)
            return i;
    return -1;
}

void Render3DManager::runPassAndWait()
{
    // A context that never came up (or is gone) would never run the job: the wait would be endless.
    if (! contextAlive.load() || ! context.isAttached())
        return;

    auto passDone = std::make_shared<WaitableEvent>();
    auto ticket = std::make_shared<int>();
    const std::weak_ptr<int> queued = ticket;
    context.executeOnGLThread ([this, passDone, ticket] (OpenGLContext&) {
        updateAndRender (false, false);
        passDone->signal();
    },
                               false);
    ticket.reset(); // from here on only the job holds it: it goes when JUCE has run or dropped the job
    if (passDone->wait (passGraceMs))
        return;

    // JUCE 7.0.5 renders the OpenGL contexts of every editor in the process on one shared thread,
    // which may be waiting for the message thread's lock on behalf of another editor's frame, ahead
    // of our job: a plain blocking wait would never end. Serve the message loop until the pass has run.
    auto* messageManager = MessageManager::getInstance();
    auto nudgedMs = Time::getMillisecondCounterHiRes();
    while (! passDone->wait (1))
    {
        if (! contextAlive.load()) // closed meanwhile: the closing pass has freed every view
            return;
        if (queued.expired() && ! passDone->wait (0)) // dropped unrun (see postDrawingPass): nothing to wait for
            return;
        nudgeQueuedJob (nudgedMs);
        messageManager->runDispatchLoopUntil (2);
    }
}

void Render3DManager::removeComponent (Component* component)
{
    {
        const ScopedLock itemLock (items.getLock());
        const auto index = indexOfComponent (component);
        if (index < 0)
            return;
        const ScopedLock lock (stateLock);
        items.getReference (index).wanted = 0;
    }
    component->removeComponentListener (this);

    // The view's glContextClosing has run on the OpenGL thread after this. Every frame runs on that one
    // thread, so one that was drawing the view has finished, and no later one draws it (it is unwanted):
    // the view may go at once. No pause on top: a host's message thread would wait it out for each view.
    runPassAndWait();

    const ScopedLock itemLock (items.getLock());
    const auto index = indexOfComponent (component);
    if (index >= 0)
    {
        items.getReference (index).component = nullptr;
        items.remove (index);
    }
}

//==============================================================================
void Render3DManager::refreshRecord (Component& component, bool updateWanted)
{
    const ScopedLock itemLock (items.getLock());
    const auto index = indexOfComponent (&component);
    if (index < 0)
        return;
    const ScopedLock lock (stateLock);
    auto& item = items.getReference (index);
    if (updateWanted)
        item.wanted = isWantedNow (component) ? 1 : 0;
    takeSnapshot (item);
    frameRequested = true; // a view came, went or moved: its old and new places change
}

void Render3DManager::componentVisibilityChanged (Component& component)
{
    refreshRecord (component, true);
}

void Render3DManager::componentParentHierarchyChanged (Component& component)
{
    if (&component == editor)
    {
        placeSurface();
        return;
    }
    refreshRecord (component, true);
}

void Render3DManager::componentMovedOrResized (Component& component, bool, bool)
{
    if (&component == editor)
    {
        placeSurface();
        return;
    }
    refreshRecord (component, false);
}

void Render3DManager::componentBeingDeleted (Component& component)
{
    // A view destroyed while still registered: its Renderer3D part is already gone, so the pass
    // must not call it; it only forgets that the view's resources existed.
    {
        const ScopedLock itemLock (items.getLock());
        const auto index = indexOfComponent (&component);
        if (index < 0)
            return;
        const ScopedLock lock (stateLock);
        auto& item = items.getReference (index);
        item.wanted = 0;
        item.renderer = nullptr;
    }
    component.removeComponentListener (this);

    runPassAndWait();

    const ScopedLock itemLock (items.getLock());
    const auto index = indexOfComponent (&component);
    if (index >= 0)
    {
        items.getReference (index).component = nullptr;
        items.remove (index);
    }
}

//==============================================================================
void Render3DManager::timerCallback()
{
    if (attachWhenOnDesktop && editor->getPeer() != nullptr)
    {
        attachWhenOnDesktop = false;
        context.attachTo (surface);
    }
    const bool showing = isEditorOnScreen();
    const bool shownAgain = showing && ! editorShowing.load();
    const bool changed = showing != editorShowing.load();
    editorShowing = showing;
    tellViewsWhetherShowing (showing);
    if (changed)
        showingListeners.call ([showing] (ShowingListener& l) { l.editorShowingChanged (showing); });
    using Visibility = cmn::ParameterWatch::EditorVisibility::State;
    if (! showing)
    {
        setIdle (false);
        setTickRate (hiddenTicksPerSecond);
        parameterTickVisibility.set (editor->getPeer() != nullptr ? Visibility::hidden : Visibility::offDesktop);
        return; // nothing is drawn for a window nobody sees
    }

    showPresented(); // what a frame read back while the window system was still busy with the last one
    updateTarget();

    // Positions of ancestors change without telling the views' listeners: refresh every snapshot
    // here, just before the frame that uses them.
    bool anyNews = frameRequested.load();
    auto& drawn = tickList;
    drawn.clear();
    {
        const ScopedLock itemLock (items.getLock());
        const ScopedLock lock (stateLock);
        for (auto& item : items)
            if (item.component != nullptr && item.renderer != nullptr)
            {
                anyNews = takeSnapshot (item) || anyNews;
                anyNews = anyNews || item.wanted != item.created;
                if (item.wanted != 0 && item.created != 0)
                    drawn.push_back (item.renderer);
                if (shownAgain) // whatever changed meanwhile: every view once
                    markWholeNeedsFrame (*item.renderer);
            }
    }

    // Views leave only on this thread, so the list stays valid outside the locks.
    for (auto* renderer : drawn)
    {
        renderer->checkForNews();
        anyNews = anyNews || renderer->needsFrame.load (std::memory_order_acquire);
    }

    if (anyNews)
        postDrawingPass();

    // Each tick wakes the message thread and JUCE's timer thread, which in a virtual machine costs more
    // than the tick's own work: an editor with nothing new for a while (audio stopped, nobody touching it)
    // ticks more slowly, and the views' parameter tick with it.
    const auto now = Time::getMillisecondCounter();
    if (anyNews || shownAgain)
        lastNewsMs = now;
    tickAsShowing (now - lastNewsMs >= (uint32) idleAfterMs);
}

void Render3DManager::setTickRate (int ticksPerSecond)
{
    if (getTimerInterval() != 1000 / ticksPerSecond)
        startTimerHz (ticksPerSecond);
}

void Render3DManager::tickAsShowing (bool shouldBeIdle)
{
    // The slowed ticks and polls are restarted here together, so they keep coming in one message.
    static_assert (idleTicksPerSecond == cmn::ParameterWatch::idleTicksPerSecond);
    using Visibility = cmn::ParameterWatch::EditorVisibility::State;
    setIdle (shouldBeIdle);
    setTickRate (shouldBeIdle ? idleTicksPerSecond : framesPerSecond);
    parameterTickVisibility.set (shouldBeIdle ? Visibility::idle : Visibility::shown);
}

void Render3DManager::setIdle (bool shouldBeIdle)
{
    if (shouldBeIdle == idle)
        return;
    idle = shouldBeIdle;
    showingListeners.call ([shouldBeIdle] (ShowingListener& l) { l.editorIdleChanged (shouldBeIdle); });
}

void Render3DManager::tellViewsWhetherShowing (bool isEditorShown)
{
    std::vector<std::pair<Renderer3D*, bool>> changes;
    {
        const ScopedLock itemLock (items.getLock());
        for (auto& item : items)
        {
            if (item.component == nullptr || item.renderer == nullptr)
                continue;
            const int now = isEditorShown && isShowingInEditor (*item.component) ? 1 : 0;
            if (now != item.showing)
            {
                item.showing = now;
                changes.emplace_back (item.renderer, now != 0);
            }
        }
    }
    // Outside the locks: a view may start or stop its own work here.
    for (auto& [renderer, isShowing] : changes)
        renderer->showingChanged (isShowing);
}

void Render3DManager::updateTarget()
{
    // The same area JUCE gives the frame: the editor's area in its peer, times the display's scale.
    auto* peer = editor->getPeer();
    if (peer == nullptr)
        return;
    const auto* display = Desktop::getInstance().getDisplays().getDisplayForRect (editor->getTopLevelComponent()->getScreenBounds());
    const auto displayScale = display != nullptr ? display->scale : 1.0;
    const auto area = peer->getComponent().getLocalArea (editor, editor->getLocalBounds()).withZeroOrigin() * displayScale;
    // The render scale is that area's pixels per unit of the editor, as JUCE's context reports it where editors
    // follow the display's density: it holds the scale a host gives the editor (a plug-in host on a dense
    // display scales it by a transform, AudioProcessorEditor::setScaleFactor) as well as the display's. The
    // display's alone would draw the views at the editor's unscaled size, in a corner of their places.
    const auto scale = editor->getWidth() > 0 && ! area.isEmpty() ? (double) area.getWidth() / (double) editor->getWidth() : displayScale;
    bool firstTarget = false;
    {
        const ScopedLock lock (targetLock);
        firstTarget = targetArea.isEmpty();
    }
    if (firstTarget)
        makeFirstLayerAhead (area);

    const bool painted = paintSoftwareComponents (area, (float) scale);
    // A new size is handed over whole; the old picture goes outside the lock. The picture handed over is
    // upside down, as the layer is: its rectangles then go to the layer as plain copies.
    Image replaced;
    if (painted && handedOver.getBounds() != softwarePicture.getBounds())
    {
        replaced = takePictureAhead (softwarePicture.getBounds(), true);
        if (! replaced.isValid())
            replaced = Image (Image::ARGB, softwarePicture.getWidth(), softwarePicture.getHeight(), false, SoftwareImageType());
        copyPixelsUpsideDown (softwarePicture, replaced, softwarePicture.getBounds());
    }

    const ScopedLock lock (targetLock);
    if (area != targetArea || (float) scale != targetScale)
    {
        targetArea = area;
        targetScale = (float) scale;
        frameRequested = true;
    }
    if (! painted)
        return;
    handedOverCoverage = softwareCoverage;
    coverageHandedOver = true;
    if (replaced.isValid())
    {
        std::swap (handedOver, replaced);
        handedOverChanges = handedOver.getBounds();
    }
    else
    {
        for (const auto& r : softwarePainted)
        {
            copyPixelsUpsideDown (softwarePicture, handedOver, r);
            handedOverChanges.add (r);
        }
    }
    frameRequested = true;
}

void Render3DManager::softwareAreaChanged (Rectangle<int> areaInEditor)
{
    // On the message thread, or with the message manager locked: never while the tick runs.
    softwareDirty.add (areaInEditor.getIntersection (editor->getLocalBounds()));
    if (idle)
    {
        // Someone is at the editor: its next frames come at the full rate, and so do the parameter
        // changes its controls make.
        lastNewsMs = Time::getMillisecondCounter();
        tickAsShowing (false);
    }
}

bool Render3DManager::paintSoftwareComponents (Rectangle<int> area, float scale)
{
    softwarePainted.clear();
    const auto bounds = editor->getLocalBounds();
    if (area.isEmpty() || bounds.isEmpty())
        return false;

    bool pictureIsClear = false;
    if (softwarePicture.getWidth() != area.getWidth() || softwarePicture.getHeight() != area.getHeight() || scale != softwareScale)
    {
        softwarePicture = takePictureAhead (area.withZeroOrigin(), false);
        if (! softwarePicture.isValid())
            softwarePicture = Image (Image::ARGB, area.getWidth(), area.getHeight(), true, SoftwareImageType());
        pictureIsClear = true;
        softwareScale = scale;
        softwareDirty = bounds;
        softwareCoverage.reset (area.getWidth(), area.getHeight());
    }
    if (softwareDirty.isEmpty())
        return false;

    // As JUCE scales a component's cached image: to whole physical pixels each way.
    const auto toPhysical = AffineTransform::scale ((float) area.getWidth() / (float) bounds.getWidth(),
                                                    (float) area.getHeight() / (float) bounds.getHeight());
    for (const auto& r : softwareDirty)
        softwarePainted.add (r.toFloat().transformedBy (toPhysical).getSmallestIntegerContainer().getIntersection (softwarePicture.getBounds()));
    softwareDirty.clear(); // a component repainting itself while painted is painted at the next tick
    if (softwarePainted.isEmpty())
        return false;

    // Transparent where nothing paints: the GPU views are opaque and leave their places clear. A new picture
    // is clear already, and its pages that no component paints are then never written.
    for (const auto& r : softwarePainted)
    {
        if (! pictureIsClear)
            softwarePicture.clear (r);
        softwarePixelsPainted += (int64) r.getWidth() * r.getHeight();
    }
    {
        Graphics g (softwarePicture);
        g.reduceClipRegion (softwarePainted);
        g.addTransform (toPhysical);
        editor->paintEntireComponent (g, true);
    }
    softwareCoverage.update (softwarePicture, softwarePainted);
    return true;
}

void Render3DManager::preparePicturesAhead()
{
    if (picturesAhead.valid() || softwarePicture.isValid())
        return;
    const auto* display = Desktop::getInstance().getDisplays().getPrimaryDisplay();
    // As updateTarget will find it, with the scale a host may already have given the editor.
    const auto area = editor->getBoundsInParent().withZeroOrigin() * (display != nullptr ? display->scale : 1.0);
    if (area.isEmpty())
        return;
    // Made here, as the painting would make them (the same allocator's memory), and written whole once on
    // the other thread, so that every page is in memory: clear, as a new picture is (the copy's destination
    // is overwritten whole by the copy anyway).
    pictureAhead = Image (Image::ARGB, area.getWidth(), area.getHeight(), false, SoftwareImageType());
    copyAhead = Image (Image::ARGB, area.getWidth(), area.getHeight(), false, SoftwareImageType());
    std::vector<std::pair<uint8*, size_t>> memory;
    for (auto* picture : { &pictureAhead, &copyAhead })
    {
        const Image::BitmapData pixels (*picture, Image::BitmapData::writeOnly);
        memory.emplace_back (pixels.data, (size_t) pixels.lineStride * (size_t) pixels.height);
    }
    picturesAhead = std::async (std::launch::async, [memory] {
        for (const auto& [start, size] : memory)
            std::memset (start, 0, size);
    });
}

Image Render3DManager::takePictureAhead (Rectangle<int> area, bool forHandOver)
{
    if (picturesAhead.valid())
        picturesAhead.get(); // made while the window came up: done by the first painting, or nearly
    auto picture = std::exchange (forHandOver ? copyAhead : pictureAhead, Image());
    if (picture.getBounds() == area)
        return picture;
    copyAhead = {}; // made for another size: neither is of use
    return {};
}

void Render3DManager::postDrawingPass()
{
    // One pass at a time: a slow OpenGL thread gets the next one when it has drawn this one.
    // Only into a context that is up: JUCE runs no job before, and a detach would wait for it.
    if (! contextAlive.load() || ! context.isAttached())
        return;
    if (! queuedPass.expired())
    {
        nudgeQueuedJob (queuedPassNudgedMs);
        return;
    }
    auto ticket = std::make_shared<int>();
    queuedPass = ticket;
    queuedPassNudgedMs = Time::getMillisecondCounterHiRes();
    frameRequested = false;

    // The pass runs as a job, which JUCE runs before it waits for the message-manager lock of the
    // frame it triggers: the views draw while the message thread runs on. The job holds the ticket
    // until it starts, and JUCE destroys a job it drops unrun (it takes a job off the queue and drops it
    // when another context is being removed from the shared OpenGL thread at that moment): either
    // way the ticket goes when the job has left the queue, however long the OpenGL thread took.
    context.executeOnGLThread ([this, ticket] (OpenGLContext&) mutable {
        ticket.reset();
        // Posted while the editor showed, run after a tick found it hidden (and paused its views): nothing
        // to draw. The tick that finds it shown again has every view drawn.
        if (editorShowing.load())
            updateAndRender (false, true);
    },
                               false);
}

void Render3DManager::makeFirstLayerAhead (Rectangle<int> area)
{
    // The driver fills a new texture with zeros, page by page: for a full-size layer that is tens of
    // milliseconds of a new editor's first frame, which the OpenGL thread would otherwise spend waiting for
    // the software components' first picture and only then begin. Queued ahead of the first pass, which
    // then finds the layer made; a closing editor waits for it as for a pass.
    if (! contextAlive.load() || ! context.isAttached() || ! queuedLayer.expired() || area.isEmpty())
        return;
    auto ticket = std::make_shared<int>();
    queuedLayer = ticket;
    queuedLayerNudgedMs = Time::getMillisecondCounterHiRes();
    context.executeOnGLThread ([this, ticket, area] (OpenGLContext&) mutable {
        ticket.reset();
        // Only a first layer: one in use is replaced by the pass that draws the new size into it, so no
        // frame in between shows an empty layer.
        if (layerFrameBuffer == 0 && contextAlive.load())
            ensureLayer (area.getWidth(), area.getHeight());
    },
                               false);
}

void Render3DManager::nudgeQueuedJob (double& lastNudgeMs)
{
    const auto now = Time::getMillisecondCounterHiRes();
    if (now - lastNudgeMs < nudgeAfterMs)
        return;
    lastNudgeMs = now;
    context.triggerRepaint();
}

bool Render3DManager::drawsInSoftware() const
{
    // Before the context is up, what the process has learnt of its driver: placed out of sight from the
    // start, the context's window is never made full size, and its first frame swaps one pixel, not a
    // fresh full-size picture the driver's threads would first have to fault in, all of it while JUCE holds
    // the window system's lock that the message thread also needs.
    if (! contextAlive.load())
        return cmn::getKnownRasteriser() == cmn::KnownRasteriser::software;
    return softwareRasteriser.load();
}

void Render3DManager::placeSurface()
{
    // The window paints the editor through its cached image, and so through paintPresented, only when
    // the editor lies inside another component, as a host's window holds it. A window of its own paints
    // the editor's components instead: there the frames go through the context's window.
    presentsInSoftware = drawsInSoftware() && editor->getParentComponent() != nullptr;
    // Out of sight: one pixel just outside the editor, where the window system clips the context's window
    // away. JUCE goes on rendering the context's frames there, and so running our jobs.
    surfaceOutOfSight = presentsInSoftware.load();
    surface.setBounds (surfaceOutOfSight ? Rectangle<int> (-1, -1, 1, 1) : editor->getLocalBounds());
    frameRequested = true; // a pass that draws the layer for the new way, and a frame that shows all of it
}

void Render3DManager::handleAsyncUpdate()
{
    if ((drawsInSoftware() && editor->getParentComponent() != nullptr) != surfaceOutOfSight)
        placeSurface();

    Rectangle<int> wanted;
    {
        const ScopedLock lock (presentLock);
        wanted = presentedArea != presentSizeWanted ? presentSizeWanted : Rectangle<int>();
    }
    auto* peer = editor->getPeer();
    if (peer != nullptr && ! wanted.isEmpty())
    {
        auto picture = cmn::createPeerImage (*peer, wanted.getWidth(), wanted.getHeight());
        {
            const ScopedLock lock (presentLock);
            std::swap (presented, picture);
            presentedArea = wanted;
            presentedForTransparentWindow = cmn::isPeerWindowTransparent (*peer);
            presentedChanges.clear();
        }
        context.triggerRepaint(); // a frame that reads all of the layer into it
    }
    showPresented();
}

void Render3DManager::showPresented()
{
    auto* peer = editor->getPeer();
    if (peer == nullptr || ! presentsInSoftware.load())
        return;

    // While a frame reads the layer into the picture, the next tick puts it: the message thread does not wait.
    const ScopedTryLock lock (presentLock);
    if (! lock.isLocked())
        return;
    if (presentedForTransparentWindow != cmn::isPeerWindowTransparent (*peer) && ! presentedArea.isEmpty())
    {
        // A new window of another depth: a new picture for it, and the whole layer read into that.
        presentSizeWanted = presentedArea;
        presentedArea = {};
        triggerAsyncUpdate();
        return;
    }
    // Still on its way to the window system: the next tick puts these and whatever comes meanwhile.
    if (presentedChanges.isEmpty() || presentedArea.isEmpty() || cmn::isPeerBlitPending (*peer))
        return;

    // Where the editor's top-left pixel is in the window's pixels.
    const auto scale = (float) peer->getPlatformScaleFactor();
    const auto origin = (peer->getComponent().getLocalPoint (editor, Point<float>()) * scale).roundToInt();
    const auto toEditor = AffineTransform::scale ((float) editor->getWidth() / (float) presentedArea.getWidth(),
                                                  (float) editor->getHeight() / (float) presentedArea.getHeight());
    if (! cmn::blitToPeer (*peer, presented, presentedChanges, origin))
        // No window system to take the pixels: the window paints them through the editor's cached image,
        // without painting the editor's components again.
        for (const auto& r : presentedChanges)
            peer->repaint (peer->getComponent().getLocalArea (editor, r.toFloat().transformedBy (toEditor).getSmallestIntegerContainer()));
    presentedChanges.clear();
}

void Render3DManager::paintPresented (Graphics& g)
{
    if (! presentsInSoftware.load())
        return;
    const auto bounds = editor->getLocalBounds();
    const ScopedLock lock (presentLock);
    if (presentedArea.isEmpty() || bounds.isEmpty())
    {
        g.fillAll (clearColour); // as the layer starts
        return;
    }
    g.drawImageTransformed (presented.getClippedImage (presentedArea),
                            AffineTransform::scale ((float) bounds.getWidth() / (float) presentedArea.getWidth(),
                                                    (float) bounds.getHeight() / (float) presentedArea.getHeight()));
}

//==============================================================================
void Render3DManager::newOpenGLContextCreated()
{
    graphicsContext = std::make_unique<NanoVGGraphicsContext> (context, fontFaces);
    softwareRasteriser = cmn::GLAreaFill::isSoftwareRasteriser();
    cmn::noteRasteriser (softwareRasteriser.load()); // the next editor of the process starts the same way
    triggerAsyncUpdate(); // the message thread places the surface for it
    packInvert = false;
    GLint numExtensions = 0;
    glGetIntegerv (GL_NUM_EXTENSIONS, &numExtensions);
    for (GLint i = 0; i < numExtensions && ! packInvert; ++i)
        if (const auto* name = reinterpret_cast<const char*> (glGetStringi (GL_EXTENSIONS, (GLuint) i)))
            packInvert = std::strcmp (name, "GL_MESA_pack_invert") == 0;
    contextAlive = true;
    layerComplete = false;
    {
        // Where the message thread knew the editor's size before the context came up, the first layer is
        // made now, before the first pass is asked for (see makeFirstLayerAhead).
        Rectangle<int> target;
        {
            const ScopedLock lock (targetLock);
            target = targetArea;
        }
        ensureLayer (target.getWidth(), target.getHeight());
    }
    updateAndRender (false, false);
    frameRequested = true;

    // JUCE 7.0.5 creates a context on the OpenGL thread it shares with every context of the process and
    // leaves it current there after this callback (a frame makes its context current and releases it; the
    // creation does not). Closed before another frame has made some other context current on that thread,
    // the context is made current on the message thread, destroyed and its window removed while the driver
    // still holds it as the shared thread's current one; that thread's next glXMakeCurrent then crashes
    // inside Mesa. Releasing it here leaves nothing current between frames. JUCE makes the context current
    // again for every frame and job, so nothing after this relies on it.
    OpenGLContext::deactivateCurrentContext();
}

void Render3DManager::openGLContextClosing()
{
    updateAndRender (true, false);
    releaseLayer();
    compositeProgram = nullptr;
    compositeFailed = false;
    if (compositeVertexArray != 0)
        glDeleteVertexArrays (1, &compositeVertexArray);
    if (compositeVertexBuffer != 0)
        glDeleteBuffers (1, &compositeVertexBuffer);
    compositeVertexArray = compositeVertexBuffer = 0;
    contextAlive = false;
    graphicsContext = nullptr;
}

void Render3DManager::renderOpenGL()
{
    // JUCE sets the viewport to the surface's area in physical pixels before calling us, and holds no
    // lock of the message thread: the frame only shows the finished picture the last pass drew.
    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    // Until a pass has drawn the layer for the way frames are shown now, they are shown the old way.
    const bool inSoftware = layerViewsOnly;
    if (inSoftware != lastFrameInSoftware)
    {
        lastFrameInSoftware = inSoftware;
        unpresented = Rectangle<int> (layerWidth, layerHeight);
    }
    if (! inSoftware)
    {
        copyLayerToWindow (viewport[2], viewport[3]);
        return;
    }

    readLayerForWindow();
    // The context's own window shows nothing of ours; until the surface leaves the editor's sight, the
    // colour the layer starts with. Out of sight (one pixel) it is left alone: a clear would be one more
    // batch of work for the rasteriser's threads at every frame, for a pixel nobody sees.
    if (viewport[2] > 1 || viewport[3] > 1)
    {
        glClearColor (clearColour.getFloatRed(), clearColour.getFloatGreen(), clearColour.getFloatBlue(), clearColour.getFloatAlpha());
        glClear (GL_COLOR_BUFFER_BIT);
    }
}

void Render3DManager::copyLayerToWindow (int width, int height)
{
    GLint window = 0;
    glGetIntegerv (GL_DRAW_FRAMEBUFFER_BINDING, &window);

    glViewport (0, 0, width, height);
    const bool covers = layerFrameBuffer != 0 && layerWidth >= width && layerHeight >= height;
    if (! covers || ! layerComplete)
    {
        glClearColor (clearColour.getFloatRed(), clearColour.getFloatGreen(), clearColour.getFloatBlue(), clearColour.getFloatAlpha());
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        if (! covers)
            frameRequested = true; // the layer lags a resize: the next tick draws one that fits
    }

    // The whole layer: after a swap the window's back buffer holds nothing we can count on.
    if (layerFrameBuffer != 0 && layerComplete)
    {
        // Both have their origin at the bottom left: the window's top rows come from the layer's top rows.
        glBindFramebuffer (GL_READ_FRAMEBUFFER, layerFrameBuffer);
        glBindFramebuffer (GL_DRAW_FRAMEBUFFER, (GLuint) window);
        glBlitFramebuffer (0, layerHeight - height, width, layerHeight, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        pixelsCopiedToWindow += (int64) width * height;
    }
    unpresented.clear();
    glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) window);
}

void Render3DManager::readLayerForWindow()
{
    if (layerFrameBuffer == 0 || ! layerComplete || unpresented.isEmpty())
        return;

    // The rasteriser finishes the passes before the lock the message thread shares is taken: under it the
    // read back is only a copy of memory, however long the drawing took.
    glFinish();
    const ScopedLock lock (presentLock);
    if (presentedArea != Rectangle<int> (layerWidth, layerHeight))
    {
        // The message thread makes a picture of the layer's size, and this frame's changes wait for it.
        if (presentSizeWanted != Rectangle<int> (layerWidth, layerHeight))
        {
            presentSizeWanted = { layerWidth, layerHeight };
            triggerAsyncUpdate();
        }
        unpresented = Rectangle<int> (layerWidth, layerHeight);
        componentsNotPresented = Rectangle<int> (layerWidth, layerHeight);
        return;
    }
    unpresented.clipTo (presentedArea);
    unpresented.consolidate();
    if (unpresented.isEmpty())
        return;
    // Where opaque components are in the picture as they are now, the picture and the window already show
    // them: only the rest is read back, and put into the window.
    auto toRead = unpresented;
    leaveOutPresentedOpaqueComponents (toRead);

    GLint previous = 0;
    glGetIntegerv (GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer (GL_READ_FRAMEBUFFER, layerFrameBuffer);
    glPixelStorei (GL_PACK_ALIGNMENT, 4);
    const Image::BitmapData pixels (presented, Image::BitmapData::writeOnly);
    int64 copied = 0;
    for (const auto& r : toRead)
    {
        // The layer's byte order is JUCE's ARGB in memory, so this is a plain copy. OpenGL's first row is the
        // bottom one: Mesa hands the rows over top first, straight into the picture, where it can.
        if (packInvert)
        {
            glPixelStorei (GL_PACK_INVERT_MESA, GL_TRUE);
            glPixelStorei (GL_PACK_ROW_LENGTH, pixels.lineStride / pixels.pixelStride);
            glReadPixels (r.getX(), layerHeight - r.getBottom(), r.getWidth(), r.getHeight(), GL_BGRA, GL_UNSIGNED_BYTE,
                          pixels.getPixelPointer (r.getX(), r.getY()));
            glPixelStorei (GL_PACK_ROW_LENGTH, 0);
            glPixelStorei (GL_PACK_INVERT_MESA, GL_FALSE);
        }
        else
        {
            const auto rowBytes = (size_t) r.getWidth() * 4;
            const auto bytes = rowBytes * (size_t) r.getHeight();
            if (bytes > readBackRowsSize)
            {
                readBackRows.malloc (bytes);
                readBackRowsSize = bytes;
            }
            glReadPixels (r.getX(), layerHeight - r.getBottom(), r.getWidth(), r.getHeight(), GL_BGRA, GL_UNSIGNED_BYTE, readBackRows.get());
            for (int y = 0; y < r.getHeight(); ++y)
                memcpy (pixels.getPixelPointer (r.getX(), r.getY() + y), readBackRows.get() + (size_t) (r.getHeight() - 1 - y) * rowBytes, rowBytes);
        }
        if (putComponentsOver (pixels, r))
            componentsNotPresented.subtract (r);
        copied += (int64) r.getWidth() * r.getHeight();
    }
    glBindFramebuffer (GL_READ_FRAMEBUFFER, (GLuint) previous);
    pixelsCopiedToWindow += copied;
    presentedChanges.add (toRead); // the window shows the rest already
    unpresented.clear();
    triggerAsyncUpdate();
}

bool Render3DManager::ensureLayer (int width, int height)
{
    if (width <= 0 || height <= 0)
        return false;
    if (layerFrameBuffer != 0 && width == layerWidth && height == layerHeight)
        return true;

    releaseLayer();
    glGenFramebuffers (1, &layerFrameBuffer);
    // A texture given in the window's byte order (BGRA), which is JUCE's ARGB in memory: the driver then
    // keeps the layer in that format, and reading it back for the editor's window is a plain copy.
    layerColour = makeBgraTexture (width, height);
    glGenRenderbuffers (1, &layerDepthStencil);
    glBindRenderbuffer (GL_RENDERBUFFER, layerDepthStencil);
    glRenderbufferStorage (GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height); // NanoVG fills through the stencil
    glBindRenderbuffer (GL_RENDERBUFFER, 0);

    GLint previous = 0;
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer (GL_FRAMEBUFFER, layerFrameBuffer);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, layerColour, 0);
    glFramebufferRenderbuffer (GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, layerDepthStencil);
    const bool complete = glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) previous);

    if (! complete)
    {
        releaseLayer();
        return false;
    }
    layerWidth = width;
    layerHeight = height;
    layerComplete = false;
    return true;
}

bool Render3DManager::ensureComponentTexture()
{
    if (componentTexture != 0)
        return true;
    if (layerFrameBuffer == 0)
        return false;

    // The software components at the layer's size, in the same byte order as the pictures handed over.
    // Made only for frames that blend them over the layer: frames read back for the editor's window put
    // them over in memory, and the driver would zero-fill a texture of the layer's size for nothing.
    componentTexture = makeBgraTexture (layerWidth, layerHeight);
    glGenFramebuffers (1, &componentFrameBuffer); // what the opaque parts of the components are copied from
    GLint previous = 0;
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer (GL_FRAMEBUFFER, componentFrameBuffer);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, componentTexture, 0);
    const bool complete = glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) previous);
    componentsUploaded = false;
    if (complete)
        return true;

    glDeleteTextures (1, &componentTexture);
    glDeleteFramebuffers (1, &componentFrameBuffer);
    componentTexture = componentFrameBuffer = 0;
    return false;
}

void Render3DManager::releaseLayer()
{
    if (layerFrameBuffer != 0)
        glDeleteFramebuffers (1, &layerFrameBuffer);
    if (layerColour != 0)
        glDeleteTextures (1, &layerColour);
    if (layerDepthStencil != 0)
        glDeleteRenderbuffers (1, &layerDepthStencil);
    if (componentTexture != 0)
        glDeleteTextures (1, &componentTexture);
    if (componentFrameBuffer != 0)
        glDeleteFramebuffers (1, &componentFrameBuffer);
    layerFrameBuffer = layerColour = layerDepthStencil = componentTexture = componentFrameBuffer = 0;
    componentsUploaded = false;
    layerWidth = layerHeight = 0;
    layerComplete = false;
    damage.clear();
}

void Render3DManager::captureNextFrame (std::function<void (Image)> callback)
{
    {
        const ScopedLock lock (captureLock);
        pendingCapture = std::move (callback);
        captureState = pendingCapture != nullptr ? captureWaitsForPass : noCapture;
    }
    frameRequested = true;
    context.triggerRepaint();
}

Image Render3DManager::readFrame (int width, int height)
{
    Image image (Image::ARGB, jmax (1, width), jmax (1, height), true);
    if (width <= 0 || height <= 0)
        return image;
    HeapBlock<uint8> rows ((size_t) width * (size_t) height * 4);
    glPixelStorei (GL_PACK_ALIGNMENT, 4);
    glReadPixels (0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.get()); // JUCE's ARGB byte order
    const Image::BitmapData pixels (image, Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y) // OpenGL's first row is the bottom one
        memcpy (pixels.getLinePointer (y), rows.get() + (size_t) (height - 1 - y) * (size_t) width * 4, (size_t) width * 4);
    return image;
}

RectangleList<int> Render3DManager::getPlacesToClear (const RectangleList<int>& region, const std::vector<RenderJob>& jobs, float scale)
{
    RectangleList<int> places (region);
    for (const auto& job : jobs)
    {
        if (! job.dirty || ! job.transform.isIdentity())
            continue;
        const auto opaque = job.renderer->getOpaqueGLArea().getIntersection (job.localBounds.withZeroOrigin());
        if (opaque.isEmpty())
            continue;
        // The pixels whose centres it covers, as a clear of that area in the view's coordinates takes them.
        const auto x = (float) job.clip.getX(), y = (float) job.clip.getY();
        const auto left = roundToInt (x + opaque.getX() * scale), right = roundToInt (x + opaque.getRight() * scale);
        const auto top = roundToInt (y + opaque.getY() * scale), bottom = roundToInt (y + opaque.getBottom() * scale);
        places.subtract (Rectangle<int>::leftTopRightBottom (left, top, right, bottom).getIntersection (job.drawClip));
    }
    return places;
}

Rectangle<int> Render3DManager::getChangedClip (Rectangle<float> area, Rectangle<int> clip, float scale) noexcept
{
    if (! (std::isfinite (area.getX()) && std::isfinite (area.getY()) && std::isfinite (area.getWidth()) && std::isfinite (area.getHeight())))
        return clip;
    // Placed as the pass places the view's drawing: scaled, from the place's origin.
    const auto x = (double) clip.getX(), y = (double) clip.getY(), s = (double) scale;
    const auto toInt = [] (double v) {
        return (int) jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), v);
    };
    const auto left = toInt (std::floor (x + area.getX() * s));
    const auto top = toInt (std::floor (y + area.getY() * s));
    const auto right = toInt (std::ceil (x + (area.getX() + area.getWidth()) * s));
    const auto bottom = toInt (std::ceil (y + (area.getY() + area.getHeight()) * s));
    if (right <= left || bottom <= top)
        return {};
    return Rectangle<int>::leftTopRightBottom (left, top, right, bottom).getIntersection (clip);
}

bool Render3DManager::reachesBeyondDrawClip (const RectangleList<int>& region, const RenderJob& job) noexcept
{
    if (job.drawClip == job.clip)
        return false;
    for (const auto& r : region)
    {
        const auto inPlace = r.getIntersection (job.clip);
        if (! inPlace.isEmpty() && ! job.drawClip.contains (inPlace))
            return true;
    }
    return false;
}

void Render3DManager::markWholeNeedsFrame (Renderer3D& renderer) noexcept
{
    renderer.needsWholeFrame.store (true, std::memory_order_release);
    renderer.markNeedsFrame();
}

Rectangle<int> Render3DManager::getPhysicalClip (Rectangle<float> area, float scale) noexcept
{
    const auto toInt = [] (double v) {
        return (int) jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), v);
    };
    const auto s = (double) scale;
    const auto left = toInt (std::floor (area.getX() * s));
    const auto top = toInt (std::floor (area.getY() * s));
    const auto right = toInt (std::ceil (area.getX() * s + area.getWidth() * s));
    const auto bottom = toInt (std::ceil (area.getY() * s + area.getHeight() * s));
    return Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
}

void Render3DManager::updateAndRender (bool closeAll, bool renderNow)
{
    createList.clear();
    renderList.clear();

    Rectangle<int> target;
    float scale = 1.0f;
    {
        const ScopedLock lock (targetLock);
        target = targetArea;
        scale = targetScale;
    }
    // A capture shows the views without the software components: every one of them is drawn for it.
    // With the frames shown through the editor's window, the layer holds the views only: the frame puts the
    // software components over them in memory as it reads them back. Changing between the two redraws it all.
    const bool viewsOnly = presentsInSoftware.load();
    const bool drawing = renderNow && ! closeAll && graphicsContext != nullptr && ensureLayer (target.getWidth(), target.getHeight())
                         && (viewsOnly || ensureComponentTexture());
    const bool everything = drawing && (! layerComplete || scale != layerScale || captureState.load() != noCapture || viewsOnly != layerViewsOnly);

    {
        const ScopedLock itemLock (items.getLock());
        const ScopedLock lock (stateLock);
        for (auto& item : items)
        {
            if (item.component == nullptr)
                continue;
            const auto w = closeAll ? 0 : item.wanted;
            if (item.renderer != nullptr && item.created != 0 && w != 0)
            {
                if (drawing)
                {
                    const auto clip = getPhysicalClip (item.areaInEditor, scale);
                    const bool moved = clip != item.drawnClip;
                    if (moved && ! item.drawnClip.isEmpty())
                        damage.add (item.drawnClip);
                    const bool news = item.renderer->needsFrame.exchange (false, std::memory_order_acq_rel);
                    const bool whole = item.renderer->needsWholeFrame.exchange (false, std::memory_order_acq_rel);
                    const bool ownNewsOnly = news && ! whole && ! moved && ! everything && item.transform.isIdentity();
                    renderList.push_back ({ item.renderer, item.areaInEditor, item.localBounds, item.transform, clip, clip,
                                            everything || news || moved, ownNewsOnly });
                    item.drawnClip = clip;
                }
            }
            else
            {
                if (item.renderer != nullptr && item.created != 0)
                    item.renderer->glContextClosing();
                else if (item.renderer != nullptr && w != 0)
                    createList.push_back (item.renderer);

                if (! item.drawnClip.isEmpty()) // its pixels stay in the layer until cleared
                {
                    damage.add (item.drawnClip);
                    item.drawnClip = {};
                    frameRequested = true;
                }
            }
            item.created = item.renderer != nullptr ? w : 0;
        }
    }

    // Made in this pass, drawn from the next one on.
    for (auto* renderer : createList)
    {
        renderer->glContextCreated();
        markWholeNeedsFrame (*renderer);
    }

    if (! drawing)
        return;

    // Outside the locks: what the views with news of their own change of their places.
    for (auto& job : renderList)
    {
        if (! job.ownNewsOnly)
            continue;
        job.renderer->glBounds = job.localBounds;
        job.drawClip = getChangedClip (job.renderer->getGLChangedArea(), job.clip, scale);
        job.dirty = ! job.drawClip.isEmpty();
    }

    softwareRegion.clear();
    if (viewsOnly)
        takeSoftwareChanges (softwareRegion);
    else
        uploadSoftwareComponents (softwareRegion);

    // Redraw the views with news, clearing their places first; a view overlapping a cleared place is
    // redrawn too, and so on, so that nothing is left half-drawn or drawn twice over itself.
    RectangleList<int> region;
    if (everything)
        region.add (target);
    else
        region.swapWith (damage);
    damage.clear();
    for (auto& job : renderList)
        if (job.dirty)
            region.add (job.drawClip);
    if (! viewsOnly) // blended over the layer: the views under a repainted component are drawn again first
        region.add (softwareRegion);
    for (bool grew = true; grew;)
    {
        grew = false;
        for (auto& job : renderList)
            if (job.dirty ? reachesBeyondDrawClip (region, job) : region.intersects (job.clip))
            {
                job.dirty = true;
                job.drawClip = job.clip;
                region.add (job.clip);
                grew = true;
            }
    }
    region.clipTo (target);
    softwareRegion.clipTo (target);
    if (region.isEmpty())
    {
        if (viewsOnly && ! softwareRegion.isEmpty()) // only components repainted: the frame puts them over the views
        {
            unpresented.add (softwareRegion);
            ++framesDrawn;
        }
        return;
    }

    GLint previous = 0;
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer (GL_FRAMEBUFFER, layerFrameBuffer);
    glViewport (0, 0, layerWidth, layerHeight);
    glClearColor (clearColour.getFloatRed(), clearColour.getFloatGreen(), clearColour.getFloatBlue(), clearColour.getFloatAlpha());
    glClearDepth (1.0);
    glClearStencil (0);
    if (everything)
    {
        // Depth and stencil once per layer: NanoVG, their only user, leaves its stencil as it found it.
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    else
    {
        // Before anything is drawn: with a software rasteriser the places are filled as memory, and a fill
        // after drawing would first have to wait for the rasteriser's threads to finish that drawing.
        cmn::GLAreaFill::clearPlaces (getPlacesToClear (region, renderList, scale), clearColour);
    }

    // The renderers stay valid while we draw: a view leaves only after a blocking pass on this thread.
    auto& g = *graphicsContext;
    g.beginFrame (layerWidth, layerHeight);
    for (auto& job : renderList)
    {
        if (! job.dirty)
            continue;
        if (! editorShowing.load()) // hidden meanwhile: the rest waits for the tick that shows it again
            break;
        g.saveState();
        g.clipToRectangle (job.drawClip);
        g.addTransform (job.transform.translated ((float) job.clip.getX(), (float) job.clip.getY()));
        g.addTransform (AffineTransform::scale (scale));
        job.renderer->glBounds = job.localBounds;
        job.renderer->glRender();
        g.restoreState();
    }
    // NanoVG draws at the end of its frame: into the layer, whatever a view bound meanwhile.
    glBindFramebuffer (GL_FRAMEBUFFER, layerFrameBuffer);
    glViewport (0, 0, layerWidth, layerHeight);
    g.endFrame();

    // A capture waits for the views made in this pass, drawn from the next one on.
    if (createList.empty())
        takeCapture();
    if (! viewsOnly)
        compositeSoftwareComponents (region);
    glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) previous);

    unpresented.add (region);
    if (viewsOnly)
        unpresented.add (softwareRegion);
    layerViewsOnly = viewsOnly;
    layerComplete = true;
    layerScale = scale;
    ++framesDrawn;
}

void Render3DManager::uploadSoftwareComponents (RectangleList<int>& uploaded)
{
    const ScopedLock lock (targetLock);
    // Painted at another size than the layer's: the tick that painted it has asked for a pass that fits.
    if (componentTexture == 0 || handedOver.getWidth() != layerWidth || handedOver.getHeight() != layerHeight)
        return;
    if (! componentsUploaded) // a new texture: all of the picture
        handedOverChanges = handedOver.getBounds();
    if (handedOverChanges.isEmpty())
        return;

    const Image::BitmapData pixels (handedOver, Image::BitmapData::readOnly);
    glBindTexture (GL_TEXTURE_2D, componentTexture);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei (GL_UNPACK_ROW_LENGTH, pixels.lineStride / pixels.pixelStride);
    for (const auto& r : handedOverChanges) // JUCE's ARGB is BGRA in memory; both the picture and the texture start at the bottom row
    {
        const auto row = layerHeight - r.getBottom();
        glTexSubImage2D (GL_TEXTURE_2D, 0, r.getX(), row, r.getWidth(), r.getHeight(), GL_BGRA, GL_UNSIGNED_BYTE,
                         pixels.getPixelPointer (r.getX(), row));
    }
    glPixelStorei (GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture (GL_TEXTURE_2D, 0);

    uploaded.add (handedOverChanges);
    componentsNotPresented = Rectangle<int> (layerWidth, layerHeight); // these changes went to the texture, not the picture
    handedOverChanges.clear();
    if (coverageHandedOver || ! componentsUploaded)
    {
        layerCoverage = handedOverCoverage;
        coverageHandedOver = false;
    }
    componentsUploaded = true;
}

void Render3DManager::takeSoftwareChanges (RectangleList<int>& changed)
{
    const ScopedLock lock (targetLock);
    // Painted at another size than the layer's: the tick that painted it has asked for a pass that fits.
    if (handedOver.getWidth() != layerWidth || handedOver.getHeight() != layerHeight)
        return;
    changed.add (handedOverChanges);
    componentsNotPresented.add (handedOverChanges);
    handedOverChanges.clear();
    componentsUploaded = false; // the texture misses these: should the context's window show frames again, all of it
}

void Render3DManager::leaveOutPresentedOpaqueComponents (RectangleList<int>& region)
{
    const ScopedLock lock (targetLock);
    if (handedOver.getWidth() != layerWidth || handedOver.getHeight() != layerHeight)
        return;
    // Small parts (of text, say) are not worth the read backs a region cut into pieces would take.
    constexpr int smallestLeftOut = 1024;
    const auto bounds = region.getBounds();
    RectangleList<int> leftOut;
    handedOverCoverage.forEachIn (bounds, [&] (Rectangle<int> part, bool opaque) {
        if (opaque && part.getWidth() * part.getHeight() >= smallestLeftOut && ! componentsNotPresented.intersects (part))
            leftOut.add (part);
    });
    if (leftOut.isEmpty())
        return;
    region.subtract (leftOut);
    region.consolidate();
}

bool Render3DManager::putComponentsOver (const Image::BitmapData& frame, Rectangle<int> area)
{
    const ScopedLock lock (targetLock);
    if (handedOver.getWidth() != layerWidth || handedOver.getHeight() != layerHeight)
        return false; // a new size: the next pass brings all of it
    const Image::BitmapData components (handedOver, Image::BitmapData::readOnly);
    const auto height = handedOver.getHeight();
    handedOverCoverage.forEachIn (area, [&] (Rectangle<int> part, bool opaque) {
        for (int y = part.getY(); y < part.getBottom(); ++y)
        {
            // The components' picture has the bottom row first, as the layer has.
            const auto* from = reinterpret_cast<const PixelARGB*> (components.getPixelPointer (part.getX(), height - 1 - y));
            auto* to = reinterpret_cast<PixelARGB*> (frame.getPixelPointer (part.getX(), y));
            if (opaque)
                memcpy (to, from, (size_t) part.getWidth() * sizeof (PixelARGB));
            else
                cmn::blendRowOver (to, from, part.getWidth()); // premultiplied source over, as the blend of the layer's composite
        }
    });
    return true;
}

void Render3DManager::compositeSoftwareComponents (const RectangleList<int>& region)
{
    if (componentTexture == 0 || ! componentsUploaded || compositeFailed)
        return;
    if (compositeProgram == nullptr)
    {
        auto program = std::make_unique<OpenGLShaderProgram> (context);
        if (! program->addVertexShader (compositeVertexShader) || ! program->addFragmentShader (compositeFragmentShader) || ! program->link())
        {
            compositeFailed = true;
            return;
        }
        compositeProgram = std::move (program);
        glGenVertexArrays (1, &compositeVertexArray);
        glGenBuffers (1, &compositeVertexBuffer);
    }

    // Only where the picture is not transparent: with a software rasteriser, blending nothing over the views
    // costs as much as blending something. Where it is opaque, a copy between framebuffers of one format and
    // orientation, which the driver makes a plain copy of memory; the rest blended, two triangles per rectangle.
    compositeVertices.clear();
    GLint target = 0;
    glGetIntegerv (GL_DRAW_FRAMEBUFFER_BINDING, &target);
    glBindFramebuffer (GL_READ_FRAMEBUFFER, componentFrameBuffer);
    glDisable (GL_SCISSOR_TEST);
    for (const auto& area : region)
        layerCoverage.forEachIn (area, [this] (Rectangle<int> r, bool opaque) {
            // A copy costs a call of its own: small opaque bits (of text, say) go with the blended rest.
            constexpr int smallestCopy = 256;
            if (opaque && componentFrameBuffer != 0 && r.getWidth() * r.getHeight() >= smallestCopy)
            {
                const auto bottom = layerHeight - r.getBottom();
                glBlitFramebuffer (r.getX(), bottom, r.getRight(), bottom + r.getHeight(), r.getX(), bottom, r.getRight(), bottom + r.getHeight(),
                                   GL_COLOR_BUFFER_BIT, GL_NEAREST);
                return;
            }
            const auto x0 = (float) r.getX(), y0 = (float) r.getY(), x1 = (float) r.getRight(), y1 = (float) r.getBottom();
            for (auto v : { x0, y0, x1, y0, x0, y1, x1, y0, x1, y1, x0, y1 })
                compositeVertices.push_back (v);
        });
    glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) target);
    if (compositeVertices.empty())
        return;

    const auto programId = compositeProgram->getProgramID();
    compositeProgram->use();
    glUniform1i (glGetUniformLocation (programId, "components"), 0);
    glUniform2f (glGetUniformLocation (programId, "size"), (GLfloat) layerWidth, (GLfloat) layerHeight);
    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_2D, componentTexture);
    glBindVertexArray (compositeVertexArray);
    glBindBuffer (GL_ARRAY_BUFFER, compositeVertexBuffer);
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (compositeVertices.size() * sizeof (float)), compositeVertices.data(), GL_STREAM_DRAW);
    const auto position = (GLuint) glGetAttribLocation (programId, "position");
    glEnableVertexAttribArray (position);
    glVertexAttribPointer (position, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

    glDisable (GL_DEPTH_TEST);
    glDisable (GL_STENCIL_TEST);
    glDisable (GL_CULL_FACE);
    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable (GL_BLEND);
    glBlendFunc (GL_ONE, GL_ONE_MINUS_SRC_ALPHA); // premultiplied, as JUCE composites its components
    // The region's rectangles do not overlap, nor do the coverage's: each pixel is blended once.
    glDrawArrays (GL_TRIANGLES, 0, (GLsizei) (compositeVertices.size() / 2));
    glDisable (GL_BLEND);
    glDisableVertexAttribArray (position);
    glBindBuffer (GL_ARRAY_BUFFER, 0);
    glBindVertexArray (0);
    glBindTexture (GL_TEXTURE_2D, 0);
    glUseProgram (0);
}

void Render3DManager::takeCapture()
{
    std::function<void (Image)> capture;
    if (captureState.load() == captureWaitsForPass)
    {
        const ScopedLock lock (captureLock);
        std::swap (capture, pendingCapture);
        captureState = noCapture;
    }
    if (capture != nullptr)
        capture (readFrame (layerWidth, layerHeight)); // the layer is bound
}
} // namespace juce
