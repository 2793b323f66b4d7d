// The program entry of orvix-app.
#include "StndlPluginApp.h"

#include <framework/editor/DisplayCheck.h>

#include <cstdio>

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new cmn::StndlPluginApp();
}

int main (int argc, char* argv[])
{
    // Without a display the first window would take the program down inside the OpenGL driver: say what
    // is missing before anything is made.
    if (! cmn::isGraphicalDesktopAvailable())
    {
        std::fputs ("orvix-app needs a graphical desktop (no X11 display found); without one, run it under a virtual display: xvfb-run -a orvix-app\n", stderr);
        return 1;
    }
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
