#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace cmn::editorStyle
{
// The shared palette and fonts as the controls and dialogs read them. Kept behind these functions so that the
// controls take their colours from one place.
inline juce::Colour frameColour()
{
    return juce::Colour (0xff17212b);
}
inline juce::Colour frameOverColour()
{
    return juce::Colour (0xff2c3847);
}
inline juce::Colour backgroundColour()
{
    return juce::Colour (0xff0e1621);
}
inline juce::Colour panelColour()
{
    return juce::Colour (0xff17212b);
}
inline juce::Colour outlineColour()
{
    return juce::Colour (0xff484848);
}
inline juce::Colour textColour()
{
    return juce::Colour (0xfffcfcfc);
}
inline juce::Colour iconColour()
{
    return juce::Colour (0xff708499);
}
inline juce::Colour iconOnColour()
{
    return juce::Colour (0xff6ab2f2);
}
inline juce::Font mainFont()
{
    return juce::Font (16.0f);
}
inline juce::Font boldFont()
{
    return juce::Font (16.0f, juce::Font::bold);
}

/** The look-and-feel that the controls' own look-and-feels derive from. */
using BaseLookAndFeel = juce::LookAndFeel_V4;
} // namespace cmn::editorStyle
