// The program entry of orvix-app.
#include "StndlPluginApp.h"

START_JUCE_APPLICATION (cmn::StndlPluginApp)
