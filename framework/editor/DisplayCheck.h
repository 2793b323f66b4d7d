#pragma once

namespace cmn
{
/** Whether an X11 display is there to show windows on: DISPLAY names one and it opens. JUCE opens its
    windows and the editor's OpenGL context on whatever display it finds (":0" when DISPLAY is unset), and
    without one that ends inside the OpenGL driver. Asked once per process; any thread. */
bool isGraphicalDesktopAvailable();

/** The same check, made now for the given display name (null or empty: no display). For tests. */
bool canOpenDisplay (const char* displayName);
} // namespace cmn
