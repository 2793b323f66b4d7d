// The X11 declarations JUCE keeps to itself: its window system object and the X functions it loads.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "OpenGLDriverAhead.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
    #include <GL/glx.h>
#endif

#include <future>

namespace cmn
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
/** Asks a connection of its own which pixel formats the screen offers, as an OpenGL context's start-up
    does, and closes it: the driver it loaded stays in the process. */
void askForPixelFormats (juce::X11Symbols* x)
{
    auto* display = x->xOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    const int attributes[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, None };
    int count = 0;
    if (auto* configs = glXChooseFBConfig (display, x->xDefaultScreen (display), attributes, &count))
        x->xFree (configs);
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
} // namespace cmn
