#include "DisplayCheck.h"

#include <cstdlib>
#include <dlfcn.h>

namespace cmn
{
bool canOpenDisplay (const char* displayName)
{
    if (displayName == nullptr || *displayName == 0)
        return false;

    // Xlib is loaded the way JUCE loads it, so that nothing here links against it; it stays loaded for JUCE.
    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
    bool opened = false;
    if (openDisplay != nullptr && closeDisplay != nullptr)
    {
        if (auto* display = openDisplay (displayName))
        {
            opened = true;
            closeDisplay (display);
        }
    }
    return opened;
}

bool isGraphicalDesktopAvailable()
{
    static const bool available = canOpenDisplay (std::getenv ("DISPLAY"));
    return available;
}
} // namespace cmn
