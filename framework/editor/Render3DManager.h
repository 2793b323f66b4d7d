#pragma once

#include "NanoVGFontFaces.h"
#include "NanoVGGraphicsContext.h"
#include "Renderer3D.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace juce
{
/** One per editor: owns the editor's OpenGL context and draws every registered GPU view once per
    frame, each clipped and transformed to its place in the editor, software components on top.
    Frames come from a 60 Hz message-thread timer (and from component repaints), not continuously. */
class Render3DManager : private ComponentListener,
                        private OpenGLRenderer,
                        private Timer
{
public:
    /** [message thread] Configures the context (8-bit RGBA, 16-bit depth, 8-bit stencil, OpenGL 3.2
        core, component painting on) and attaches it to the editor. */
    explicit Render3DManager (Component& editor);
    ~Render3DManager() override;

    /** [message thread] Registers a GPU view: a component that is also a Renderer3D. Others, and
        views already registered, are ignored. */
    void addComponent (Component* component);

    /** [message thread] Unregisters a view; call it from the view's destructor while it is whole.
        When the context is alive, the view's glContextClosing has run before this returns. When
        another editor's frame holds up the shared OpenGL thread, this runs the message loop while
        it waits. */
    void removeComponent (Component* component);

    /** [message thread] Detaches the OpenGL context now: every created view's glContextClosing runs
        before this returns, nothing is drawn any more, and removeComponent no longer waits. An editor
        calls it first thing in its destructor (see the .cpp for why). */
    void closeContext();

    /** [message thread] Index of the view's record, -1 when null or not registered. */
    int indexOfComponent (const Component* component) const;

    /** [OpenGL thread] The NanoVG context of the live OpenGL context, or null. */
    NanoVGGraphicsContext* getGraphicsContext() const noexcept { return graphicsContext.get(); }

    /** [message thread] Asks for a copy of the next frame's GPU layer (the clear colour and the views,
        before the software components are composited over it), in physical pixels, top row first.
        The callback runs on the OpenGL thread. For tests and screenshots. */
    void captureNextFrame (std::function<void (Image)> callback);

    /** The smallest whole-pixel rectangle holding an area scaled by the render scale. */
    static Rectangle<int> getPhysicalClip (Rectangle<float> area, float scale) noexcept;

    static constexpr int framesPerSecond = 60;
    /** How long an unregistering view waits for its pass before the message loop is served. */
    static constexpr int passGraceMs = 20;
    static constexpr uint32 clearColourArgb = 0xff555555;

private:
    /** One registered view. The snapshot fields are the message thread's view of the component,
        copied under the state lock so that the OpenGL thread never walks the component tree. */
    struct Render3DItem
    {
        Renderer3D* renderer = nullptr; // null once the view's Renderer3D part is gone
        Component* component = nullptr;
        int created = 0;
        int wanted = 0;
        Rectangle<float> areaInEditor, localBounds;
        AffineTransform transform;
    };

    struct RenderJob
    {
        Renderer3D* renderer;
        Rectangle<float> areaInEditor, localBounds;
        AffineTransform transform;
    };

    void updateAndRender (bool closeAll, bool renderNow);
    static Image readFrame (int width, int height);
    void runPassAndWait();
    bool isWantedNow (const Component& component) const;
    void takeSnapshot (Render3DItem& item) const;
    void refreshRecord (Component& component, bool updateWanted);

    // ComponentListener
    void componentVisibilityChanged (Component&) override;
    void componentParentHierarchyChanged (Component&) override;
    void componentMovedOrResized (Component&, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (Component&) override;

    // OpenGLRenderer
    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

    // Timer
    void timerCallback() override;

    OpenGLContext context;
    std::unique_ptr<NanoVGGraphicsContext> graphicsContext;
    std::atomic<bool> contextAlive { false };
    Component* editor;
    NanoVGFontFaces::Ptr fontFaces;
    CriticalSection stateLock;
    Array<Render3DItem, CriticalSection> items;
    Colour clearColour { clearColourArgb };
    CriticalSection captureLock;
    std::function<void (Image)> pendingCapture;

    // OpenGL thread only: the pass's lists, kept to avoid allocating every frame.
    std::vector<Renderer3D*> createList;
    std::vector<RenderJob> renderList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Render3DManager)
};
} // namespace juce
