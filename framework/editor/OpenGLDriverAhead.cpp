// The X11 declarations JUCE keeps to itself: its window system object and the X functions it loads.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "OpenGLDriverAhead.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
    #include <GL/glx.h>
#endif

#include <atomic>
#include <cstring>
#include <future>

namespace cmn
{
namespace
{
std::atomic<KnownRasteriser> knownRasteriser { KnownRasteriser::unknown };

#if JUCE_LINUX || JUCE_BSD
/** Mesa names the screen's renderer without a context (GLX_MESA_query_renderer): the same name a context's
    GL_RENDERER gives. Other drivers leave the answer to the first context. */
void askForRendererName (Display* display, int screen)
{
    const auto* extensions = glXQueryExtensionsString (display, screen);
    if (extensions == nullptr || std::strstr (extensions, "GLX_MESA_query_renderer") == nullptr)
        return;
    const auto query = reinterpret_cast<PFNGLXQUERYRENDERERSTRINGMESAPROC> (
        glXGetProcAddressARB (reinterpret_cast<const GLubyte*> ("glXQueryRendererStringMESA")));
    if (query == nullptr)
        return;
    if (const auto* name = query (display, screen, 0, GLX_RENDERER_DEVICE_ID_MESA))
        noteRasteriser (isSoftwareRendererName (name));
}

/** Asks a connection of its own which pixel formats the screen offers, as an OpenGL context's start-up
    does, and which renderer draws them, and closes it: the driver it loaded stays in the process. */
void askForPixelFormats (juce::X11Symbols* x)
{
    auto* display = x->xOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    const auto screen = x->xDefaultScreen (display);
    const int attributes[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, None };
    int count = 0;
    if (auto* configs = glXChooseFBConfig (display, screen, attributes, &count))
    {
        x->xFree (configs);
        askForRendererName (display, screen);
    }
    x->xCloseDisplay (display);
}
#endif

/** The loading thread; deleted when JUCE shuts down, and a future of std::async waits for its thread when it
    goes, so the thread does not outlive this library. */
class DriverLoading : private juce::DeletedAtShutdown
{
public:
    ~DriverLoading() override { clearSingletonInstance(); }

    bool start()
    {
#if JUCE_LINUX || JUCE_BSD
        // The window system JUCE would open with the editor's window: its symbols are the ones asked here.
        auto* windowSystem = juce::XWindowSystem::getInstance();
        if (started || windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
            return false;
        started = true;
        loading = std::async (std::launch::async, askForPixelFormats, juce::X11Symbols::getInstance());
        return true;
#else
        return false;
#endif
    }

    void wait()
    {
        if (loading.valid())
            loading.get();
    }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (DriverLoading)

private:
    bool started = false;
    std::future<void> loading;
};

JUCE_IMPLEMENT_SINGLETON (DriverLoading)
} // namespace

bool loadOpenGLDriverAhead()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    return DriverLoading::getInstance()->start();
}

void waitForOpenGLDriverAhead()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (auto* loading = DriverLoading::getInstanceWithoutCreating())
        loading->wait();
}

KnownRasteriser getKnownRasteriser()
{
    return knownRasteriser.load();
}

void noteRasteriser (bool isSoftware)
{
    knownRasteriser = isSoftware ? KnownRasteriser::software : KnownRasteriser::hardware;
}

bool isSoftwareRendererName (const char* name)
{
    const juce::String text (name != nullptr ? name : "");
    return text.containsIgnoreCase ("llvmpipe") || text.containsIgnoreCase ("softpipe");
}
} // namespace cmn
