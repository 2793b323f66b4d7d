#pragma once

#include <juce_graphics/juce_graphics.h>

namespace juce
{
class Render3DManager;

/** The GPU side of a view: a component that also derives from this registers with its editor's
    Render3DManager, which calls these on the OpenGL thread to make, draw and free its GPU resources.

    The editor's software painting is composited over the GPU frame, and JUCE leaves a child's area
    out of its parents' painting only when the child is opaque and untransformed: so a GPU view calls
    setOpaque (true) and its paint leaves its area clear. Repaints it asks for ride the manager's
    60 Hz frames. Its GL callbacks never wait for the message thread. */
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

protected:
    /** The manager the view registers with; set by the deriving class before it registers. */
    Render3DManager* renderManager = nullptr;

private:
    friend class Render3DManager;
    Rectangle<float> glBounds;
};
} // namespace juce
