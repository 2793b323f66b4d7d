#include "OpenGLDriverAhead.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
#include <GL/glx.h>
#include <dlfcn.h>
#include <link.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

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

/** The few Xlib functions the loading needs, found in the Xlib the process has loaded (the OpenGL library
    depends on it) the way JUCE finds its own: nothing here needs JUCE's window system to be up, so the
    loading may start on any thread, before JUCE has opened its connection. */
struct Xlib
{
    Xlib()
    {
        if (auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL)) // stays loaded, as JUCE keeps it
        {
            openDisplay = reinterpret_cast<decltype (openDisplay)> (dlsym (library, "XOpenDisplay"));
            closeDisplay = reinterpret_cast<decltype (closeDisplay)> (dlsym (library, "XCloseDisplay"));
            free = reinterpret_cast<decltype (free)> (dlsym (library, "XFree"));
        }
    }

    bool isLoaded() const { return openDisplay != nullptr && closeDisplay != nullptr && free != nullptr; }

    Display* (*openDisplay) (const char*) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
    int (*free) (void*) = nullptr;
};

int addObjectPath (dl_phdr_info* info, size_t, void* paths)
{
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0)
        static_cast<std::vector<std::string>*> (paths)->emplace_back (info->dlpi_name);
    return 0;
}

/** The paths of the shared objects the process has loaded. */
std::vector<std::string> getLoadedObjects()
{
    std::vector<std::string> paths;
    dl_iterate_phdr (addObjectPath, &paths);
    return paths;
}

/** References to the libraries loaded since `before`: only ones already in the process (RTLD_NOLOAD). */
std::vector<void*> holdLibrariesLoadedSince (const std::vector<std::string>& before)
{
    std::vector<void*> held;
    for (const auto& path : getLoadedObjects())
        if (std::find (before.begin(), before.end(), path) == before.end())
            if (auto* library = dlopen (path.c_str(), RTLD_LAZY | RTLD_NOLOAD))
                held.push_back (library);
    return held;
}

/** Asks a connection of its own which pixel formats the screen offers, as an OpenGL context's start-up
    does, and which renderer draws them, and closes it. Mesa unloads its driver with the connection that
    loaded it, and the editor's own connection would then load it all again on the message thread: the
    libraries the question loaded are held (returned) and so stay in the process. */
std::vector<void*> askForPixelFormats (Xlib x)
{
    auto* display = x.openDisplay (nullptr);
    if (display == nullptr)
        return {};
    const auto loadedBefore = getLoadedObjects();
    const auto screen = DefaultScreen (display);
    const int attributes[] = { GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True, GLX_RED_SIZE, 8, None };
    int count = 0;
    if (auto* configs = glXChooseFBConfig (display, screen, attributes, &count))
    {
        x.free (configs);
        askForRendererName (display, screen);
    }
    auto held = holdLibrariesLoadedSince (loadedBefore);
    x.closeDisplay (display);
    return held;
}
#endif

struct DriverLoading
{
    // The libraries the loading holds are given back when this library goes, after the loading has ended:
    // a host that unloads the plug-in has its process back as it was.
    ~DriverLoading()
    {
#if JUCE_LINUX || JUCE_BSD
        if (loading.valid())
            for (auto* library : loading.get())
                dlclose (library);
#endif
    }

    std::mutex lock;
    // Kept once started: one loading per process. The last copy of a future of std::async waits for its
    // thread when it goes, so the thread (which touches nothing of JUCE's) does not outlive this library.
    std::shared_future<std::vector<void*>> loading;
};

DriverLoading& getDriverLoading()
{
    static DriverLoading loading;
    return loading;
}
} // namespace

bool loadOpenGLDriverAhead()
{
#if JUCE_LINUX || JUCE_BSD
    auto& driver = getDriverLoading();
    const std::lock_guard<std::mutex> lock (driver.lock);
    if (driver.loading.valid())
        return false;
    const Xlib x;
    if (! x.isLoaded())
        return false;
    driver.loading = std::async (std::launch::async, askForPixelFormats, x).share();
    return true;
#else
    return false;
#endif
}

void waitForOpenGLDriverAhead()
{
    auto& driver = getDriverLoading();
    std::shared_future<std::vector<void*>> loading;
    {
        const std::lock_guard<std::mutex> lock (driver.lock);
        loading = driver.loading;
    }
    if (loading.valid())
        loading.wait();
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
