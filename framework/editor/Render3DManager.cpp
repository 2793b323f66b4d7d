#include "Render3DManager.h"

#include "GLContextStartups.h"

#include <cmath>
#include <limits>

using namespace juce::gl;

namespace juce
{
Render3DManager::Render3DManager (Component& editorComponent)
    : editor (&editorComponent),
      fontFaces (new NanoVGFontFaces())
{
    OpenGLPixelFormat format (8, 8, 16, 8);
    format.accumulationBufferRedBits = format.accumulationBufferGreenBits = 0;
    format.accumulationBufferBlueBits = format.accumulationBufferAlphaBits = 0;
    format.multisamplingLevel = 0;
    context.setPixelFormat (format);
    context.setOpenGLVersionRequired (OpenGLContext::openGL3_2); // what NanoVG's GL3 back end needs
    context.setRenderer (this);
    // Frames are requested by the timer (and by component repaints), so an idle editor stays cheap.
    context.setContinuousRepainting (false);
    context.setComponentPaintingEnabled (true);
    context.attachTo (editorComponent);
    startTimerHz (framesPerSecond);
    // Attached, and not yet through its start-up on the shared OpenGL thread.
    GLContextStartups::add (this, [this] { return editor->getCachedComponentImage() != nullptr && ! contextAlive.load(); });
}

Render3DManager::~Render3DManager()
{
    closeContext();
    GLContextStartups::remove (this);
    {
        const ScopedLock itemLock (items.getLock());
        for (auto& item : items)
            if (item.component != nullptr)
                item.component->removeComponentListener (this);
    }
    items.clear();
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
    // A context that came up (or is coming up) is torn down through the process-wide GL entry points: not
    // while another editor's context starts up on the shared OpenGL thread (see GLContextStartups).
    if (editor->getCachedComponentImage() != nullptr)
        GLContextStartups::waitForOtherStartups (this);
    context.detach(); // runs openGLContextClosing, which closes every created view
}

//==============================================================================
bool Render3DManager::isWantedNow (const Component& component) const
{
    return editor->isParentOf (&component) && component.isVisible();
}

void Render3DManager::takeSnapshot (Render3DItem& item) const
{
    auto& c = *item.component;
    item.localBounds = c.getLocalBounds().toFloat();
    // Through every transform between the view and the editor.
    item.areaInEditor = editor->isParentOf (&c) ? editor->getLocalArea (&c, item.localBounds) : Rectangle<float>();
    item.transform = c.getTransform();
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
    if (! contextAlive.load())
        return;

    auto passDone = std::make_shared<WaitableEvent>();
    context.executeOnGLThread ([this, passDone] (OpenGLContext&) {
        updateAndRender (false, false);
        passDone->signal();
    },
                               false);
    if (passDone->wait (passGraceMs))
        return;

    // JUCE 7.0.5 renders the OpenGL contexts of every editor in the process on one shared thread,
    // which may be waiting for the message thread's lock on behalf of another editor's frame, ahead
    // of our job: a plain blocking wait would never end. Serve the message loop until the pass has run.
    auto* messageManager = MessageManager::getInstance();
    while (! passDone->wait (1))
    {
        if (! contextAlive.load()) // closed meanwhile: the closing pass has freed every view
            return;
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

    runPassAndWait(); // the view's glContextClosing has run on the OpenGL thread after this
    Thread::sleep (20);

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
}

void Render3DManager::componentVisibilityChanged (Component& component)
{
    refreshRecord (component, true);
}

void Render3DManager::componentParentHierarchyChanged (Component& component)
{
    refreshRecord (component, true);
}

void Render3DManager::componentMovedOrResized (Component& component, bool, bool)
{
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
    // Positions of ancestors change without telling the views' listeners: refresh every snapshot
    // here, just before the frame that uses them.
    bool anyToDraw = false;
    {
        const ScopedLock itemLock (items.getLock());
        const ScopedLock lock (stateLock);
        for (auto& item : items)
            if (item.component != nullptr)
            {
                takeSnapshot (item);
                anyToDraw = anyToDraw || item.wanted != 0 || item.created != 0;
            }
    }
    if (anyToDraw)
        context.triggerRepaint();
}

//==============================================================================
void Render3DManager::newOpenGLContextCreated()
{
    graphicsContext = std::make_unique<NanoVGGraphicsContext> (context, fontFaces);
    contextAlive = true;
    updateAndRender (false, false);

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
    contextAlive = false;
    graphicsContext = nullptr;
}

void Render3DManager::renderOpenGL()
{
    // JUCE sets the viewport to the editor's area in physical pixels before calling us.
    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    const auto width = viewport[2], height = viewport[3];

    glViewport (0, 0, width, height);
    glClearColor (clearColour.getFloatRed(), clearColour.getFloatGreen(), clearColour.getFloatBlue(), clearColour.getFloatAlpha());
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    if (graphicsContext == nullptr)
        return;
    graphicsContext->beginFrame (width, height);
    updateAndRender (false, true);
    graphicsContext->endFrame();

    std::function<void (Image)> capture;
    {
        const ScopedLock lock (captureLock);
        std::swap (capture, pendingCapture);
    }
    if (capture != nullptr)
        capture (readFrame (width, height));
}

void Render3DManager::captureNextFrame (std::function<void (Image)> callback)
{
    {
        const ScopedLock lock (captureLock);
        pendingCapture = std::move (callback);
    }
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
    {
        const ScopedLock itemLock (items.getLock());
        const ScopedLock lock (stateLock);
        for (auto& item : items)
        {
            if (item.component == nullptr)
                continue;
            const auto w = closeAll ? 0 : item.wanted;
            if (item.renderer != nullptr)
            {
                if (item.created != 0 && w != 0)
                    renderList.push_back ({ item.renderer, item.areaInEditor, item.localBounds, item.transform });
                else if (item.created != 0)
                    item.renderer->glContextClosing();
                else if (w != 0)
                    createList.push_back (item.renderer);
            }
            item.created = item.renderer != nullptr ? w : 0;
        }
    }

    // Made in this pass, drawn from the next one on.
    for (auto* renderer : createList)
        renderer->glContextCreated();

    if (! renderNow || graphicsContext == nullptr)
        return;

    // The renderers stay valid while we draw: a view leaves only after a blocking pass on this thread.
    const auto scale = (float) context.getRenderingScale();
    auto& g = *graphicsContext;
    for (auto& job : renderList)
    {
        const auto clip = getPhysicalClip (job.areaInEditor, scale);
        g.saveState();
        g.clipToRectangle (clip);
        g.addTransform (job.transform.translated ((float) clip.getX(), (float) clip.getY()));
        g.addTransform (AffineTransform::scale (scale));
        job.renderer->glBounds = job.localBounds;
        job.renderer->glRender();
        g.restoreState();
    }
}
} // namespace juce
