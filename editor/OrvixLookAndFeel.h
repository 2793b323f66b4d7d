#pragma once

#include <framework/editor/PluginLookAndFeel.h>

/** The compressor editor's own look-and-feel: the shared palette, fonts and drawing, in an instance the editor
    owns and makes the default while it is open. */
class OrvixLookAndFeel : public cmn::PluginLookAndFeel
{
public:
    OrvixLookAndFeel();
    ~OrvixLookAndFeel() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvixLookAndFeel)
};
