#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace juce
{
class Render3DManager;

/** The GPU side of a view: a component that also derives from this registers with its editor's
    Render3DManager, which calls these on the OpenGL thread to make, draw and free its GPU resources.

    The editor's software painting is composited over the GPU frame, and JUCE leaves a child's area
    out of its parents' painting only when the child is opaque and untransformed: so a GPU view calls
    setOpaque (true) and its paint leaves its area clear. Its GL callbacks never wait for the message thread.

    The manager draws a view only when it has something new to show: the view calls markNeedsFrame
    when its data moves (or checks its sources in checkForNews, which the manager's tick calls), and a
    new size, place or scale, a repaint of the view and a re-made context count as news by themselves. */
class Renderer3D
{
public:
    virtual ~Renderer3D() = default;

    /** Makes GPU resources (NanoVG images and the like). [OpenGL thread] */
    virtual void glContextCreated() = 0;
    /** Draws the view in its own coordinates, clipped to it. [OpenGL thread] */
    virtual void glRender() = 0;
    /** Frees GPU resources. [OpenGL thread] */
    virtual void glContextClosing() = 0;

    /** The view's local bounds as the message thread last saw them; read this in glRender rather
        than the component's own bounds, which the message thread may be changing meanwhile. */
    Rectangle<float> getGLBounds() const noexcept { return glBounds; }

    /** [any thread] The view has something new to show: the manager draws it in its next frame. Cheap
        (one atomic store); call it whenever data arrives that moves the picture. */
    void markNeedsFrame() noexcept { needsFrame.store (true, std::memory_order_release); }

    /** [message thread] Called by the manager once per frame tick while the view is showing, before it
        decides whether to draw: a view whose data is read only when it draws looks at its sources here
        and calls markNeedsFrame when they moved. */
    virtual void checkForNews() {}

    /** [message thread] The view started or stopped showing (its editor's window hidden or shown, or
        the view or one of its parents inside the editor hidden or shown). A view pauses here the work
        that only feeds its picture (analysers, meter polling) and resumes it where it left off. The
        first call after registering comes with the manager's first tick. */
    virtual void showingChanged (bool isShowing) { ignoreUnused (isShowing); }

    /** [OpenGL thread] The part of the view (its own coordinates) that glRender covers with opaque colour
        in every frame, starting with a clear of it, so that nothing under it shows through. The manager
        then leaves that place out of the clear before the view draws: a clear costs as much as a picture
        with a software rasteriser. Empty (the default) when nothing is certain to be covered. */
    virtual Rectangle<float> getOpaqueGLArea() const { return {}; }

    /** [OpenGL thread] Asked just before a drawing pass that draws the view for its own news only (it called
        markNeedsFrame; it did not move, nothing around it changed and the manager wants no whole picture of
        it): the part of the view, in its own coordinates and with room for anti-aliasing, that the coming
        glRender changes. The pass clears, draws, reads back and shows only that part, clipped to it, and
        the layer keeps the rest of the view as the last glRender left it. With a software rasteriser every
        pixel of a frame costs: a view whose news moves a small part of it says which part here. The whole
        view (the default) when it cannot tell. */
    virtual Rectangle<float> getGLChangedArea() { return glBounds.withZeroOrigin(); }

protected:
    /** The manager the view registers with; set by the deriving class before it registers. */
    Render3DManager* renderManager = nullptr;

private:
    friend class Render3DManager;
    Rectangle<float> glBounds;
    std::atomic<bool> needsFrame { true };
    std::atomic<bool> needsWholeFrame { true }; // the manager's own request: the picture may be stale anywhere
};
} // namespace juce
