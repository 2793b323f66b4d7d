#pragma once

#include "NanoVGFontFaces.h"
#include "NanoVGGraphicsContext.h"
#include "ParameterWatch.h"
#include "PictureCoverage.h"
#include "Renderer3D.h"

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace juce
{
/** One per editor: owns the editor's OpenGL context and draws the registered GPU views, each clipped
    and transformed to its place in the editor, software components on top.

    A 60 Hz message-thread tick decides on frames: only while the editor is on screen (it has a peer
    whose window can be seen and is not minimised, and it is showing) and only when a view has news
    (Renderer3D::markNeedsFrame), a view came, went, moved or was resized, the scale changed, or a
    software component repainted. The context is attached to a transparent surface on top of the
    editor with JUCE's component painting off, so no frame takes the message-manager lock. The tick
    paints the repainted areas of the editor with the software renderer and hands their pixels to the
    OpenGL thread; there a drawing pass redraws, in an off-screen layer, the views that changed (of a
    view whose own news moves only a part of it, that part: Renderer3D::getGLChangedArea) and those
    overlapping a changed place, and blends the software components over that place only.

    A frame then brings what changed in the layer to the screen. On a graphics card it copies the layer
    to the context's window. With a software rasteriser (Mesa's llvmpipe or softpipe) that copy is a
    shader run over every pixel, dearer than drawing most views: there the frame reads the changed places
    back into memory, a plain copy, and the message thread has the window system copy them into the
    editor's window (the window a host holds it in), while the context's window is moved out of sight.
    When the window system asks for the window to be painted, the editor's cached image paints the same
    picture. An editor with a window of its own is painted by JUCE without its cached image: its frames
    go through the context's window, as on a graphics card. */
class Render3DManager : private ComponentListener,
                        private OpenGLRenderer,
                        private Timer,
                        private AsyncUpdater
{
public:
    /** [message thread] Configures the context (8-bit RGBA, 16-bit depth, 8-bit stencil, OpenGL 3.2
        core, component painting off), attaches it to a surface over the editor and takes over the
        editor's repaints (its cached component image). */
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

    /** Told when the editor comes on screen or leaves it (see isEditorShowing), so that work that feeds
        only the picture, such as a meter's polling timer, stops while nobody sees it. */
    struct ShowingListener
    {
        virtual ~ShowingListener() = default;
        /** [message thread] */
        virtual void editorShowingChanged (bool isShowing) = 0;
        /** [message thread] The showing editor has had nothing new to draw for idleAfterMs and its tick has
            slowed to idleTicksPerSecond, or it has news again. A poll that only feeds the picture may follow:
            restarted from here, it comes in the same message as the tick. */
        virtual void editorIdleChanged (bool isIdle) { ignoreUnused (isIdle); }
    };

    /** [message thread] A listener is told of every change from the next tick on; remove it before it goes. */
    void addShowingListener (ShowingListener* listener) { showingListeners.add (listener); }
    void removeShowingListener (ShowingListener* listener) { showingListeners.remove (listener); }

    /** [message thread] Detaches the OpenGL context now: every created view's glContextClosing runs
        before this returns, nothing is drawn any more, and removeComponent no longer waits. An editor
        calls it first thing in its destructor (see the .cpp for why). */
    void closeContext();

    /** [message thread] Makes the pictures the first frame's software painting needs, at the editor's present
        size on the main display, and has another thread write every page of them once: a new picture's
        memory is faulted in page by page as it is first written, which the first painting would otherwise do
        on this thread while the window waits for its first frame. An editor calls it once it has its size;
        a picture made for another size or scale is dropped. */
    void preparePicturesAhead();

    /** [message thread] Index of the view's record, -1 when null or not registered. */
    int indexOfComponent (const Component* component) const;

    /** [OpenGL thread] The NanoVG context of the live OpenGL context, or null. */
    NanoVGGraphicsContext* getGraphicsContext() const noexcept { return graphicsContext.get(); }

    /** [message thread] Asks for a copy of the GPU layer (the clear colour and the views, before the
        software components are composited over it) as the next drawing pass that has every view made
        draws it (all of it), in physical pixels, top row first. The callback runs on the OpenGL thread.
        For tests and screenshots. */
    void captureNextFrame (std::function<void (Image)> callback);

    /** Whether the editor was on screen at the last tick; views and their timers pause while it is not. [any thread] */
    bool isEditorShowing() const noexcept { return editorShowing.load (std::memory_order_relaxed); }

    /** The tick's current interval: framesPerSecond's, or idleTicksPerSecond's or hiddenTicksPerSecond's
        while it is slowed. [message thread] */
    int getTickIntervalMs() const noexcept { return getTimerInterval(); }

    /** How many drawing passes have changed the layer so far (views or software components); a frame
        that only copies the layer does not count. [any thread] */
    int getNumFramesDrawn() const noexcept { return framesDrawn.load(); }

    /** How many physical pixels of software components the ticks have painted so far: the static pictures
        (grids, scales, labels, curves) are painted once into the picture the frames blend over the views,
        and again only where a component repainted. [any thread] */
    int64 getNumSoftwarePixelsPainted() const noexcept { return softwarePixelsPainted.load(); }

    /** How many pixels the frames have brought from the layer to the screen so far: with a software
        rasteriser only what the passes changed since the last frame, on a graphics card all of the layer
        at every frame. [any thread] */
    int64 getNumPixelsCopiedToWindow() const noexcept { return pixelsCopiedToWindow.load(); }

    /** Whether the frames reach the screen through the editor's own window (a software rasteriser) rather
        than through the context's. [any thread] */
    bool isPresentingInSoftware() const noexcept { return presentsInSoftware.load(); }

    /** The smallest whole-pixel rectangle holding an area scaled by the render scale. */
    static Rectangle<int> getPhysicalClip (Rectangle<float> area, float scale) noexcept;

    static constexpr int framesPerSecond = 60;
    /** The tick's rate while the editor is hidden: it only asks whether it shows again. A window exposed
        around the editor brings it back to full rate at once. */
    static constexpr int hiddenTicksPerSecond = 10;
    /** The tick's rate once the showing editor has had nothing new to draw for idleAfterMs (audio stopped,
        nobody touching it): news from another thread then waits at most a twentieth of a second for its
        frame, and a repaint brings back the full rate at once. */
    static constexpr int idleTicksPerSecond = 20;
    /** The slowed tick's interval: the one a poll restarted by editorIdleChanged uses to share its message. */
    static constexpr int idleTickIntervalMs = 1000 / idleTicksPerSecond;
    static constexpr int idleAfterMs = 1000;
    /** How long an unregistering view waits for its pass before the message loop is served. */
    static constexpr int passGraceMs = 20;
    /** How long a job of ours waits in the context's queue before JUCE is asked for another frame. */
    static constexpr double nudgeAfterMs = 200.0;
    static constexpr uint32 clearColourArgb = 0xff555555;

private:
    class ComponentRepaints;

    /** [message thread] The wait for our queued jobs and the detach that closeContext does, without stopping
        the tick. */
    void detachContext();
    /** [message thread] The editor's window is about to go (see ComponentRepaints::releaseResources). */
    void windowLeavingDesktop();
    /** The context was detached as the editor's window left the desktop: the tick attaches it again once
        the editor is on the desktop again. [message thread] */
    bool attachWhenOnDesktop = false;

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
        Rectangle<int> drawnClip; // where the layer holds the view's pixels [OpenGL thread]
        int showing = -1;         // as last told to the view; -1 before the first tick [message thread]
    };

    struct RenderJob
    {
        Renderer3D* renderer;
        Rectangle<float> areaInEditor, localBounds;
        AffineTransform transform;
        Rectangle<int> clip;     // the view's place in the layer, where its drawing starts
        Rectangle<int> drawClip; // what this pass draws of it: its changed area, or all of the clip
        bool dirty;
        bool ownNewsOnly; // drawn for the view's own news alone: it may name the part that changes
    };

    void updateAndRender (bool closeAll, bool renderNow);
    /** The region less the places that views about to draw cover opaquely themselves. [OpenGL thread] */
    static RectangleList<int> getPlacesToClear (const RectangleList<int>& region, const std::vector<RenderJob>& jobs, float scale);
    /** The physical pixels of a view's place (clip) that an area in its own coordinates touches. */
    static Rectangle<int> getChangedClip (Rectangle<float> area, Rectangle<int> clip, float scale) noexcept;
    /** Whether the region reaches into the job's place outside what the job draws. */
    static bool reachesBeyondDrawClip (const RectangleList<int>& region, const RenderJob& job) noexcept;
    /** Asks the view for a whole picture at its next pass, whatever it knows of its own news. */
    static void markWholeNeedsFrame (Renderer3D& renderer) noexcept;
    static Image readFrame (int width, int height);
    void runPassAndWait();
    bool isWantedNow (const Component& component) const;
    bool isEditorOnScreen();
    bool isShowingInEditor (const Component& component) const;
    /** Returns whether the view's place or transform changed. */
    bool takeSnapshot (Render3DItem& item) const;
    void refreshRecord (Component& component, bool updateWanted);
    void updateTarget();
    void tellViewsWhetherShowing (bool isEditorShown);
    void postDrawingPass();
    /** Has the OpenGL thread make a new context's first layer of this size while the message thread paints
        the software components for the first frame. [message thread] */
    void makeFirstLayerAhead (Rectangle<int> area);
    /** One of the pictures made ahead (see preparePicturesAhead) when it has this size, else a null image. */
    Image takePictureAhead (Rectangle<int> area, bool forHandOver);
    /** Asks JUCE for a frame while a job of ours has waited in the context's queue for long: JUCE 7.0.5 can
        take a frame's request and end the frame before it runs the queued jobs, and then leaves them until
        some other request comes. [message thread] */
    void nudgeQueuedJob (double& lastNudgeMs);
    bool ensureLayer (int width, int height);
    bool ensureComponentTexture();
    void releaseLayer();
    void copyLayerToWindow (int width, int height);
    /** Reads the layer's changed places into the picture the editor's window shows. [OpenGL thread] */
    void readLayerForWindow();
    /** Puts the places of the frames' picture that changed into the editor's window. [message thread] */
    void showPresented();
    /** Paints the frames' picture (editor coordinates), for a window the window system asks to paint. [message thread] */
    void paintPresented (Graphics& g);
    void placeSurface();
    /** [message thread] Whether the frames are drawn in software: the live context's renderer, or before
        one is up, what the process knows of its driver. */
    bool drawsInSoftware() const;
    void softwareAreaChanged (Rectangle<int> areaInEditor);
    bool paintSoftwareComponents (Rectangle<int> area, float scale);
    void uploadSoftwareComponents (RectangleList<int>& uploaded);
    /** Takes the places of the components' picture that changed, without uploading them. [OpenGL thread] */
    void takeSoftwareChanges (RectangleList<int>& changed);
    /** Puts the components' picture over an area of a frame read back (top row first); false when the
        picture is of another size and nothing was put. [OpenGL thread] */
    bool putComponentsOver (const Image::BitmapData& frame, Rectangle<int> area);
    /** Takes out of the region the opaque components that the window's picture holds as they are now:
        there it needs neither the layer nor the components again. [OpenGL thread] */
    void leaveOutPresentedOpaqueComponents (RectangleList<int>& region);
    void compositeSoftwareComponents (const RectangleList<int>& region);
    void takeCapture();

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

    // AsyncUpdater: a frame read back, or the way frames are shown chosen
    void handleAsyncUpdate() override;
    void setTickRate (int ticksPerSecond);
    /** The tick's rate and the views' parameter tick for a showing editor, idle or not. */
    void tickAsShowing (bool shouldBeIdle);
    /** Only the flag, and the showing listeners told when it changes. */
    void setIdle (bool shouldBeIdle);

    /** What the context is attached to: transparent, on top of the editor and as large, deaf to the mouse. */
    Component surface;
    OpenGLContext context;
    std::unique_ptr<NanoVGGraphicsContext> graphicsContext;
    std::atomic<bool> contextAlive { false };
    Component* editor;
    NanoVGFontFaces::Ptr fontFaces;
    cmn::ParameterWatch::EditorVisibility parameterTickVisibility; // the views' parameter tick slows while hidden
    CriticalSection stateLock;
    Array<Render3DItem, CriticalSection> items;
    Colour clearColour { clearColourArgb };
    CriticalSection captureLock;
    std::function<void (Image)> pendingCapture;
    enum CaptureState
    {
        noCapture,
        captureWaitsForPass
    };
    std::atomic<int> captureState { noCapture };

    std::atomic<bool> editorShowing { false };
    /** Ticks since the window system was last asked whether the editor's window can be seen. [message thread] */
    static constexpr int ticksBetweenWindowQuestions = 6;
    int ticksSinceWindowAsked = 0;
    uint32 lastNewsMs = 0; // when the showing editor last had something new to draw [message thread]
    bool idle = false;     // ticking at idleTicksPerSecond [message thread]
    const ComponentPeer* windowAskedAbout = nullptr;
    ListenerList<ShowingListener> showingListeners;
    /** Something outside the views asks for a frame: a view left, the scale changed, a capture. [any thread] */
    std::atomic<bool> frameRequested { true };
    /** Alive while a drawing pass waits in the context's job queue (see postDrawingPass). [message thread] */
    std::weak_ptr<int> queuedPass;
    double queuedPassNudgedMs = 0.0;
    /** The same for the job that makes the first layer (see makeFirstLayerAhead). [message thread] */
    std::weak_ptr<int> queuedLayer;
    double queuedLayerNudgedMs = 0.0;
    std::atomic<int> framesDrawn { 0 };
    std::atomic<int64> softwarePixelsPainted { 0 };
    std::atomic<int64> pixelsCopiedToWindow { 0 };

    /** The editor's area in physical pixels and the scale to it, as the message thread last saw them,
        and the software components painted at that size (premultiplied ARGB, bottom row first, as OpenGL has it) with the
        places of it that the OpenGL thread has not taken yet. The pixels are changed only under the lock. */
    CriticalSection targetLock;
    Rectangle<int> targetArea;
    float targetScale = 1.0f;
    Image handedOver;
    RectangleList<int> handedOverChanges;
    PictureCoverage handedOverCoverage; // where handedOver is not transparent
    bool coverageHandedOver = false;    // handedOverCoverage changed since the OpenGL thread took it

    // Message thread only: the editor's areas repainted since they were last painted, in editor
    // coordinates, and the picture they are painted into (physical pixels).
    RectangleList<int> softwareDirty;
    Image softwarePicture;
    float softwareScale = 0.0f;
    // The first software picture and its hand-over copy, made ahead: their pixels are written by the thread
    // the future waits for (declared after them, so that it waits before they go), and used once it is done.
    Image pictureAhead, copyAhead;
    std::future<void> picturesAhead;
    RectangleList<int> softwarePainted; // physical, the last tick's
    PictureCoverage softwareCoverage;   // where softwarePicture is not transparent

    // OpenGL thread only: the off-screen layer the views draw into, and what it holds.
    GLuint layerFrameBuffer = 0, layerColour = 0, layerDepthStencil = 0;
    int layerWidth = 0, layerHeight = 0;
    float layerScale = 0.0f;
    bool layerComplete = false; // every view has been drawn into it since it was made
    // The software components at the layer's size, and what blends them over it.
    GLuint componentTexture = 0, componentFrameBuffer = 0, compositeVertexArray = 0, compositeVertexBuffer = 0;
    bool componentsUploaded = false; // the texture holds the whole picture
    PictureCoverage layerCoverage;   // where the texture's picture is not transparent
    std::vector<float> compositeVertices;
    std::unique_ptr<OpenGLShaderProgram> compositeProgram;
    bool compositeFailed = false;
    RectangleList<int> damage;  // pixels of views that went or moved, still to clear

    RectangleList<int> unpresented; // layer pixels changed since the last frame, top row first [OpenGL thread]

    // With a software rasteriser: the layer as the frames have read it back (physical pixels, top row first)
    // and the places of it the editor's window has not been told of yet. Set per context on the OpenGL
    // thread; the surface leaves the editor's sight once the message thread has seen it.
    std::atomic<bool> softwareRasteriser { false }; // the live context's renderer
    std::atomic<bool> presentsInSoftware { false };  // a software rasteriser, and a window that paints the editor through its cached image
    bool surfaceOutOfSight = false;                  // [message thread]
    bool lastFrameInSoftware = false;                // [OpenGL thread]
    bool layerViewsOnly = false;                     // the layer holds no components: they go over it in memory [OpenGL thread]
    CriticalSection presentLock;
    Image presented;                   // made on the message thread, in memory the window system can take; may be larger
    Rectangle<int> presentedArea;      // the part of it that holds the layer
    bool presentedForTransparentWindow = false;
    Rectangle<int> presentSizeWanted;  // the layer's size, when the picture was made for another
    RectangleList<int> presentedChanges;
    // Places where the picture may not hold the software components as handed over now [OpenGL thread].
    RectangleList<int> componentsNotPresented;
    bool packInvert = false;       // the driver reads rows back top first (GL_MESA_pack_invert) [OpenGL thread]
    HeapBlock<uint8> readBackRows; // [OpenGL thread]
    size_t readBackRowsSize = 0;

    std::vector<Renderer3D*> tickList; // the views the tick asks for news [message thread]

    // OpenGL thread only: the pass's lists, kept to avoid allocating every frame.
    std::vector<Renderer3D*> createList;
    std::vector<RenderJob> renderList;
    RectangleList<int> softwareRegion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Render3DManager)
};
} // namespace juce
